// Inferred tables: tables whose first line does not show their columns. The left edges of the
// pieces of a few lines cluster into column tracks; the table grows from the first line whose
// pieces fall one to a track and must pass a series of gates, each of which names itself in a
// "[tbl-inferred ...]" trace when QUORREL_DEBUG_TABLE is on.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The table that may begin at line `start` (below the number of lines); `pieces[i]` are the
// pieces of line i and must cover every line. `floor` is handed to finalize_table_run.
// `allow_two_rows` accepts a single body row under a plausible absorbed header; `allow_two_columns`
// accepts two columns and single-piece rows.
std::optional<TableRun> try_detect_table_inferred(std::span<const types::ProjectedLine> lines,
                                                  std::span<const std::vector<SpanPiece>> pieces, std::size_t start,
                                                  std::size_t floor, bool allow_two_rows, bool allow_two_columns);

// Column positions from left edges: sorted, each joining the cluster before it while within 6
// points of that cluster's mean; when the largest cluster has three members or more, clusters of
// one are dropped. The means of the clusters left, ascending.
std::vector<float> cluster_left_edges(std::vector<float> edges);

// The population standard deviation of the pitches between consecutive rows over their mean; 0
// under three rows, +infinity when the mean is not above 0.
float row_spacing_cv(std::span<const RunRow> rows);

// A table of one body row is believed only under a header of at least three named cells that
// start with a capital or a digit and do not end in ";" or ",", with no line stacked directly
// above or below it.
bool two_row_run_plausible(std::span<const types::ProjectedLine> lines, const TableRun& run);

// The end with the lines stepped over at the table's tail cut off (their entries removed), never
// below body_start + 1.
std::size_t trim_stepped_over_tail(std::size_t end, std::size_t body_start, std::vector<SideEntry>& stepped);

}  // namespace quorrel::markdown_layout::tables
