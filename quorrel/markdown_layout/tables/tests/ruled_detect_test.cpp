// Ruled-table detection: the band split of stacked tables, the short-rule retry, the result order,
// the rectangles of the tables' text, and hostile pages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quorrel/markdown_layout/tables/ruled_bands.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::cell_texts;
using testing::row_at;

// Horizontal rules at `ys` over [0, 300] and the drawn vertical pieces, clustered as extraction
// would.
RuleSegments rules_of(const std::vector<float>& ys, const std::vector<VSegment>& pieces, float x1 = 300) {
  RuleSegments rules;
  for (const float y : ys) rules.h_segments.push_back({0, x1, y});
  rules.h_segments = cluster_h_segments(rules.h_segments);
  rules.raw_v_segments = pieces;
  rules.v_segments = cluster_v_segments(pieces);
  return rules;
}

std::vector<GridBand> bands_of(const RuleSegments& rules) {
  const auto grids = find_grid_components(rules.h_segments, rules.v_segments);
  EXPECT_EQ(grids.size(), 1u);
  return grids.empty() ? std::vector<GridBand>{} : split_component_at_grid_gaps(grids.front(), rules);
}

// Two tables of two columns, one above the other, with their vertical rules at the same x.
const std::vector<VSegment> kStackedPieces{{0, 40, 0},     {200, 240, 0},   {0, 40, 150},
                                           {200, 240, 150}, {0, 40, 300}, {200, 240, 300}};

TEST(RuledBands, StackedTablesWithAWideGapBecomeTwoBands) {
  const RuleSegments rules = rules_of({0, 20, 40, 200, 220, 240}, kStackedPieces);
  const auto bands = bands_of(rules);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].h_indices, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(bands[1].h_indices, (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_EQ(bands[0].v_indices, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(bands[1].v_indices, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(bands[0].v_segments, (std::vector<VSegment>{{0, 40, 0}, {0, 40, 150}, {0, 40, 300}}));
  EXPECT_EQ(bands[1].v_segments, (std::vector<VSegment>{{200, 240, 0}, {200, 240, 150}, {200, 240, 300}}));
}

TEST(RuledBands, GridsStayWhole) {
  const auto whole = [](const RuleSegments& rules) {
    const auto bands = bands_of(rules);
    const auto grids = find_grid_components(rules.h_segments, rules.v_segments);
    return bands.size() == 1 && bands == whole_band(grids.front(), rules);
  };
  // A drawn piece anywhere on the page spanning the gap, whatever its x.
  std::vector<VSegment> spanned = kStackedPieces;
  spanned.push_back({43, 197, 500});
  EXPECT_TRUE(whole(rules_of({0, 20, 40, 200, 220, 240}, spanned)));
  // A piece of two rules above the gap.
  EXPECT_TRUE(whole(rules_of({0, 20, 180, 200, 220, 240}, {{0, 240, 0}, {0, 240, 300}})));
  // Five rules, whatever the gaps.
  EXPECT_TRUE(whole(rules_of({0, 20, 40, 200, 220}, {{0, 40, 0}, {200, 220, 0}, {0, 40, 300}})));
  // A median gap under 8 points.
  EXPECT_TRUE(whole(rules_of({0, 5, 10, 15, 60, 65, 70}, {{0, 15, 0}, {60, 70, 0}, {0, 70, 300}})));
}

// A 2 x 2 table at the top of the grid at `top`: rows at top + 5 and top + 25.
std::vector<types::ProjectedLine> two_rows(float top, const std::string& tag) {
  return {row_at(top + 5, {{tag + "a", 20, 60}, {tag + "b", 220, 260}}),
          row_at(top + 25, {{tag + "c", 20, 60}, {tag + "d", 220, 260}})};
}

TEST(RuledDetection, StackedTablesComeOutAsTwoInLineOrder) {
  const RuleSegments rules = rules_of({0, 20, 40, 200, 220, 240}, kStackedPieces);
  std::vector<types::ProjectedLine> lines = two_rows(200, "lower ");
  for (const auto& line : two_rows(0, "upper ")) lines.push_back(line);
  const auto tables = detect_ruled_tables_impl(lines, rules, false, 0, 0);
  ASSERT_EQ(tables.size(), 2u);
  // The lower table's lines come first in the list, so its table comes first.
  EXPECT_EQ(tables[0].first.first_line, 0u);
  EXPECT_EQ(tables[0].second, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(tables[1].second, (std::vector<std::size_t>{2, 3}));
  const auto& upper = std::get<blocks::Table>(tables[1].first.block);
  EXPECT_EQ(cell_texts(upper.rows[0]), (std::vector<std::string>{"upper a", "upper b"}));

  // Too few rules of either kind: nothing, at once.
  EXPECT_TRUE(detect_ruled_tables_impl(lines, rules_of({0}, kStackedPieces), false, 0, 0).empty());
  EXPECT_TRUE(detect_ruled_tables_impl(lines, rules_of({0, 20, 40}, {{0, 40, 0}}), false, 0, 0).empty());
}

// Rules at x = 0, 100, 150 and 300; the one at 150 spans a tenth of the band. Three of ten items
// straddle a column with it when the items at `across` cross 150, one without it.
const RuleSegments kRetryRules = rules_of({0, 40, 80}, {{0, 80, 0}, {0, 80, 100}, {0, 8, 150}, {0, 80, 300}});

std::vector<types::ProjectedLine> retry_lines(float across) {
  return {row_at(15, {{"a1", 10, 40}, {"g1", 105, 125}, {"b1 c1", across, across + 40}, {"d1", 200, 240},
                      {"f1", 250, 280}}),
          row_at(55, {{"g2", 10, 40}, {"a2 b2", 80, 120}, {"c2 d2", across, across + 40}, {"e2", 200, 240},
                      {"f2", 250, 280}})};
}

TEST(RuledDetection, RetryWithoutShortRulesIsTraced) {
  testing::expect_trace(flags::DEBUG_RULED,
                        [] { (void)detect_ruled_tables_impl(retry_lines(130), kRetryRules, false, 0, 0); },
                        {"[ruled]   straddle 3/10 = 0.30", "[ruled]   straddle 1/10 = 0.10",
                         "[ruled]   vline-coverage retry 4 -> 3 rules, straddle 0.30 -> 0.10"});
}

TEST(RuledDetection, RetryWithoutShortRulesWinsOnlyByMoreThanFivePoints) {
  EXPECT_TRUE(retry_wins(0.30f, 0.10f));
  EXPECT_FALSE(retry_wins(0.30f, 0.26f));
  EXPECT_FALSE(retry_wins(0.30f, 0.25f));  // 0.30 - 0.05 is 0.25 exactly

  const auto columns = [](float across) {
    const auto tables = detect_ruled_tables_impl(retry_lines(across), kRetryRules, false, 0, 0);
    return tables.size() == 1 ? std::get<blocks::Table>(tables[0].first.block).rows[0].size() : 0u;
  };
  EXPECT_EQ(columns(130), 2u);  // 0.30 -> 0.10: the retry's two columns
  EXPECT_EQ(columns(155), 3u);  // 0.10 -> 0.10: the first build stays

  // Three rules of which one is short: two would be kept, too few for a retry.
  const RuleSegments three = rules_of({0, 40, 80}, {{0, 80, 0}, {0, 8, 150}, {0, 80, 300}});
  const auto tables = detect_ruled_tables_impl(retry_lines(130), three, false, 0, 0);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(std::get<blocks::Table>(tables[0].first.block).rows[0].size(), 2u);
}

std::vector<types::GraphicPrimitive> strokes_of(const std::vector<float>& ys, const std::vector<VSegment>& pieces) {
  std::vector<types::GraphicPrimitive> graphics;
  for (const float y : ys) graphics.push_back(types::StrokePrimitive{"ff000000", 0, y, 300, y, 1});
  for (const VSegment& v : pieces) graphics.push_back(types::StrokePrimitive{"ff000000", v.x, v.y0, v.x, v.y1, 1});
  return graphics;
}

TEST(ValidatedRuledTableRects, OneBoxOfTheConsumedLinesPerTableInLineOrder) {
  const auto graphics = strokes_of({0, 20, 40, 200, 220, 240}, kStackedPieces);
  std::vector<types::ProjectedLine> lines = two_rows(0, "upper ");
  for (const auto& line : two_rows(200, "lower ")) lines.push_back(line);
  lines[1].x = std::numeric_limits<float>::quiet_NaN();  // ignored in the box
  const auto rects = validated_ruled_table_rects(lines, graphics, 612, 792);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (types::Rect{20, 5, 240, 30}));
  EXPECT_EQ(rects[1], (types::Rect{20, 205, 240, 30}));

  // Consumed lines of no width give no rectangle; a page without two rules of each kind none.
  for (auto& line : lines) line.width = 0;
  for (auto& line : lines) line.x = 20;
  EXPECT_TRUE(validated_ruled_table_rects(lines, graphics, 612, 792).empty());
  EXPECT_TRUE(validated_ruled_table_rects(lines, strokes_of({0, 20}, {{0, 20, 0}}), 612, 792).empty());
}

// A page of 20,000 rules and 5,000 lines, some at NaN or infinite coordinates, among them one grid
// of 10,000 rows (too many cells to build, or just few enough columns to be built): handled in
// bounded time and memory.
TEST(RuledDetection, HostileSizesComplete) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const int columns : {143, 20}) {
    std::vector<types::GraphicPrimitive> graphics;
    for (int i = 0; i < 10000; ++i) {
      const float y = 3.0f * static_cast<float>(i);
      graphics.push_back(types::StrokePrimitive{"ff000000", 0, y, i % 97 == 0 ? inf : 1000, y, 1});
    }
    for (int j = 0; j < 10000; ++j) {
      // The rules beyond the grid's columns lie below its rows, apart from it.
      const bool in_grid = j < columns;
      const float x = in_grid ? 7.0f * static_cast<float>(j) : 1e6f + 13.0f * static_cast<float>(j);
      graphics.push_back(
          types::StrokePrimitive{"ff000000", j % 89 == 0 ? nan : x, in_grid ? 0.0f : 40000.0f, x, in_grid ? 30000.0f : 50000.0f, 1});
    }
    graphics.push_back(types::RectPrimitive{std::nullopt, "ff000000", -inf, 0, inf, nan});
    std::vector<types::ProjectedLine> lines;
    for (int k = 0; k < 5000; ++k) {
      const float x = static_cast<float>((k * 37) % 140);
      const float y = static_cast<float>((k * 53) % 30000);
      types::ProjectedLine line = row_at(y, {{"cell text", x, x + 30}});
      if (k % 101 == 0) line.y = nan;
      if (k % 103 == 0) line.x = -inf;
      if (k % 107 == 0) line.items.front().width = inf;
      lines.push_back(line);
    }
    for (const float side : {612.0f, 0.0f, nan, inf}) {
      for (const auto& rect : validated_ruled_table_rects(lines, graphics, side, side)) {
        EXPECT_TRUE(rect.width > 0 && rect.height > 0);
      }
    }
    (void)detect_ruled_tables_impl(lines, extract_rule_segments(graphics), false, 0, 0);
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
