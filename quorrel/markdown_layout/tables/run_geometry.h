// Boxes of table runs: the union of two boxes, the box of a stretch of lines, and a row's cell
// placed on the line it was read from.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::tables {

// From the smaller x and y to the larger right (x + width) and bottom (y + height) edge, a negative
// or NaN width or height counting as 0; in every minimum and maximum a NaN operand loses.
types::Rect unite_boxes(const types::Rect& a, const types::Rect& b);

// `box`, united with `into` when that holds one.
types::Rect unite_boxes(const std::optional<types::Rect>& into, const types::Rect& box);

// The line's own box.
types::Rect line_box(const types::ProjectedLine& line);

// The union of the boxes of lines start .. min(end, number of lines) - 1; nothing when that range
// is empty.
std::optional<types::Rect> lines_bbox(std::span<const types::ProjectedLine> lines, std::size_t start, std::size_t end);

// A table's number of columns: its header's length, else its first row's; nothing without either.
std::optional<std::size_t> table_column_count(const blocks::Table& table);

// The cell's text on a box from its x0 to its x1 (no narrower than 0) over the line's y and height.
blocks::Cell cell_on_line(const TableCell& cell, const types::ProjectedLine& line);

}  // namespace quorrel::markdown_layout::tables
