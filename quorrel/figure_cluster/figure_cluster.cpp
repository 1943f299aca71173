/*
 * Picks out the areas of a page that look like drawings, from its strokes, rectangles and text
 * items. Graphics too large, too small or too rule-like are dropped first, and the boxes of the
 * rest are joined into clusters wherever neighbours touch or nearly touch. Each cluster's bounding
 * box must then pass tests of size, shape and text coverage, and the survivors are returned
 * ordered by y, then x. Box indices refer to the filtered list, not to the graphics passed in.
 */
#include "quorrel/figure_cluster/figure_cluster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <unordered_map>
#include <variant>

#include "base/disjoint_set/disjoint_set.h"
#include "base/numeric/numeric.h"
#include "quorrel/figure_cluster/cell_levels.h"

namespace quorrel::figure_cluster {

namespace {

using zyvocr::base::numeric::totalOrderLess;

// Graphics covering this share of both page sides are page frames and backgrounds.
constexpr float kPageShare = 0.95f;
// A thin rule (at most this thick and this far off level) across this share of the page width
// separates text; it is no drawing.
constexpr float kRuleHeight = 2.0f;
constexpr float kRuleWidthShare = 0.3f;
constexpr float kRuleLineWidth = 2.0f;
constexpr float kMinStrokeSide = 4.0f;  // a stroke shorter than this both ways is a dot
constexpr float kMinRectSide = 2.0f;
// Graphics this close on both axes belong to one drawing.
constexpr float kNeighbourGap = 10.0f;
// Boxes are entered in the cells they reach widened by half the gap, so neighbours share a cell.
constexpr float kCellMargin = kNeighbourGap / 2.0f;
constexpr float kMinFigureSide = 30.0f;
constexpr float kMinFigureArea = 1500.0f;
constexpr float kMaxElongation = 15.0f;
constexpr float kMinSingleArea = 5000.0f;  // a drawing of one graphic must be this large
constexpr float kMinSampleHeight = 0.5f;
constexpr float kMinBandTolerance = 4.0f;
constexpr float kMaxTextCoverage = 0.55f;

std::vector<Box> candidate_boxes(const std::vector<types::GraphicPrimitive>& graphics, float page_width,
                                 float page_height) {
  std::vector<Box> boxes;
  for (const types::GraphicPrimitive& graphic : graphics) {
    if (const auto* stroke = std::get_if<types::StrokePrimitive>(&graphic)) {
      const float dx = std::fabs(stroke->x2 - stroke->x1);
      const float dy = std::fabs(stroke->y2 - stroke->y1);
      // Both sides must reach the share: on a 600 x 800 page a vertical line of full height has dx
      // 0 and is kept.
      if (dx >= kPageShare * page_width && dy >= kPageShare * page_height) continue;
      // All three conditions must hold: on a page 600 wide, a level stroke 200 long and 1 thick is
      // dropped, but one 3 thick stays and can join a drawing.
      if (dy <= kRuleHeight && dx >= kRuleWidthShare * page_width && stroke->lineWidth <= kRuleLineWidth) continue;
      if (dx < kMinStrokeSide && dy < kMinStrokeSide) continue;
      // The ends may come in either order, so the smaller coordinates give the corner; a level
      // stroke yields a box of height 0.
      boxes.push_back({std::fmin(stroke->x1, stroke->x2), std::fmin(stroke->y1, stroke->y2), dx, dy});
      continue;
    }
    const auto& rect = std::get<types::RectPrimitive>(graphic);
    if (rect.width >= kPageShare * page_width && rect.height >= kPageShare * page_height) continue;
    if (rect.width < kMinRectSide && rect.height < kMinRectSide) continue;
    boxes.push_back({rect.x, rect.y, rect.width, rect.height});
  }
  return boxes;
}

// Distance between two boxes along one axis, negative when they overlap; a NaN side gives way.
float gap(float a, float a_size, float b, float b_size) { return std::fmax(a - (b + b_size), b - (a + a_size)); }

// Boxes must be near on both axes, and a gap of exactly 10 still counts. With a from 0 to 20 and b
// from 28 to 38, the gap is max(0 - 38, 28 - 20) = 8.
bool neighbours(const Box& a, const Box& b) {
  return gap(a.x, a.width, b.x, b.width) <= kNeighbourGap && gap(a.y, a.height, b.y, b.height) <= kNeighbourGap;
}

// The bounds start as NaN because fmin and fmax return the other operand, so the first box sets
// them without a sentinel value.
struct Cluster {
  float min_x = std::numeric_limits<float>::quiet_NaN();
  float min_y = std::numeric_limits<float>::quiet_NaN();
  float max_x = std::numeric_limits<float>::quiet_NaN();
  float max_y = std::numeric_limits<float>::quiet_NaN();
  std::size_t count = 0;
};

// Clusters of neighbouring boxes, in the order of their first member.
std::vector<Cluster> cluster_boxes(const std::vector<Box>& boxes, float page_width, float page_height) {
  zyvocr::base::DisjointSet sets(boxes.size());
  const CellLevels cells(boxes, kCellMargin, page_width, page_height);
  // Sharing a cell only means two boxes may be near, so the distance is still tested. Pairs can
  // repeat, and checking the sets first skips those already joined, directly or through a chain of
  // other boxes.
  cells.for_each_pair([&](std::size_t a, std::size_t b) {
    if (sets.find(a) != sets.find(b) && neighbours(boxes[a], boxes[b])) sets.unite(a, b);
  });

  std::vector<Cluster> clusters;
  std::unordered_map<std::size_t, std::size_t> by_root;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // A root seen for the first time gets the next free index, so cluster order follows the boxes
    // and not the hash map or the choice of root.
    const auto [it, added] = by_root.try_emplace(sets.find(i), clusters.size());
    if (added) clusters.emplace_back();
    Cluster& cluster = clusters[it->second];
    const Box& box = boxes[i];
    cluster.min_x = std::fmin(cluster.min_x, box.x);
    cluster.min_y = std::fmin(cluster.min_y, box.y);
    cluster.max_x = std::fmax(cluster.max_x, box.x + box.width);
    cluster.max_y = std::fmax(cluster.max_y, box.y + box.height);
    ++cluster.count;
  }
  return clusters;
}

// The part of a text item inside the cluster, and later the union of several such parts on one
// line.
struct Overlap {
  float x0, y0, x1, y1;
  float centre() const { return (y0 + y1) / 2.0f; }
  float area() const { return (x1 - x0) * (y1 - y0); }
};

// More than 55 % of the cluster's area lies under bands of text.
bool mostly_text(const types::Rect& cluster, const std::vector<types::TextItem>& items) {
  std::vector<Overlap> overlaps;
  std::vector<float> heights;
  for (const types::TextItem& item : items) {
    const float x0 = std::fmax(item.x, cluster.x);
    const float y0 = std::fmax(item.y, cluster.y);
    const float x1 = std::fmin(item.x + std::fmax(item.width, 0.0f), cluster.x + cluster.width);
    const float y1 = std::fmin(item.y + std::fmax(item.height, 0.0f), cluster.y + cluster.height);
    // Items that merely touch the cluster's edge are left out; the negated form also rejects a NaN
    // extent.
    if (!(x1 > x0) || !(y1 > y0)) continue;
    overlaps.push_back({x0, y0, x1, y1});
    const float h = std::fmax(std::fmax(y1 - y0, item.height), 0.0f);
    if (h > kMinSampleHeight) heights.push_back(h);
  }
  if (overlaps.empty()) return false;
  float tolerance = kMinBandTolerance;
  if (!heights.empty()) {
    std::stable_sort(heights.begin(), heights.end(), zyvocr::base::numeric::TotalOrderLess{});
    // Half the median height, the upper one for an even count: 8, 10, 12, 14 gives 12 and a
    // tolerance of 6. With samples it is at least 2; without any it stays 4.
    tolerance = std::fmax(heights[heights.size() / 2], kMinBandTolerance) * 0.5f;
  }
  std::stable_sort(overlaps.begin(), overlaps.end(),
                   [](const Overlap& a, const Overlap& b) { return totalOrderLess(a.centre(), b.centre()); });
  float text_area = 0.0f;
  Overlap band = overlaps.front();
  for (std::size_t i = 1; i < overlaps.size(); ++i) {
    const Overlap& s = overlaps[i];
    if (std::fabs(s.centre() - band.centre()) <= tolerance) {
      // The band takes in the blank between its pieces: two items 40 x 10 at x = 0 and x = 100
      // make 140 x 10, an area of 1400 and not 800. Its centre can shift as it grows, which
      // affects the next comparison.
      band = {std::fmin(band.x0, s.x0), std::fmin(band.y0, s.y0), std::fmax(band.x1, s.x1), std::fmax(band.y1, s.y1)};
    } else {
      text_area += band.area();
      band = s;
    }
  }
  // The loop adds a band only when the next one starts, so the last is added here.
  text_area += band.area();
  // Bands may overlap one another, hence the cap at 1. The division relies on is_figure having
  // already turned away clusters of tiny area.
  return std::fmin(text_area / (cluster.width * cluster.height), 1.0f) > kMaxTextCoverage;
}

bool is_figure(const Cluster& cluster, const types::Rect& box, const std::vector<types::TextItem>& items,
               float page_width, float page_height) {
  const float area = box.width * box.height;
  if (box.width < kMinFigureSide || box.height < kMinFigureSide) return false;
  // Stricter than the side test alone: 30 x 30 passes that but has an area of only 900.
  if (area < kMinFigureArea) return false;
  // Small graphics that passed the page-share test one by one can still add up to a page frame.
  if (box.width >= kPageShare * page_width && box.height >= kPageShare * page_height) return false;
  const float longer = std::fmax(box.width, box.height);
  const float shorter = std::fmax(std::fmin(box.width, box.height), 0.01f);
  if (longer / shorter > kMaxElongation) return false;
  // A lone graphic of 60 x 80 (4800) is refused, while two or more filling the same box go on to
  // the text test.
  if (cluster.count <= 1 && area < kMinSingleArea) return false;
  return !mostly_text(box, items);
}

}  // namespace

std::vector<types::Rect> detect_figure_rects(const std::vector<types::GraphicPrimitive>& graphics,
                                             const std::vector<types::TextItem>& items, float page_width,
                                             float page_height) {
  std::vector<types::Rect> rects;
  if (graphics.empty() || page_width <= 0.0f || page_height <= 0.0f) return rects;
  const std::vector<Box> boxes = candidate_boxes(graphics, page_width, page_height);
  if (boxes.empty()) return rects;
  for (const Cluster& cluster : cluster_boxes(boxes, page_width, page_height)) {
    const types::Rect box{cluster.min_x, cluster.min_y, cluster.max_x - cluster.min_x, cluster.max_y - cluster.min_y};
    if (is_figure(cluster, box, items, page_width, page_height)) rects.push_back(box);
  }
  // Equal y falls through to x, and the stable sort keeps cluster order for equal corners.
  std::stable_sort(rects.begin(), rects.end(), [](const types::Rect& a, const types::Rect& b) {
    if (totalOrderLess(a.y, b.y)) return true;
    if (totalOrderLess(b.y, a.y)) return false;
    return totalOrderLess(a.x, b.x);
  });
  return rects;
}

}  // namespace quorrel::figure_cluster
