// Headers set on several lines above a table's body: the lines directly above it (layers) split
// over the body's column tracks and united into one header cell per column; and the same fitted to
// every header-less run found across a region split.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

struct HeaderUnion {
  std::vector<blocks::Cell> header;  // one per track
  std::size_t first_line = 0;        // the topmost line taken
  // The single-item line stepped over between header and body (its trimmed text and line box).
  std::vector<blocks::Cell> interstitial;
};

// Up to four layers from the lines directly above line `start`, down to line `floor` (inclusive),
// each with text in at least two columns. A track with x0 > x1 or a bound that is not finite takes
// nothing; one no wider than the float epsilon is a point. `allow_skip` lets one single-item line
// be stepped over (the result is then refused when it names under a third of the columns), widens
// the nearest-track reach by 6 points and turns on the "[tbl-cross-region-header]" traces with
// QUORREL_DEBUG_TABLE.
std::optional<HeaderUnion> union_header_from_above(std::span<const types::ProjectedLine> lines, std::size_t start,
                                                   std::size_t floor, std::span<const ColumnTrack> tracks,
                                                   bool allow_skip);

// Gives every table run without header a header from the lines above it, over the column extents
// its body measures; a run never takes lines at or above the end of the run before it.
void absorb_cross_region_headers(std::span<const types::ProjectedLine> lines, std::vector<TableRun>& runs);

}  // namespace quorrel::markdown_layout::tables
