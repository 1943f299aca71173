#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/grids.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"

namespace quorrel::markdown_layout::tables {
namespace {

using types::GraphicPrimitive;
using types::RectPrimitive;
using types::StrokePrimitive;

GraphicPrimitive stroke(float x1, float y1, float x2, float y2) { return StrokePrimitive{"ff000000", x1, y1, x2, y2, 1}; }
GraphicPrimitive stroked_box(float x, float y, float w, float h) {
  return RectPrimitive{std::nullopt, "ff000000", x, y, w, h};
}
GraphicPrimitive filled_box(float x, float y, float w, float h) {
  return RectPrimitive{"ff000000", std::nullopt, x, y, w, h};
}

TEST(RuleSegments, StrokesCountAsRulesOnlyWhenLevelOrPlumb) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    GraphicPrimitive graphic;
    std::vector<HSegment> h;
    std::vector<VSegment> v;
  } cases[] = {
      {stroke(10, 50, 200, 50.8f), {{10, 200, 50.4f}}, {}},
      {stroke(200, 51.2f, 10, 50), {}, {}},  // 1.2 off level: neither
      {stroke(30, 10, 30.8f, 90), {}, {{10, 90, 30.4f}}},
      {stroke(0, 0, 1, 0), {}, {}},  // exactly 1.0 long is not a rule
      {stroke(0, 0, 0, 1), {}, {}},
      {stroke(0, 0, 1.5f, 0), {{0, 1.5f, 0}}, {}},
      {stroke(0, 0, 50, 50), {}, {}},  // slanted
      {stroke(nan, 0, 50, 0), {}, {}},
      {filled_box(0, 0, 100, 20), {}, {}},  // fill alone draws no rule
      // A white background shows no edge, whatever its alpha; a dark thin fill is a rule.
      {RectPrimitive{"ffffffff", "ff000000", 0, 0, 100, 20}, {}, {}},
      {RectPrimitive{"80ffffff", "ff000000", 0, 0, 100, 20}, {}, {}},
      {RectPrimitive{"fffffffe", "ff000000", 0, 0, 100, 0.5f}, {{0, 100, 0}, {0, 100, 0.5f}}, {}},
      {RectPrimitive{"ff000000", "ff000000", 0, 0, 100, 0.5f}, {{0, 100, 0}, {0, 100, 0.5f}}, {}},
      {stroked_box(0, 0, 100, 20), {{0, 100, 0}, {0, 100, 20}}, {{0, 20, 0}, {0, 20, 100}}},
      {stroked_box(0, 0, 0.5f, 100), {}, {{0, 100, 0}, {0, 100, 0.5f}}},
      {stroked_box(0, 0, -5, nan), {}, {}},
  };
  for (const auto& c : cases) {
    const auto [h, v] = extract_h_v_segments({c.graphic});
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
  }
}

TEST(RuleSegments, WhiteCellsOnADarkBoxKeepTheirEdges) {
  // Two white cells on a black box (drawn before or after them): the black lines left between
  // them are the rules. The white backdrop of a cell's text, inside a cell, is not a cell.
  const GraphicPrimitive black = filled_box(0, 0, 200, 40);
  const GraphicPrimitive left = RectPrimitive{"ffffffff", std::nullopt, 1, 1, 98, 38};
  const GraphicPrimitive right = RectPrimitive{"ffffffff", "ff000000", 101, 1, 98, 38};
  const GraphicPrimitive backdrop = RectPrimitive{"ffffffff", "ff000000", 110, 10, 50, 12};
  const std::vector<HSegment> h = {{1, 99, 1}, {1, 99, 39}, {101, 199, 1}, {101, 199, 39}};
  const std::vector<VSegment> v = {{1, 39, 1}, {1, 39, 99}, {1, 39, 101}, {1, 39, 199}};
  for (const auto& graphics : {std::vector<GraphicPrimitive>{black, left, right, backdrop},
                               std::vector<GraphicPrimitive>{left, right, backdrop, black}}) {
    const auto [hs, vs] = extract_h_v_segments(graphics);
    EXPECT_EQ(hs, h);
    EXPECT_EQ(vs, v);
  }
  // A white box beside the dark one stays a background.
  const GraphicPrimitive beside = RectPrimitive{"ffffffff", "ff000000", 300, 1, 98, 38};
  const auto [h2, v2] = extract_h_v_segments({black, beside});
  EXPECT_TRUE(h2.empty());
  EXPECT_TRUE(v2.empty());
}

TEST(RuleSegments, ClusteringKeepsTheFirstPositionAndDoesNotChain) {
  const struct {
    std::vector<HSegment> in;
    std::vector<HSegment> out;
  } cases[] = {
      {{{0, 50, 100}, {300, 400, 101}}, {{0, 400, 100}}},
      {{{0, 10, 10}, {0, 10, 11.5f}, {0, 10, 13}}, {{0, 10, 10}, {0, 10, 13}}},
      {{{0, 10, 12}, {5, 20, 10}}, {{0, 20, 10}}},  // sorted first; 2.0 apart is inclusive
      {{{0, 10, 10}, {5, 20, 12.5f}}, {{0, 10, 10}, {5, 20, 12.5f}}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cluster_h_segments(c.in), c.out);

  // A NaN end gives way to the other piece's; -0 sorts before +0 and both are one line.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<VSegment> v = cluster_v_segments({{nan, 5, 0.0f}, {1, 9, -0.0f}});
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].y0, 1);
  EXPECT_EQ(v[0].y1, 9);
  EXPECT_TRUE(std::signbit(v[0].x));
}

TEST(RuleSegments, RawVerticalPiecesKeepDuplicatesAndDrawingOrder) {
  const RuleSegments rules = extract_rule_segments(
      {stroke(50, 0, 50, 30), stroked_box(0, 0, 100, 20), stroke(51, 40, 51, 60), stroke(0, 10, 100, 10)});
  EXPECT_EQ(rules.raw_v_segments, (std::vector<VSegment>{{0, 30, 50}, {0, 20, 0}, {0, 20, 100}, {40, 60, 51}}));
  EXPECT_EQ(rules.v_segments, (std::vector<VSegment>{{0, 20, 0}, {0, 60, 50}, {0, 20, 100}}));
  EXPECT_EQ(rules.h_segments, (std::vector<HSegment>{{0, 100, 0}, {0, 100, 10}, {0, 100, 20}}));
  EXPECT_EQ(extract_rule_segments({}), RuleSegments{});
}

TEST(GridComponents, RulesJoinWithinThreePointsOfEachOther) {
  const struct {
    float gap;
    std::size_t grids;
  } cases[] = {{0, 1}, {3.0f, 1}, {3.5f, 0}};
  for (const auto& c : cases) {
    // Horizontal rules 0..100 at y 0 and 50; the right vertical rule stands `gap` beyond their
    // right ends and stops `gap` short of the bottom rule.
    const std::vector<HSegment> h = {{0, 100, 0}, {0, 100, 50}};
    const std::vector<VSegment> v = {{0, 50, 0}, {-c.gap, 50 - c.gap, 100 + c.gap}};
    EXPECT_EQ(find_grid_components(h, v).size(), c.grids) << c.gap;
  }
  // Two horizontal rules alone, or a lone corner, are no grid.
  EXPECT_TRUE(find_grid_components({{0, 100, 0}, {0, 100, 50}}, {}).empty());
  EXPECT_TRUE(find_grid_components({{0, 100, 0}}, {{0, 50, 0}}).empty());
}

TEST(GridComponents, GridsComeInOrderOfTheirTopRuleAndLeaveLooseRulesOut) {
  // A lower grid drawn first, a loose rule, then an upper grid.
  const std::vector<HSegment> h = {{0, 100, 10}, {0, 100, 40}, {0, 100, 300}, {0, 100, 340}, {500, 600, 600}};
  const std::vector<VSegment> v = {{300, 340, 0}, {10, 40, 5}, {300, 340, 100}, {10, 40, 95}, {0, 5, 700}};
  const std::vector<GridComponent> grids = find_grid_components(h, v);
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(grids[0], (GridComponent{{0, 1}, {1, 3}}));
  EXPECT_EQ(grids[1], (GridComponent{{2, 3}, {0, 2}}));
}

TEST(TableRects, OneRectanglePerGridOfFitSize) {
  const struct {
    std::vector<GraphicPrimitive> graphics;
    float page_width, page_height;
    std::vector<types::Rect> rects;
  } cases[] = {
      {{stroked_box(10, 20, 100, 50)}, 600, 800, {{10, 20, 100, 50}}},
      // Side by side at one height: their top and bottom edges merge, so one grid spans both.
      {{stroked_box(10, 20, 100, 50), stroked_box(400, 20, 100, 50)}, 600, 800, {{10, 20, 490, 50}}},
      // The frame of 96 % of the page, and the same with a page side of 0.
      {{stroked_box(12, 16, 576, 768)}, 600, 800, {}},
      {{stroked_box(12, 16, 576, 768)}, 0, 800, {{12, 16, 576, 768}}},
      {{stroked_box(10, 20, 100, 4)}, 600, 800, {}},  // 4 points high
      {{stroke(0, 0, 100, 0), stroke(0, 50, 100, 50)}, 600, 800, {}},
      // Horizontal rules overhanging the verticals do not widen the rectangle.
      {{stroke(0, 10, 200, 10), stroke(0, 60, 200, 60), stroke(50, 10, 50, 60), stroke(150, 10, 150, 60)},
       600,
       800,
       {{50, 10, 100, 50}}},
      {{}, 600, 800, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_table_rects(c.graphics, c.page_width, c.page_height), c.rects);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
