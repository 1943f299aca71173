// qprobe's table command: the tables table detection finds on a page, after extraction and
// projection as the parser runs them.
#pragma once

namespace qprobe {

// qprobe tables <file> [page] --ruled: for each page (or the one given), the ruled tables found
// over the page's projected lines, each with its line range, box, header and rows (cells tab-
// separated, white space collapsed), then the page rectangles of the ruled tables' text.
// qprobe tables <file> [page]: the page's lines taken as one region, its ruled tables and its text
// tables (those between horizontal rules included) reconciled into one list of tables, each with
// its line range, box, header and rows (or the lines of a grid fallback) and the text beside it;
// then the tables the region cut split, fused again (up to three merges, each table numbered after
// those before it and its line range counted in the fused lines).
// Both end each page with its layout complexity: columns, ruled tables with their coverage,
// text-table runs, figures with their coverage, and the reasons the layout is complex.
int tables(int argc, char** argv);

}  // namespace qprobe
