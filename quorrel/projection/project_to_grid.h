// Grid projection of one page: its text items become the page's plain text on a character grid,
// one text line per page line, with items that line up on the page lined up in columns, and the
// projected items that the projected lines are built from.
#pragma once

#include <string>
#include <vector>

#include "quorrel/types/projected_text_item.h"

namespace quorrel::projection {

struct GridProjection {
  // Every item of every line, line by line and left to right, with its placement facts; page
  // numbers that share their row with no other item are left out.
  std::vector<types::ProjectedTextItem> items;
  // The page's grid text: no blank lines at its ends, no trailing white space, no shared margin.
  std::string text;
};

// Projects the items of a page `page_width` x `page_height` units (either may be 0). Dot leaders
// of tables of contents are dropped, rotated text is re-laid horizontally, and page numbers are
// kept on rows of their own. With QUORREL_DEBUG set the steps write their traces to standard
// error, with QUORREL_DEBUG_LINES those of line formation (both read at every call). An empty
// item list, or one left without lines, gives empty items and an empty text.
GridProjection project_to_grid(float page_width, float page_height, std::vector<types::ProjectedTextItem> items);

}  // namespace quorrel::projection
