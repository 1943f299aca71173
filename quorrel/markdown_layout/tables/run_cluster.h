// Fusing text-table runs whose column layout shifts from block to block (a column empty in some
// rows, a cell spanning two in others) into one table on common column anchors, taken from the left
// edges of every cell in the stretch; and the last search for inferred tables in the lines no run
// covers. With QUORREL_DEBUG_TABLE on, clustering writes "[tbl-cluster]" lines.
#pragma once

#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// Up to four passes, each fusing every cluster of adjacent runs with compatible tracks into one
// union table; passes stop as soon as one leaves the number of runs unchanged.
std::vector<TableRun> cluster_runs(std::vector<TableRun> runs, std::span<const types::ProjectedLine> lines);

// The column anchors of the left edges of lines [first, end): edges of lines of two cells or more
// binned within 12 points, bins too small for the stretch dropped, bins closer than 1.5 line sizes
// (at least 12 points) merged.
std::vector<float> union_anchors(std::span<const types::ProjectedLine> lines, std::size_t first, std::size_t end);

// Inferred tables (two-row tables allowed) searched in every stretch of lines no run covers, kept
// only when they stay inside their stretch; when any is found, all runs are stable-sorted by their
// first line.
std::vector<TableRun> add_uncovered_inferred(std::vector<TableRun> runs, std::span<const types::ProjectedLine> lines,
                                             std::span<const std::vector<SpanPiece>> pieces);

}  // namespace quorrel::markdown_layout::tables
