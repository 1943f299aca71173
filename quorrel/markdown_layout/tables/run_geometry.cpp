/*
 * A box is kept as position and size, so a union goes through absolute right and bottom edges and
 * back, and a missing box is an empty optional, not a box of zeros.
 */
#include "quorrel/markdown_layout/tables/run_geometry.h"

#include <algorithm>
#include <cmath>

#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::tables {

types::Rect unite_boxes(const types::Rect& a, const types::Rect& b) {
  const float x = std::fmin(a.x, b.x);
  const float y = std::fmin(a.y, b.y);
  // Edges are compared, not sizes: x 10 width 20 and x 25 width 10 end at 30 and 35, which gives x
  // 10 width 25.
  const float right = std::fmax(types::far_edge(a.x, a.width), types::far_edge(b.x, b.width));
  const float bottom = std::fmax(types::far_edge(a.y, a.height), types::far_edge(b.y, b.height));
  return types::Rect{x, y, right - x, bottom - y};
}

types::Rect unite_boxes(const std::optional<types::Rect>& into, const types::Rect& box) {
  return into ? unite_boxes(*into, box) : box;
}

types::Rect line_box(const types::ProjectedLine& line) { return types::Rect{line.x, line.y, line.width, line.height}; }

std::optional<types::Rect> lines_bbox(std::span<const types::ProjectedLine> lines, std::size_t start, std::size_t end) {
  std::optional<types::Rect> box;
  // Starting from no box matters: a zero box would pull every union to the origin.
  for (std::size_t i = start; i < std::min(end, lines.size()); ++i) box = unite_boxes(box, line_box(lines[i]));
  return box;
}

std::optional<std::size_t> table_column_count(const blocks::Table& table) {
  if (table.header) return table.header->size();
  if (!table.rows.empty()) return table.rows.front().size();
  return std::nullopt;
}

blocks::Cell cell_on_line(const TableCell& cell, const types::ProjectedLine& line) {
  // fmax also turns a NaN difference into 0.
  return blocks::Cell::located(cell.text, cell.x0, line.y, std::fmax(cell.x1 - cell.x0, 0.0f), line.height);
}

}  // namespace quorrel::markdown_layout::tables
