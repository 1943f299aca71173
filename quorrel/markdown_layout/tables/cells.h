// Row-level cells of text tables: a line cut into cells at wide gaps between its items, a line's
// pieces spread over column anchors, the tests for row labels and label fragments, and a row's
// cells spread over a fixed number of columns.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The line's items with text, left to right, joined into cells while the gap to the next item is
// at most the line's font size (or its height, at least 1, without one). With `cut_items`, an item
// whose verified words lie further apart than that is cut there, as two items would be.
std::vector<TableCell> split_cells(const types::ProjectedLine& line, bool cut_items = false);

// One cell per anchor, each piece going to the anchors within 6 points of it (a piece over several
// anchors is cut between its words or at white space); nothing when a piece finds no anchor or
// cannot be cut, when there are no pieces, or when there is one and `allow_single` is false.
std::optional<std::vector<TableCell>> cells_from_pieces(std::span<const SpanPiece> pieces,
                                                        std::span<const float> anchors, bool allow_single);

// A short text (under 41 characters, 1 to 4 words) that is no list marker, no bullet and no run of
// sentences.
bool is_label_like(std::string_view text);

// A label cut over two lines: at most 60 characters, no closing punctuation, mostly letters and no
// figure.
bool is_label_fragment(std::string_view text);

// `column_count` cells: cell i at column columns[i]; unset and out-of-range positions stay empty,
// and a later cell for the same column wins.
std::vector<blocks::Cell> pad_row_to_layout(std::span<const blocks::Cell> cells, std::span<const std::size_t> columns,
                                            std::size_t column_count);

}  // namespace quorrel::markdown_layout::tables
