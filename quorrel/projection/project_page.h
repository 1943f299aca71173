// The projection of one extracted page into its page result: grid text, projected items, lines in
// reading order with their reading-order tree, and the rectangles of drawn figures. Figures and
// ruled tables are never cut by the reading order, and text inside them is marked.
#pragma once

#include "quorrel/types/page.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::projection {

// Consumes the page; never fails. The page's graphics, label and other extraction results are
// moved into the result. Without `reading_order` only the grid text and the projected items are
// made: no figure rectangles, lines or reading-order tree (for a caller that reads none of them).
types::ParsedPage project_page(types::Page page, bool reading_order = true);

}  // namespace quorrel::projection
