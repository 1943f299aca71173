/*
 * Turns one band's rules into the ascending x and y boundaries of a table. Both axes follow the
 * same path: collect and sort the rule positions, then add an outer boundary at the median rule
 * end if text centres lie out there. Columns are then merged and freed of narrow empty gutters.
 * Columns come first, because the row step can use their span to ignore short horizontal rules.
 * The text centres must be sorted and free of NaN, as they are searched by bisection.
 */
#include "quorrel/markdown_layout/tables/ruled_boundaries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/ruled_trace.h"

namespace quorrel::markdown_layout::tables {

using zyvocr::base::numeric::upperMedian;

namespace {

namespace numeric = zyvocr::base::numeric;

// Boundaries this close (or an outer rule this far inside the text) are one.
constexpr float kColumnSlack = 6.0f;
constexpr float kSmallestRowGap = 6.0f;
constexpr float kHalfSpan = 0.5f;

// A total order gives NaN a fixed place, where plain < would break the ordering the sort relies
// on.
void sort_total(std::vector<float>& values) {
  std::stable_sort(values.begin(), values.end(), numeric::TotalOrderLess{});
}

void trace_extension(bool trace, const char* side, float from, float to) {
  if (trace) trace_ruled(std::string("[ruled]   extend ") + side + " " + decimals(from, 1) + " -> " + decimals(to, 1));
}

// Puts `lo` in front of `bounds` when the first bound lies more than `slack` below it and text
// centres lie in between; then appends `hi` likewise beyond the last bound.
void extend_to(std::vector<float>& bounds, std::optional<float> lo, std::optional<float> hi, float slack,
               const std::vector<float>& centres, bool trace) {
  // Both ends must be known even if only one side would be extended, and an empty list stays
  // empty.
  if (!lo || !hi || bounds.empty()) return;
  if (bounds.front() - slack > *lo && ItemCentres::any_within(centres, *lo, bounds.front())) {
    trace_extension(trace, "lo", bounds.front(), *lo);
    bounds.insert(bounds.begin(), *lo);
  }
  if (bounds.back() + slack < *hi && ItemCentres::any_within(centres, bounds.back(), *hi)) {
    trace_extension(trace, "hi", bounds.back(), *hi);
    bounds.push_back(*hi);
  }
}

// Chains each boundary to its predecessor's cluster when within the slack of the predecessor; a
// cluster becomes the mean of its members, summed in order.
void merge_near(std::vector<float>& xs) {
  // Needs ascending input. Since each value is compared with its neighbour and not with the
  // cluster's start, 10, 15 and 20 all merge into 15 although the outer two are 10 apart.
  if (xs.size() < 2) return;
  std::vector<float> merged;
  float sum = xs.front();
  float count = 1;
  for (std::size_t i = 1; i < xs.size(); ++i) {
    if (xs[i] - xs[i - 1] <= kColumnSlack) {
      sum += xs[i];
      count += 1;
    } else {
      merged.push_back(sum / count);
      sum = xs[i];
      count = 1;
    }
  }
  merged.push_back(sum / count);
  xs = std::move(merged);
}

// Merges, pass by pass, the narrowest empty column that is narrower than half the median width of
// the occupied ones into its midpoint, while more than three boundaries remain.
void collapse_gutters(std::vector<float>& xs, const std::vector<float>& centres) {
  // Each pass removes one boundary and so the loop ends; widths and occupancy are measured afresh
  // because the neighbouring columns have grown.
  while (xs.size() > 3) {
    std::vector<float> occupied;
    std::vector<bool> empty(xs.size() - 1);
    for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
      empty[c] = !ItemCentres::any_within(centres, xs[c], xs[c + 1]);
      if (!empty[c]) occupied.push_back(xs[c + 1] - xs[c]);
    }
    if (occupied.empty()) return;
    const float limit = 0.5f * *upperMedian(occupied);
    std::optional<std::size_t> narrowest;
    for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
      const float width = xs[c + 1] - xs[c];
      // Written as a negation so that a NaN width is skipped too.
      if (!empty[c] || !(width < limit)) continue;
      if (!narrowest || numeric::totalOrderLess(width, xs[*narrowest + 1] - xs[*narrowest])) narrowest = c;
    }
    if (!narrowest) return;
    const std::size_t c = *narrowest;
    // With boundaries 0, 100, 110, 210 and text centred at 50 and 160, the limit is 50, so the
    // empty column of width 10 collapses and leaves 0, 105, 210.
    xs[c] = 0.5f * (xs[c] + xs[c + 1]);
    xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(c) + 1);
  }
}

std::vector<float> h_ends(const BandRules& rules, bool right) {
  std::vector<float> ends;
  for (const std::size_t i : rules.h_indices) ends.push_back(right ? rules.h_segments[i].x1 : rules.h_segments[i].x0);
  return ends;
}

std::vector<float> v_ends(const BandRules& rules, bool bottom) {
  std::vector<float> ends;
  for (const std::size_t i : rules.v_indices) ends.push_back(bottom ? rules.v_segments[i].y1 : rules.v_segments[i].y0);
  return ends;
}

// With `wide_only`, a rule counts by the share of the column span it covers: for columns from 100
// to 300, a rule from 50 to 180 covers 80/200 = 0.4 and is dropped, while one from 50 to 200
// covers 0.5 and stays.
std::vector<float> sorted_rows(const BandRules& rules, std::span<const float> xs, bool wide_only) {
  std::vector<float> ys;
  const float left = xs.empty() ? 0.0f : xs.front();
  const float right = xs.empty() ? 0.0f : xs.back();
  // The floor of 1 keeps the division below defined when the columns have no width.
  const float span = std::fmax(right - left, 1.0f);
  for (const std::size_t i : rules.h_indices) {
    const HSegment& rule = rules.h_segments[i];
    if (wide_only) {
      const float overlap = std::fmax(0.0f, std::fmin(rule.x1, right) - std::fmax(rule.x0, left));
      if (!(overlap / span >= kHalfSpan)) continue;
    }
    ys.push_back(rule.y);
  }
  sort_total(ys);
  dedup_close(ys);
  return ys;
}

}  // namespace

bool ItemCentres::any_within(const std::vector<float>& sorted, float lo, float hi) {
  return count_within(sorted, lo, hi) > 0;
}

// The range is half open, so a centre exactly on a shared boundary counts for the column after it
// and not for both.
std::size_t ItemCentres::count_within(const std::vector<float>& sorted, float lo, float hi) {
  // Also catches NaN bounds and reversed ranges, which the second search could not handle.
  if (!(lo < hi)) return 0;
  const auto from = std::lower_bound(sorted.begin(), sorted.end(), lo);
  const auto to = std::lower_bound(from, sorted.end(), hi);
  return static_cast<std::size_t>(to - from);
}

std::vector<float> column_boundaries(const BandRules& rules, const ItemCentres& centres, bool trace) {
  std::vector<float> xs;
  for (const std::size_t i : rules.v_indices) xs.push_back(rules.v_segments[i].x);
  sort_total(xs);

  const std::vector<float> left_ends = h_ends(rules, false);
  const std::vector<float> right_ends = h_ends(rules, true);
  // Extending by the same slack that merge_near uses means an added boundary lies too far out to
  // be merged straight back. Without vertical rules there is nothing to extend and the result is
  // empty.
  extend_to(xs, upperMedian(left_ends), upperMedian(right_ends), kColumnSlack, centres.x, trace);

  merge_near(xs);
  if (xs.size() >= 4) {
    const std::size_t before = xs.size();
    collapse_gutters(xs, centres.x);
    if (trace && xs.size() != before) {
      trace_ruled("[ruled]   gutter-collapse " + std::to_string(before) + " -> " + std::to_string(xs.size()) +
                  " boundaries");
    }
  }
  return xs;
}

std::vector<float> row_boundaries(const BandRules& rules, std::span<const float> xs, bool page_scope,
                                  const ItemCentres& centres, bool trace) {
  std::vector<float> ys;
  if (page_scope && xs.size() >= 2) ys = sorted_rows(rules, xs, true);
  // Two boundaries make only one row, so the short rules are let back in.
  if (ys.size() <= 2) ys = sorted_rows(rules, xs, false);

  // With fewer than two heights there is no row to measure by, and this huge slack keeps a lone
  // boundary from being extended.
  float gap = std::numeric_limits<float>::max();
  if (ys.size() >= 2) {
    float smallest = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) smallest = std::fmin(smallest, ys[k + 1] - ys[k]);
    // An outer rule end must lie further out than the smallest row is high. For rows at 100, 112
    // and 140 the slack is 12, so a median top end of 85 is added if a text centre lies between 85
    // and 100, but one of 90 is not.
    gap = std::fmax(smallest, kSmallestRowGap);
  }
  const std::vector<float> top_ends = v_ends(rules, false);
  const std::vector<float> bottom_ends = v_ends(rules, true);
  extend_to(ys, upperMedian(top_ends), upperMedian(bottom_ends), gap, centres.y, trace);
  dedup_close(ys);
  return ys;
}

}  // namespace quorrel::markdown_layout::tables
