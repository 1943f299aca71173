// A ruled grid cut into bands: a grid that holds several tables stacked with wide gaps between
// them becomes one band per table; any other grid is one whole band. Each band is the unit one
// ruled table is built from.
#pragma once

#include <cstddef>
#include <vector>

#include "quorrel/markdown_layout/tables/grids.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"

namespace quorrel::markdown_layout::tables {

struct GridBand {
  std::vector<std::size_t> h_indices;  // into the page's clustered horizontal rules, top to bottom
  std::vector<std::size_t> v_indices;  // into `v_segments` below
  // The page's clustered vertical rules as the band sees them: clipped to the band's extent for a
  // band cut out of a grid, unchanged for a whole grid. Same length and order as the page's list.
  std::vector<VSegment> v_segments;

  bool operator==(const GridBand&) const = default;
};

// The grid as one band: its own index lists and an unchanged copy of the page's vertical rules.
std::vector<GridBand> whole_band(const GridComponent& grid, const RuleSegments& rules);

// Cuts the grid below every wide gap between consecutive horizontal rules (at least 30 points and
// 2.5 times the median gap) that no drawn vertical piece of the page spans. A grid of five
// horizontal rules or fewer, with a median gap under 8 points, without such a gap, or where a
// piece would keep fewer than three horizontal rules stays whole.
std::vector<GridBand> split_component_at_grid_gaps(const GridComponent& grid, const RuleSegments& rules);

}  // namespace quorrel::markdown_layout::tables
