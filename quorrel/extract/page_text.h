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
// height from its top, over at least 60 % of its width. When the rule crosses only some words of
// an item that has word boxes, the item is cut at the rule's word breaks and the struck words
// are marked.
void mark_strikethrough(std::vector<types::TextItem>& items, const std::vector<types::GraphicPrimitive>& graphics);

// Writes "_" for the space between two words of an item with word boxes where a short thin rule
// lies in the gap between them near the baseline: TeX's OT1 fonts have no underscore glyph and LaTeX draws `\_`
// as a rule, which the text layer shows as a word break ("code words" for code_words).
void restore_rule_underscores(std::vector<types::TextItem>& items,
                              const std::vector<types::GraphicPrimitive>& graphics);

}  // namespace quorrel::extract
