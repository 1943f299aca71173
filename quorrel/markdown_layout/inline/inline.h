// Inline Markdown of one projected line: runs of bold, italic, code and struck-through text, links
// (http, https, mailto and relative targets only), escaping of page text so that none of it reads
// as Markdown or HTML, control characters dropped, with TeX formulas between dollar signs kept whole
// (math_runs.h, escape.h, style.h, render.h, links.h). The namespace is `inline_md` because `inline` is a keyword.
#pragma once

#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/inline/links.h"
#include "quorrel/markdown_layout/inline/math_runs.h"
#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/inline/style.h"
