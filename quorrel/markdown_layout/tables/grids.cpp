/*
 * Groups touching horizontal and vertical rules into connected grids and measures the rectangle
 * each grid spans. All rules are nodes of one disjoint set, the horizontal ones first and the
 * vertical ones shifted by `h.size()`; touching pairs are united, and the sets are read back in
 * index order. The rectangle path extracts and clusters the page's rules first, so its grid
 * indices point into the clustered vectors, not the raw ones.
 */
#include "quorrel/markdown_layout/tables/grids.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/disjoint_set/disjoint_set.h"

namespace quorrel::markdown_layout::tables {

namespace {

// A rule reaching this close to another one's line still joins it.
constexpr float kTouchSlack = 3.0f;
constexpr float kMinTableSide = 5.0f;
constexpr float kPageShare = 0.95f;

}  // namespace

std::vector<GridComponent> find_grid_components(const std::vector<HSegment>& h, const std::vector<VSegment>& v) {
  // Vertical rules by x, so that each horizontal rule visits only those within its reach. A rule
  // at NaN touches nothing and is left out; the pairs found are those of testing every pair.
  std::vector<std::size_t> by_x;
  by_x.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A NaN key would also break the ordering that the sort and the binary search below rely on.
    if (!std::isnan(v[i].x)) by_x.push_back(i);
  }
  std::stable_sort(by_x.begin(), by_x.end(), [&v](std::size_t a, std::size_t b) { return v[a].x < v[b].x; });

  zyvocr::base::DisjointSet forest(h.size() + v.size());
  // Marks rules that touch at least one other; the rest would come out of the forest as sets of
  // their own.
  std::vector<bool> used(h.size() + v.size(), false);
  for (std::size_t k = 0; k < h.size(); ++k) {
    const float left = h[k].x0 - kTouchSlack;
    const float right = h[k].x1 + kTouchSlack;
    const float y = h[k].y;
    // A NaN `left` would make the search below return the first rule and so admit everything up to
    // `right`.
    if (std::isnan(left) || std::isnan(right) || std::isnan(y)) continue;
    auto it = std::lower_bound(by_x.begin(), by_x.end(), left,
                               [&v](std::size_t i, float value) { return v[i].x < value; });
    for (; it != by_x.end() && v[*it].x <= right; ++it) {
      const VSegment& rule = v[*it];
      // A vertical rule from y 100 to 200 accepts horizontal rules from y 97 to 203.
      if (y >= rule.y0 - kTouchSlack && y <= rule.y1 + kTouchSlack) {
        forest.unite(k, h.size() + *it);
        used[k] = true;
        used[h.size() + *it] = true;
      }
    }
  }

  // Sets keyed by their root, gathered by walking the indices ascending.
  std::map<std::size_t, GridComponent> sets;
  for (std::size_t k = 0; k < h.size(); ++k) {
    if (used[k]) sets[forest.find(k)].h_indices.push_back(k);
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (used[h.size() + i]) sets[forest.find(h.size() + i)].v_indices.push_back(i);
  }
  std::vector<GridComponent> grids;
  for (auto& [root, grid] : sets) {
    if (grid.h_indices.size() >= 2 && grid.v_indices.size() >= 2) grids.push_back(std::move(grid));
  }
  // The map's order follows the roots, which depend on how the sets were united. `front()` is a
  // grid's smallest horizontal index because the lists were filled ascending, and no two grids
  // share one.
  std::stable_sort(grids.begin(), grids.end(), [](const GridComponent& a, const GridComponent& b) {
    return a.h_indices.front() < b.h_indices.front();
  });
  return grids;
}

std::vector<types::Rect> detect_table_rects(const std::vector<types::GraphicPrimitive>& graphics, float page_width,
                                            float page_height) {
  auto [raw_h, raw_v] = extract_h_v_segments(graphics);
  const std::vector<HSegment> h = cluster_h_segments(std::move(raw_h));
  const std::vector<VSegment> v = cluster_v_segments(std::move(raw_v));
  std::vector<types::Rect> rects;
  if (h.size() < 2 || v.size() < 2) return rects;
  // fmin and fmax return the other operand when one is NaN, so the first real coordinate replaces
  // this start value without a special case.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (const GridComponent& grid : find_grid_components(h, v)) {
    float top = kNaN, bottom = kNaN, left = kNaN, right = kNaN;
    for (std::size_t k : grid.h_indices) {
      top = std::fmin(top, h[k].y);
      bottom = std::fmax(bottom, h[k].y);
    }
    for (std::size_t i : grid.v_indices) {
      left = std::fmin(left, v[i].x);
      right = std::fmax(right, v[i].x);
    }
    const float width = right - left;
    const float height = bottom - top;
    if (height < kMinTableSide || width < kMinTableSide) continue;
    // Both sides must reach the share: on a 600 by 800 page a grid of 580 by 770 is dropped, one
    // of 580 by 700 is kept.
    if (page_width > 0.0f && page_height > 0.0f && width / page_width >= kPageShare &&
        height / page_height >= kPageShare) {
      continue;
    }
    rects.push_back({left, top, width, height});
  }
  return rects;
}

}  // namespace quorrel::markdown_layout::tables
