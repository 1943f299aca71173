// Where a ruled table taken from a whole page's lines stops because running prose runs through
// its grid: the first line inside the grid that reads as prose and whose words cross the interior
// column boundaries, unless it is the only such line and lies above the two lowest lines that
// still look like table rows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// At least 90 characters and 12 words, letters at least 0.6 of the characters that are not white
// space, and a '.', '!' or '?' somewhere (the text is trimmed first).
bool reads_as_prose(std::string_view text);

// Whether the line's words, or else its items, run across at least two interior boundaries of
// `xs` and across at least two thirds of those within the line's extent. A boundary in a gap
// between words counts only when the gap is under half the line's font height; one within 1.5
// points of a word's end does not count.
bool crosses_column_boundaries(const types::ProjectedLine& line, std::size_t line_index, std::size_t row,
                               std::span<const float> xs, bool trace);

// The index of the line at which placement stops, given the lines in placement order `order` and
// the grid's column boundaries `xs` and row boundaries `ys` (both ascending, at least two each).
std::optional<std::size_t> prose_stop_line(std::span<const types::ProjectedLine> lines,
                                           std::span<const std::size_t> order, std::span<const float> xs,
                                           std::span<const float> ys, bool trace);

}  // namespace quorrel::markdown_layout::tables
