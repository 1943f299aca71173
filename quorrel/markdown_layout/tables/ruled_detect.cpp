/*
 * Turns a page's horizontal and vertical rules into tables, and those tables into rectangles
 * around their text. The rules are grouped into grids and each grid is split into bands; each band
 * goes to the builder, which may turn it down. An accepted band may be built a second time from
 * its longer vertical rules, and the better of the two results is kept. Tables carry their lines
 * as indices into the caller's span, so the rectangle step must be given the same lines as
 * detection.
 */
#include "quorrel/markdown_layout/tables/ruled_detect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "quorrel/markdown_layout/tables/grids.h"
#include "quorrel/markdown_layout/tables/ruled_bands.h"
#include "quorrel/markdown_layout/tables/ruled_builder.h"
#include "quorrel/markdown_layout/tables/ruled_trace.h"

namespace quorrel::markdown_layout::tables {

namespace {

constexpr float kShortRuleShare = 0.2f;
constexpr float kRetryGain = 0.05f;
// Three vertical rules bound two columns; a retry with fewer would have at most one column left.
constexpr std::size_t kFewestKeptRules = 3;

// The band's vertical rules that span at least a fifth of its height.
std::vector<std::size_t> long_rules(const GridBand& band, const std::vector<HSegment>& h) {
  float top = std::numeric_limits<float>::infinity();
  float bottom = -std::numeric_limits<float>::infinity();
  for (const std::size_t i : band.h_indices) {
    top = std::fmin(top, h[i].y);
    bottom = std::fmax(bottom, h[i].y);
  }
  // The floor of 1 keeps the division below defined when the horizontal rules share one y, or when
  // there are none and the infinities remain.
  const float height = std::fmax(bottom - top, 1.0f);
  std::vector<std::size_t> kept;
  for (const std::size_t v : band.v_indices) {
    const VSegment& rule = band.v_segments[v];
    // In a band from y 100 to 300, a rule 40 long gives 0.2 and stays, while one 30 long gives
    // 0.15 and is dropped.
    if ((rule.y1 - rule.y0) / height >= kShortRuleShare) kept.push_back(v);
  }
  return kept;
}

}  // namespace

// The gain must be strictly greater than the margin: 0.20 to 0.14 wins, 0.20 to 0.16 does not. A
// first build at 0.05 or below is never replaced, as a share cannot be negative.
bool retry_wins(float first, float retry) { return retry < first - kRetryGain; }

std::vector<std::pair<TableRun, std::vector<std::size_t>>> detect_ruled_tables_impl(
    std::span<const types::ProjectedLine> lines, const RuleSegments& rules, bool page_scope, float page_width,
    float page_height) {
  std::vector<std::pair<TableRun, std::vector<std::size_t>>> tables;
  if (rules.h_segments.size() < 2 || rules.v_segments.size() < 2) return tables;
  const bool trace = tracing_ruled();
  const auto& h = rules.h_segments;

  for (const GridComponent& grid : find_grid_components(h, rules.v_segments)) {
    for (const GridBand& band : split_component_at_grid_gaps(grid, rules)) {
      // The two index lists refer to different arrays: h_indices to the page-wide horizontal
      // rules, v_indices to the band's own vertical rules.
      std::optional<RuledTable> built = build_ruled_table_from(h, band.v_segments, band.h_indices, band.v_indices,
                                                               lines, page_scope, page_width, page_height,
                                                               rules.raw_v_segments);
      if (!built) continue;
      const std::vector<std::size_t> kept = long_rules(band, h);
      // Without a dropped rule the second build would only repeat the first.
      if (kept.size() >= kFewestKeptRules && kept.size() < band.v_indices.size()) {
        std::optional<RuledTable> retry = build_ruled_table_from(h, band.v_segments, band.h_indices, kept, lines,
                                                                 page_scope, page_width, page_height,
                                                                 rules.raw_v_segments);
        if (retry && retry_wins(built->straddle_frac, retry->straddle_frac)) {
          if (trace) {
            trace_ruled("[ruled]   vline-coverage retry " + std::to_string(band.v_indices.size()) + " -> " +
                        std::to_string(kept.size()) + " rules, straddle " + decimals(built->straddle_frac, 2) +
                        " -> " + decimals(retry->straddle_frac, 2));
          }
          // The whole result is swapped, so the run and its consumed lines come from the same
          // build.
          built = std::move(retry);
        }
      }
      tables.emplace_back(std::move(built->run), std::move(built->consumed));
    }
  }
  std::stable_sort(tables.begin(), tables.end(),
                   [](const auto& a, const auto& b) { return a.first.first_line < b.first.first_line; });
  return tables;
}

std::vector<types::Rect> ruled_table_rects(std::span<const types::ProjectedLine> lines,
                                           const std::vector<std::pair<TableRun, std::vector<std::size_t>>>& tables) {
  std::vector<types::Rect> rects;
  for (const auto& [table, consumed] : tables) {
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = std::numeric_limits<float>::infinity();
    float max_x = -std::numeric_limits<float>::infinity();
    float max_y = -std::numeric_limits<float>::infinity();
    for (const std::size_t i : consumed) {
      const types::ProjectedLine& line = lines[i];
      min_x = std::fmin(min_x, line.x);
      min_y = std::fmin(min_y, line.y);
      max_x = std::fmax(max_x, line.x + line.width);
      max_y = std::fmax(max_y, line.y + line.height);
    }
    // A skipped table leaves no placeholder, so positions in the result need not match positions
    // in the table list.
    if (consumed.empty() || !(min_x < max_x && min_y < max_y)) continue;
    rects.push_back({min_x, min_y, max_x - min_x, max_y - min_y});
  }
  return rects;
}

std::vector<types::Rect> validated_ruled_table_rects(std::span<const types::ProjectedLine> lines,
                                                     const std::vector<types::GraphicPrimitive>& graphics,
                                                     float page_width, float page_height) {
  const RuleSegments rules = extract_rule_segments(graphics);
  return ruled_table_rects(lines, detect_ruled_tables_impl(lines, rules, true, page_width, page_height));
}

}  // namespace quorrel::markdown_layout::tables
