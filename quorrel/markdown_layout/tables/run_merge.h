// Reconciling the ruled and the text reading of one region: where both found a table over the same
// lines, the ruled one is kept unless the text one is clearly richer; then the wrapped rows of the
// kept tables (an empty first cell, the other cells continuing the row above) are folded into the
// rows they belong to.
#pragma once

#include <vector>

#include "quorrel/markdown_layout/tables/records.h"

namespace quorrel::markdown_layout::tables {

// One list of non-overlapping runs in line order from the region's ruled and text runs (both with
// line indices into the region's lines).
std::vector<TableRun> merge_table_runs(std::vector<TableRun> ruled, std::vector<TableRun> text);

// The table's wrapped rows folded into the row above, when at least half of its rows have a first
// cell.
void fold_wrapped_rows(blocks::Table& table);

}  // namespace quorrel::markdown_layout::tables
