// Page chrome: running titles, page numbers, journal banners, download notices and copyright
// lines, which must not reach the Markdown text. Texts that repeat at the top or bottom of many
// pages (bands.h), lines that read like chrome and stand apart at the top or bottom of a single
// page (bands.h), and the wording tests both use (patterns.h).
#pragma once

#include "quorrel/markdown_layout/repetition/bands.h"
#include "quorrel/markdown_layout/repetition/patterns.h"
