// Which column track a cell belongs to, and whether one line directly follows another.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The track whose extent, widened by 6 points, holds the cell's centre (the nearest midpoint among
// several, the earlier on a tie); else the track whose left edge, else whose right edge, lies
// within 6 points of the cell's (the nearest, the earlier on a tie); else nothing.
std::optional<std::size_t> match_track_idx(const TableCell& cell, std::span<const ColumnTrack> tracks);

// Line b directly follows line a: the gap from a's bottom to b's top lies in [-h, 2.5 h], h being
// the larger line height of the pair (a NaN height loses), at least 1. A NaN gap fails.
bool lines_adjacent(const types::ProjectedLine& a, const types::ProjectedLine& b);

}  // namespace quorrel::markdown_layout::tables
