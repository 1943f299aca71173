// Page chrome: running titles, page numbers, journal banners, download notices and copyright
// lines, which must not reach the Markdown text. Texts that run at the top or bottom of many pages
// (bands.h): the lines of one key that are one running text (repeats.h) and the lines of a page
// that run over its body (running_lines.h); lines that read like chrome and stand apart at the top
// or bottom of a single page (bands.h); the wording tests they use (patterns.h); and the test that
// keeps a table's rows out of all of them (table_rows.h).
#pragma once

#include "quorrel/markdown_layout/repetition/bands.h"
#include "quorrel/markdown_layout/repetition/patterns.h"
#include "quorrel/markdown_layout/repetition/repeats.h"
#include "quorrel/markdown_layout/repetition/running_lines.h"
#include "quorrel/markdown_layout/repetition/table_rows.h"
