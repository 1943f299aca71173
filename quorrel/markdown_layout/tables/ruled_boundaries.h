// The column and row boundaries of a ruled table, from one band of rules and the text in scope:
// columns from the vertical rules, widened to the horizontal rules' ends when text lies beyond the
// outer vertical rules, near boundaries merged and empty narrow gutters collapsed; rows from the
// horizontal rules, widened to the vertical rules' ends when text lies beyond the outer ones.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/rule_segments.h"

namespace quorrel::markdown_layout::tables {

// The rules of one band: the page's clustered horizontal rules, the band's own vertical rules and
// the indices of those that belong to the band.
struct BandRules {
  const std::vector<HSegment>& h_segments;
  const std::vector<VSegment>& v_segments;
  std::span<const std::size_t> h_indices;
  std::span<const std::size_t> v_indices;
};

// The centres of the non-blank text items in scope.
struct ItemCentres {
  std::vector<float> x;  // ascending, NaN left out
  std::vector<float> y;  // ascending, NaN left out

  // Whether some centre lies in [lo, hi).
  static bool any_within(const std::vector<float>& sorted, float lo, float hi);
  // How many centres lie in [lo, hi).
  static std::size_t count_within(const std::vector<float>& sorted, float lo, float hi);
};

// Ascending column boundaries; traces the extensions and the gutter collapse when `trace`.
std::vector<float> column_boundaries(const BandRules& rules, const ItemCentres& centres, bool trace);

// Ascending row boundaries for the columns `xs`. With `page_scope` only rules covering at least
// half of the column span count, unless fewer than three boundaries would remain.
std::vector<float> row_boundaries(const BandRules& rules, std::span<const float> xs, bool page_scope,
                                  const ItemCentres& centres, bool trace);

}  // namespace quorrel::markdown_layout::tables
