// Putting a projected line's text into the cells of a ruled grid: each text item goes to the cell
// under it; an item spanning several columns is cut at the column boundaries, along its verified
// word boxes or else at the white space nearest each boundary. Also the word boxes that can be
// trusted, the split of a text at x positions and the merging of close boundaries.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/tables/cell_grid.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::tables {

// Kept by the caller across all lines of one grid.
struct PlacementCounts {
  std::size_t placed = 0;       // items placed
  std::size_t straddling = 0;   // items whose inner extent crosses a column boundary
};

// Places `line`, whose centre lies in row `line_row`, into `grid` with column boundaries `xs` and
// row boundaries `ys` (both ascending, at least two entries, `line_row` a valid row).
void place_line_in_grid(CellGrid& grid, std::span<const float> xs, std::span<const float> ys,
                        const types::ProjectedLine& line, std::size_t line_row, PlacementCounts& counts);

// Whether a word of the item reaches more than a point across `x`: a verified word box, else the
// whole item; a blank item never does.
bool word_across(const types::TextItem& item, float x);

// The first slot b with bounds[b] <= v <= bounds[b + 1] (a value on a shared bound belongs to the
// slot before it) after clamping v into [bounds.front(), bounds.back()], a NaN value to the first
// bound; nothing with fewer than two bounds.
std::optional<std::size_t> boundary_slot(std::span<const float> bounds, float v);

// The item's word boxes that start within a point of the item and whose texts, joined, read as the
// item's text up to runs of white space; nothing when none do or the texts differ.
std::optional<std::vector<std::reference_wrapper<const types::WordBox>>> verified_words(const types::TextItem& item);

// Cuts `text`, laid out uniformly over [x, x + max(width, 1)], at the white space nearest each
// anchor: one trimmed piece more than anchors (empty pieces kept). Nothing when there are no
// anchors, no text, or an anchor finds no white space left.
std::optional<std::vector<std::string>> split_text_at_x_anchors(std::string_view text, std::span<const float> anchors,
                                                                float x, float width);

// Whether text with its centre at `centre` is centred over the columns from `left` to `right` (a
// title or a header set over one column or a group of them): within 8 points of their middle.
bool centred_over(float centre, float left, float right);

// Drops each value within 2.0 of the last kept one (the list is expected ascending).
void dedup_close(std::vector<float>& values);

}  // namespace quorrel::markdown_layout::tables
