// Projected lines: a page's text in reading order. The X-Y cut orders the page into regions; the
// items of every region are grouped into lines, and each line gets its text (in reading
// direction), box, font size and name, bold, italic and monospace flags, direction, dominant
// anchor and indent inside its region. Table detection and Markdown layout read these lines, and
// call the item style tests here on single items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorrel/types/projected_line.h"
#include "quorrel/types/projected_text_item.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/region.h"
#include "quorrel/types/text_item.h"

namespace quorrel::projection {

struct ProjectedLines {
  std::vector<types::ProjectedLine> lines;  // in reading order
  types::Region root;                       // its leaves hold indices into the items given
};

// The lines of a page `page_width` x `page_height` from its projected items (as grid projection
// returns them). `rects` are the page's figure rectangles followed by its table rectangles: no
// region cut runs through them, and lines mostly inside them are figure text. Items with empty
// text take no part.
ProjectedLines build_projected_lines(const std::vector<types::ProjectedTextItem>& items, float page_width,
                                     float page_height, std::span<const types::Rect> rects);

// One line of the items `indices`, held by the leaf at `region_path`. `rects` are the rectangles
// small enough to hold figure text; `native_text` says whether the page has text that is not OCR.
types::ProjectedLine build_one_line(const std::vector<types::ProjectedTextItem>& items,
                                    std::span<const std::size_t> indices, std::vector<std::uint16_t> region_path,
                                    std::span<const types::Rect> rects, bool native_text);

// Bold: the item's font is (font_style).
bool is_bold_item(const types::TextItem& item);
// Monospaced: the item's font is (font_style), unless the item's text is part of the address of
// the link it carries (a URL set in typewriter type).
bool is_mono_item(const types::TextItem& item);

}  // namespace quorrel::projection
