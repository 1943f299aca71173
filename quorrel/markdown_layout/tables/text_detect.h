// Tables made by aligned text alone. The lines are scanned top to bottom: at each line an inferred
// table is tried, then a table grown from a header line of three cells or more, then (when asked)
// a two-column label table. The runs found are then joined where they continue one another,
// clustered where their columns shift, and the lines no run covers are searched once more.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The text tables of `lines`; `pieces[k]` are the pieces of line k (line_pieces) and must cover
// every line. `key_value` enables two-column label tables. Runs come in line order.
std::vector<TableRun> detect_tables_with_pieces(std::span<const types::ProjectedLine> lines,
                                                std::span<const std::vector<SpanPiece>> pieces, bool key_value);

// The table grown down from header line `start` (split into `header`, three cells or more):
// rows aligned with the header's columns, short rows on their columns, wrapped labels and lines
// beside the table; a grid-fallback run when the row spacing is irregular. `floor` bounds header
// absorption above `start`. Nothing when fewer than two rows are found.
std::optional<TableRun> grow_table_from_header(std::span<const types::ProjectedLine> lines, std::size_t start,
                                               std::size_t floor, const std::vector<TableCell>& header);

}  // namespace quorrel::markdown_layout::tables
