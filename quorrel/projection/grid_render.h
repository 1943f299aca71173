// Rendering a block's lines on the character grid. A block that reads as running prose, and prose
// lines inside a gridded block, are written as flowing text (words joined by single spaces, a
// small indent); everything else is placed by a sweep from left to right over the block's column
// edges: before each edge, the free-standing items left of it; then the edge's members lined up
// at its column. Items left over at the end are appended to their rows.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "quorrel/projection/anchor_groups.h"
#include "quorrel/projection/page_steps.h"
#include "quorrel/projection/records.h"
#include "quorrel/projection/snapping.h"

namespace quorrel::projection {

// The page's grid while its blocks are placed: the lines, one BoxMeta per item, one row per line,
// and the column maps kept across the blocks.
struct Grid {
  std::vector<Line> lines;
  LineMetas metas;
  std::vector<std::string> rows;
  ColumnMaps columns;

  // Default placement facts and empty rows for the lines.
  static Grid for_lines(std::vector<Line> lines);
};

// Page-level sizes the placement reads.
struct GridScale {
  PageWidthMetrics width;
  float median_width = 0;
  float page_height = 0;
};

// The smallest x of the first items of the block's non-empty lines (NaN ignored); 0 when there is
// none or it is not finite.
float block_min_x(const std::vector<Line>& lines, const Block& block);

// The line's text as running prose: an indent of round((x - min_x) / median width) spaces (at
// most 8), the item texts joined with one space where the gap exceeds a share of the character
// width. Marks every item and its BoxMeta rendered. `metas` has one entry per item.
std::string render_line_as_flowing_text(Line& line, std::vector<BoxMeta>& metas, float min_x, float median_width);

// The block's column gutters: x positions inside a wide gap (over 2 median character widths) at one
// x in 3 or more of its lines, as between three narrow columns, whose gutters lie nowhere near the
// middle of the page.
std::vector<float> block_gutters(const std::vector<Line>& lines, const Block& block, float median_width);

// The block is prose: few column edges (at most 3 left, at most 4 in all), at least 3 non-empty
// lines, fewer than 2 of them split by a gutter (down the middle of the page, or at one of
// `gutters`, the block's block_gutters), and more than 60 % of them wider than half the page.
bool is_flowing_block(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block,
                      const GridScale& scale, std::span<const float> gutters);

// The lines of a gridded block that read as prose: wide lines of 3 or more items without wide
// gaps or gutters (`gutters` being the block's block_gutters) and with one snap kind, and their
// neighbours above and below that pass the same gap test. Ascending line indices.
std::vector<std::size_t> prose_lines(const std::vector<Line>& lines, const LineMetas& metas, const Block& block,
                                     const GridScale& scale, std::span<const float> gutters);

// Writes an anchor member at the end of its row so that its text starts at (Left), has its middle
// character at (Center) or ends just before (Right) column `target`; then raises the pending
// columns after it.
void write_anchor_member(Grid& grid, const AnchorMember& member, SnapKind kind, std::size_t target,
                         const KeyLists& keys);

// The sweep over a snapped block: floating items and anchors in ascending position, the floating
// pass repeated after the last anchor (free text there keeps its distance from the text before
// it, up to 40 characters), then the leftovers, one space apart.
void place_block_items(Grid& grid, const Block& block, KeyLists& keys, const GridScale& scale, bool trace);

// Everything one block goes through: its anchor groups, adoption, the flowing test, snapping, the
// prose lines, spacing, and the sweep.
void render_block(Grid& grid, const Block& block, const GridScale& scale, bool trace);

}  // namespace quorrel::projection
