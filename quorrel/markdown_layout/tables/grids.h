// Connected grids of rule segments (horizontal and vertical rules that touch or cross), the raw
// material of ruled-table detection, and the rectangle each grid spans, which keeps the reading
// order from cutting through a ruled table.
#pragma once

#include <cstddef>
#include <vector>

#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::tables {

struct GridComponent {
  std::vector<std::size_t> h_indices;  // ascending, at least two
  std::vector<std::size_t> v_indices;  // ascending, at least two

  bool operator==(const GridComponent&) const = default;
};

// The grids formed by `h` and `v` (normally the clustered rules of one page): a vertical and a
// horizontal rule touch when each one's position lies on the other, both extended by 3 points at
// either end. Sets of touching rules with at least two of each kind, ordered by their first
// horizontal index.
std::vector<GridComponent> find_grid_components(const std::vector<HSegment>& h, const std::vector<VSegment>& v);

// The rectangles of the ruled grids drawn in `graphics`, in grid order: from the leftmost to the
// rightmost vertical rule and from the top to the bottom horizontal rule. Grids under 5 points on
// a side, and grids covering 95 % of both page sides (when the page has a positive size), give
// none.
std::vector<types::Rect> detect_table_rects(const std::vector<types::GraphicPrimitive>& graphics, float page_width,
                                            float page_height);

}  // namespace quorrel::markdown_layout::tables
