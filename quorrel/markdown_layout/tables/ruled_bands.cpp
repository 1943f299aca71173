/*
 * Cuts a grid into stacked bands where its horizontal rules leave an unusually wide gap. The rules
 * are put in height order, their gaps are measured against the median gap, and a wide gap becomes
 * a cut unless a drawn vertical piece bridges it. Each failed test falls back to whole_band, so
 * the result holds at least one band.
 */
#include "quorrel/markdown_layout/tables/ruled_bands.h"

#include <algorithm>
#include <cmath>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"

namespace quorrel::markdown_layout::tables {

using zyvocr::base::numeric::upperMedian;

namespace {

namespace numeric = zyvocr::base::numeric;

constexpr std::size_t kFewestRulesToSplit = 6;
constexpr float kSmallestMedianGap = 8.0f;
constexpr float kGapFactor = 2.5f;
constexpr float kSmallestCutGap = 30.0f;
constexpr float kSpanSlack = 3.0f;
constexpr std::size_t kFewestRulesPerBand = 3;

// Looks at the pieces as drawn, since a clustered rule joins pieces at the same x across a gap and
// would seem to bridge it.
bool piece_spans(const std::vector<VSegment>& raw, float y_above, float y_below) {
  return std::any_of(raw.begin(), raw.end(), [&](const VSegment& r) {
    return r.y0 <= y_above + kSpanSlack && r.y1 >= y_below - kSpanSlack;
  });
}

}  // namespace

std::vector<GridBand> whole_band(const GridComponent& grid, const RuleSegments& rules) {
  return {GridBand{grid.h_indices, grid.v_indices, rules.v_segments}};
}

std::vector<GridBand> split_component_at_grid_gaps(const GridComponent& grid, const RuleSegments& rules) {
  const auto& h = rules.h_segments;
  std::vector<std::size_t> hs = grid.h_indices;
  std::stable_sort(hs.begin(), hs.end(),
                   [&h](std::size_t a, std::size_t b) { return numeric::totalOrderLess(h[a].y, h[b].y); });
  if (hs.size() < kFewestRulesToSplit) return whole_band(grid, rules);

  std::vector<float> gaps;
  gaps.reserve(hs.size() - 1);
  for (std::size_t k = 0; k + 1 < hs.size(); ++k) gaps.push_back(h[hs[k + 1]].y - h[hs[k]].y);
  const float median = *upperMedian(gaps);
  if (median < kSmallestMedianGap) return whole_band(grid, rules);

  // A median gap of 10 gives max(25, 30) = 30, and one of 20 gives max(50, 30) = 50.
  const float threshold = std::fmax(kGapFactor * median, kSmallestCutGap);
  // Each entry is the position in `hs` where a band starts; hs.size() is added later to close the
  // last band.
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < hs.size(); ++k) {
    const float y_above = h[hs[k - 1]].y;
    const float y_below = h[hs[k]].y;
    if (y_below - y_above >= threshold && !piece_spans(rules.raw_v_segments, y_above, y_below)) cuts.push_back(k);
  }
  if (cuts.size() == 1) return whole_band(grid, rules);
  cuts.push_back(hs.size());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    // One band that is too short cancels all the cuts, not just its own.
    if (cuts[i + 1] - cuts[i] < kFewestRulesPerBand) return whole_band(grid, rules);
  }

  std::vector<GridBand> bands;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    GridBand band;
    band.h_indices.assign(hs.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                          hs.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
    const float top = h[band.h_indices.front()].y;
    const float bottom = h[band.h_indices.back()].y;
    for (const std::size_t v : grid.v_indices) {
      const VSegment& rule = rules.v_segments[v];
      if (rule.y1 > top + kSpanSlack && rule.y0 < bottom - kSpanSlack) band.v_indices.push_back(v);
    }
    // The full list is copied so that `v_indices` stay valid. Clipping can leave y0 above y1 in
    // rules outside the band, but those are not indexed.
    band.v_segments = rules.v_segments;
    for (VSegment& rule : band.v_segments) {
      rule.y0 = std::fmax(rule.y0, top);
      rule.y1 = std::fmin(rule.y1, bottom);
    }
    bands.push_back(std::move(band));
  }
  return bands;
}

}  // namespace quorrel::markdown_layout::tables
