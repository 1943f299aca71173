// Assembly of a page's grid text once every block is written: re-laid rotated text moved onto a
// column its neighbours use, blocks that are mostly blank space compacted, the projected items
// handed back with their placement facts (lone page numbers left out), and the rows joined into
// the page text without blank margins.
#pragma once

#include <string>
#include <vector>

#include "quorrel/projection/grid_render.h"
#include "quorrel/projection/records.h"
#include "quorrel/types/projected_text_item.h"

namespace quorrel::projection {

// Moves the unsnapped text of re-laid rotated items of each line left onto the column of the
// nearest snapped item within 3 cells in x on the 4 lines above or below (a Left or Right one
// before any Center one), and moves the centred items of the adjacent lines along. A line that
// holds other text at or right of the rotated text's column is left as it is, so that no text
// is lost; a centred item moves at most a page width (and never more than 100,000 cells) right
// of its row's end.
void realign_rotated_text(Grid& grid, const std::vector<Block>& blocks, float median_width, float page_width);

// Trims the end of every row of the blocks; in a block of at least 500 bytes more than 80 %
// white space, every run of four or more spaces becomes two.
void compact_sparse_blocks(std::vector<std::string>& rows, const std::vector<Block>& blocks);

// The items of the lines, line by line, each with its should_space as `pad_before`, its
// `left_unsnapped`, and its snap as `snap` and `anchor` when it snapped.
std::vector<types::ProjectedTextItem> returned_items(std::vector<Line> lines, const LineMetas& metas);

// Removes the page-number items whose rounded y no other item shares.
void drop_lone_page_numbers(std::vector<types::ProjectedTextItem>& items);

// The rows joined by line feeds, NUL read as a space, without leading and trailing blank lines,
// trailing white space or the left margin all lines share (cut at a character boundary).
std::string page_text(const std::vector<std::string>& rows);

}  // namespace quorrel::projection
