#include "quorrel/markdown_layout/tables/run_geometry.h"

#include <algorithm>
#include <cmath>

namespace quorrel::markdown_layout::tables {

namespace {

// A negative or NaN extent counts as 0 where an edge is formed.
float far_edge(float origin, float extent) { return origin + std::fmax(extent, 0.0f); }

}  // namespace

types::Rect unite_boxes(const types::Rect& a, const types::Rect& b) {
  const float x = std::fmin(a.x, b.x);
  const float y = std::fmin(a.y, b.y);
  const float right = std::fmax(far_edge(a.x, a.width), far_edge(b.x, b.width));
  const float bottom = std::fmax(far_edge(a.y, a.height), far_edge(b.y, b.height));
  return types::Rect{x, y, right - x, bottom - y};
}

types::Rect unite_boxes(const std::optional<types::Rect>& into, const types::Rect& box) {
  return into ? unite_boxes(*into, box) : box;
}

types::Rect line_box(const types::ProjectedLine& line) { return types::Rect{line.x, line.y, line.width, line.height}; }

std::optional<types::Rect> lines_bbox(std::span<const types::ProjectedLine> lines, std::size_t start, std::size_t end) {
  std::optional<types::Rect> box;
  for (std::size_t i = start; i < std::min(end, lines.size()); ++i) box = unite_boxes(box, line_box(lines[i]));
  return box;
}

blocks::Cell cell_on_line(const TableCell& cell, const types::ProjectedLine& line) {
  return blocks::Cell::located(cell.text, cell.x0, line.y, std::fmax(cell.x1 - cell.x0, 0.0f), line.height);
}

}  // namespace quorrel::markdown_layout::tables
