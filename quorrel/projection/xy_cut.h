// The X-Y cut: a page's text split into a tree of rectangular regions whose depth-first order is
// the reading order. A node is cut horizontally under a wide banner or at a clear gap between
// blocks, vertically at a clear gap or into columns (the column cut); each part must keep at
// least two lines of text, so single lines stay with their paragraphs. The cut works on item boxes
// only, weighting each item by its characters. Coordinates are page units, x to the right, y
// downward, in 32-bit floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/projection/xy_common.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/region.h"

namespace quorrel::projection {

// The region tree of the items `indices` in the node `box` at `depth` (the root is depth 0).
// `rects` are the page's figure and table rectangles: no cut puts items of one of them on both
// sides, and they fill the gap profiles; a rectangle that holds every item of a node (a page
// border) plays no part in that node. A node with fewer
// than 5 items, or at depth 12, is a leaf. `suppress_vertical` keeps the node from vertical gap
// cuts unless it finds columns of its own. Reads QUORREL_DISABLE_VCUT_MINLINES at each node that
// tries a vertical cut: set, a vertical cut no longer needs two lines on each side.
types::Region xy_cut_rec(const Items& items, std::vector<std::size_t> indices, types::Rect box, std::uint32_t depth,
                         float median_height, bool suppress_vertical, std::span<const types::Rect> rects);

// The best gap of the items' profile along `axis` (0: gaps between rows of text, at least 1.4
// median heights; 1: gaps between columns, at least 8 units) inside `box`, scored by its length
// and emptiness; none without one.
std::optional<CutCandidate> xy_find_best_cut(const Items& items, std::span<const std::size_t> indices, types::Rect box,
                                             float median_height, std::uint8_t axis,
                                             std::span<const types::Rect> rects);

// The candidates of one node in the order they are tried: a banner first; the column cut when
// there is no gap cut; the gap cuts, the horizontal one first unless the vertical one scores more
// than 1.1 times as much (only the horizontal one when vertical cuts are suppressed); the column
// cut last when it is not in the list yet.
std::vector<CutCandidate> xy_order_candidates(const std::optional<CutCandidate>& banner,
                                              const std::optional<CutCandidate>& column,
                                              const std::optional<CutCandidate>& horizontal,
                                              const std::optional<CutCandidate>& vertical, bool vertical_suppressed);

// The number of text lines among the items: y values further apart than max(0.5 x median
// height, 2) from the start of their line begin a new one.
std::size_t xy_distinct_lines(const Items& items, std::span<const std::size_t> indices, float median_height);

// One non-empty leaf of a region tree and the child positions that lead to it.
struct LeafVisit {
  std::vector<std::uint16_t> path;
  std::span<const std::size_t> items;  // the leaf's index list, inside the tree
};

// The non-empty leaves, depth first, children in order.
std::vector<LeafVisit> xy_walk_leaves(const types::Region& root);

}  // namespace quorrel::projection
