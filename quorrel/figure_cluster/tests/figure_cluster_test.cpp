#include "quorrel/figure_cluster/figure_cluster.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::figure_cluster {
namespace {

using types::GraphicPrimitive;
using types::Rect;

GraphicPrimitive box(float x, float y, float w, float h) {
  return types::RectPrimitive{"ff000000", std::nullopt, x, y, w, h};
}
GraphicPrimitive stroke(float x1, float y1, float x2, float y2, float line_width = 1) {
  return types::StrokePrimitive{"ff000000", x1, y1, x2, y2, line_width};
}
types::TextItem text(float x, float y, float w, float h) {
  types::TextItem item;
  item.text = "label";
  item.x = x;
  item.y = y;
  item.width = w;
  item.height = h;
  return item;
}

TEST(FigureRects, SizeShapeAndPageFilters) {
  const struct {
    const char* name;
    std::vector<GraphicPrimitive> graphics;
    std::vector<Rect> figures;
  } cases[] = {
      {"80 x 80 alone", {box(100, 100, 80, 80)}, {{100, 100, 80, 80}}},
      {"60 x 60 alone is too small for one graphic", {box(100, 100, 60, 60)}, {}},
      {"two 60 x 30, 8 apart", {box(100, 100, 60, 30), box(100, 138, 60, 30)}, {{100, 100, 60, 68}}},
      {"10 apart merge", {box(100, 100, 60, 30), box(100, 140, 60, 30)}, {{100, 100, 60, 70}}},
      {"10.5 apart stay apart", {box(100, 100, 60, 30), box(100, 140.5f, 60, 30)}, {}},
      {"400 x 20", {box(100, 100, 400, 20), box(100, 100, 10, 10)}, {}},
      {"31 x 480 is elongated", {box(100, 100, 31, 480), box(100, 100, 10, 10)}, {}},
      {"96 % frame", {box(12, 16, 576, 768)}, {}},
      {"diagonal across the page", {stroke(0, 0, 600, 800)}, {}},
      {"thin rule across 40 %", {stroke(100, 100, 340, 100, 2)}, {}},
      // Drawn 3 points thick it is a candidate, and then too low to be a figure on its own.
      {"thick rule", {stroke(100, 100, 340, 100, 3)}, {}},
      // A thick rule joins a drawing beside it and widens it.
      {"thick rule beside a box", {stroke(100, 100, 340, 100, 3), box(100, 105, 80, 80)}, {{100, 100, 240, 85}}},
      {"dots", {stroke(10, 10, 12, 12), box(20, 20, 1, 1)}, {}},
      {"no graphics", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_figure_rects(c.graphics, {}, 600, 800), c.figures) << c.name;
  EXPECT_TRUE(detect_figure_rects({box(100, 100, 80, 80)}, {}, 0, 800).empty());
  EXPECT_TRUE(detect_figure_rects({box(100, 100, 80, 80)}, {}, 600, -1).empty());
}

TEST(FigureRects, AFrameFullOfTextIsNoFigure) {
  // A 200 x 100 frame with cell borders.
  const std::vector<GraphicPrimitive> frame = {box(100, 100, 200, 100), stroke(100, 150, 300, 150),
                                               stroke(200, 100, 200, 200)};
  std::vector<types::TextItem> lines;
  for (int row = 0; row < 6; ++row) lines.push_back(text(102, 102 + 16.0f * static_cast<float>(row), 196, 12));
  EXPECT_TRUE(detect_figure_rects(frame, lines, 600, 800).empty());
  // A few short labels leave it a figure.
  const std::vector<types::TextItem> labels = {text(110, 110, 30, 10), text(210, 160, 30, 10)};
  EXPECT_EQ(detect_figure_rects(frame, labels, 600, 800), (std::vector<Rect>{{100, 100, 200, 100}}));
}

TEST(FigureRects, ResultsInYThenXOrder) {
  const std::vector<GraphicPrimitive> graphics = {box(300, 400, 80, 80), box(20, 400, 80, 80), box(300, 50, 80, 80),
                                                  box(150, 400, 80, 80)};
  EXPECT_EQ(detect_figure_rects(graphics, {}, 600, 800),
            (std::vector<Rect>{{300, 50, 80, 80}, {20, 400, 80, 80}, {150, 400, 80, 80}, {300, 400, 80, 80}}));
}

// Clusters are connected components however they are chained: a box far from the page's cells
// (clamped into the last cell), and a box spanning many cells, still find their neighbours.
TEST(FigureRects, ChainsAcrossCellsAndHugeBoxesCluster) {
  const std::vector<GraphicPrimitive> chain = {box(10, 10, 60, 30), box(78, 10, 60, 30), box(146, 10, 60, 30)};
  EXPECT_EQ(detect_figure_rects(chain, {}, 600, 800), (std::vector<Rect>{{10, 10, 196, 30}}));
  // A long thin frame edge (no figure alone) joins two small boxes far apart along it.
  const std::vector<GraphicPrimitive> linked = {box(10, 10, 20, 20), stroke(10, 35, 560, 35, 3),
                                                box(540, 40, 20, 20)};
  EXPECT_EQ(detect_figure_rects(linked, {}, 600, 800), (std::vector<Rect>{{10, 10, 550, 50}}));
}

// On a page 10^9 points wide, boxes of very different sizes still find their neighbours: a 10^5
// point frame (in cells of 16384 points), a 2000 point box 10 to its left (cells of 1024) and a
// small box 8 to its right (cells of 64) are one drawing; a small box 12 below the frame is not.
TEST(FigureRects, NeighboursOfVeryDifferentSizesCluster) {
  const std::vector<GraphicPrimitive> graphics = {box(1e6f, 1e6f, 1e5f, 1e5f), box(997990, 1e6f, 2000, 2000),
                                                  box(1100008, 1e6f, 20, 20), box(1e6f, 1100012, 20, 20)};
  EXPECT_EQ(detect_figure_rects(graphics, {}, 1e9f, 1e9f), (std::vector<Rect>{{997990, 1e6f, 102038, 1e5f}}));
}

// A page 10^9 points wide, and coordinates that are NaN or infinite: the answer comes without a
// grid over the page.
TEST(FigureRects, HostileSizesComplete) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<GraphicPrimitive> graphics = {box(1e8f, 1e8f, 80, 80), box(0, 0, 5e8f, 5e8f),
                                                  stroke(nan, 0, 50, 90), box(inf, 10, 40, 40),
                                                  box(-inf, -inf, inf, inf), stroke(0, 0, 1e9f, 1e9f)};
  const std::vector<types::TextItem> items = {text(nan, nan, 10, 10), text(0, 0, inf, inf)};
  for (const float side : {1e9f, inf, nan}) {
    const std::vector<Rect> rects = detect_figure_rects(graphics, items, side, side);
    EXPECT_LE(rects.size(), graphics.size());
  }
  EXPECT_EQ(detect_figure_rects({box(1e8f, 1e8f, 80, 80)}, {}, 1e9f, 1e9f), (std::vector<Rect>{{1e8f, 1e8f, 80, 80}}));
}

}  // namespace
}  // namespace quorrel::figure_cluster
