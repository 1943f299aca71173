// A stretch of aligned rows made into a table run: header lines above it absorbed (one single-cell
// line may be stepped over), a stacked header united into one cell per column, body cells, a stray
// row label moved into the first body cell, runs too small to be a table refused. Also the re-split
// of a line whose cells ran together, and the column extents of a finished run.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The run over rows found from line `start` to `end` (exclusive), absorbing header lines above
// `start` down to line `floor` (inclusive); nothing when it is no table. With QUORREL_DEBUG_TABLE
// on, writes the "[tbl-absorb ...]" and "[tbl-detect ...]" lines.
std::optional<TableRun> finalize_table_run(std::span<const types::ProjectedLine> lines, std::size_t start,
                                           std::size_t floor, std::span<const RunRow> rows,
                                           std::span<const ColumnTrack> tracks, std::size_t columns, std::size_t end,
                                           bool first_row_is_header);

// The cells re-split at the left edges they cover until there are `columns` of them; nothing when
// they already are that many or more, when a cut fails or when it overshoots.
std::optional<std::vector<TableCell>> recover_merged_cell(std::vector<TableCell> cells,
                                                          std::span<const float> left_edges, std::size_t columns);

// The column extents of a finished table run measured on its lines that split into as many cells
// as it has columns; nothing when no line does or the run holds no table.
std::optional<std::vector<ColumnTrack>> run_body_tracks(const TableRun& run, std::span<const types::ProjectedLine> lines);

}  // namespace quorrel::markdown_layout::tables
