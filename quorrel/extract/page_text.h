// What a page's driver does to the text items once the text pass has made them: web-link targets
// laid onto the runs they cover, runs crossed out by a thin horizontal rule, and the text of form
// widgets that flattening lost, restored from the items read before.
#pragma once

#include <vector>

#include "pdfium/annotations.h"
#include "quorrel/extract/link_targets.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// Appends to `items` (the flattened page's) copies of the earlier items, in order, whose trimmed
// text is not empty and not among the trimmed texts of `items`, and whose centre lies inside one
// of the widget text rectangles (edges included).
void restore_flattened_over_text(std::vector<types::TextItem>& items, std::vector<types::TextItem> earlier,
                                 const std::vector<pdfium::ViewportRect>& widgetRects);

// Marks `strikethrough` on each non-math item with a size and some text that a thin horizontal
// rule (a stroked segment or a filled box at most 2 high) crosses between 20 % and 65 % of its
// height from its top, over at least 60 % of its width.
void mark_strikethrough(std::vector<types::TextItem>& items, const std::vector<types::GraphicPrimitive>& graphics);

}  // namespace quorrel::extract
