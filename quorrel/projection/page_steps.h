// The page-level steps of grid projection that work on the whole item list or on the lines at
// once: dot-leader removal, rounding of sizes, the page medians, page-number marking, the split
// of the lines into blocks, the page-width metrics and the page-level debug traces. Coordinates
// are page units, x to the right, y downward; all arithmetic is in 32-bit floats unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorrel/projection/records.h"
#include "quorrel/types/projected_text_item.h"

namespace quorrel::projection {

// Removes the items whose text is made only of ".", U+00B7 and U+2022 when there are more than
// 100 of them and they make more than 5 % of the items; a few leaders are kept as text. Items
// with empty text always stay.
void remove_dot_leaders(std::vector<types::ProjectedTextItem>& items);

// Rounds every item's width and height to whole units (half away from zero); x and y stay.
void round_item_sizes(std::vector<types::ProjectedTextItem>& items);

struct PageMedians {
  float median_width = 0;    // median width of one character
  float median_height = 0;   // median item height
  float line_tolerance = 0;  // max(0.5 x median_height, 5): height of the row buckets of line formation

  bool operator==(const PageMedians&) const = default;
};

// Median character width (width / characters, over items with a positive width and some text)
// and median height (over positive heights); a list with no value counts as the single value 1.
// An even count takes the mean of the two middle values. A page left without items after the
// dot leaders keeps all medians 0 instead: its caller skips this step, and no line forms.
PageMedians page_medians(const std::vector<types::ProjectedTextItem>& items);

// Marks as page numbers, on a page `page_width` wide (nothing when it is not positive), the items
// centred just around the middle of the page (strictly between W/2 - 5 and W/2 + 20), narrower
// than 15, whose trimmed text is one or two ASCII digits with an optional trailing "O" (a zero
// read as a letter), and with no other item standing right beside them on their line.
void mark_page_numbers(std::vector<types::ProjectedTextItem>& items, float page_width);

// Splits the lines into blocks at runs of blank lines: two consecutive blank lines close the open
// block (which keeps those two blank lines), further blank lines belong to no block. With no
// block at all, the one block covers every line.
std::vector<Block> split_into_blocks(const std::vector<Line>& lines);

// Widths derived from the page width W (which may be 0).
struct PageWidthMetrics {
  float half_width = 0;            // 0.5 W, the page's middle
  float quarter_width = 0;         // 0.25 W
  std::int32_t key_threshold = 0;  // round(0.4 W x 4) in anchor-key units, saturating, NaN 0
  float tenth_width = 0;           // 0.1 W

  bool operator==(const PageWidthMetrics&) const = default;
};

PageWidthMetrics page_width_metrics(float page_width);

// The page-level trace lines (each ending in a line feed): the medians, the numbers of blocks and
// lines, then one line per block.
std::string page_trace_text(const PageMedians& medians, const std::vector<Block>& blocks, std::size_t line_count);

// Writes page_trace_text to standard error when QUORREL_DEBUG is set (read at every call).
void trace_page(const PageMedians& medians, const std::vector<Block>& blocks, std::size_t line_count);

}  // namespace quorrel::projection
