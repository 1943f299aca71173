// The projection of one extracted page into its page result: grid text, projected items, lines in
// reading order with their reading-order tree, and the rectangles of drawn figures. Figures and
// ruled tables are never cut by the reading order, and text inside them is marked.
#pragma once

#include "quorrel/types/page.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::projection {

// Consumes the page; never fails. The page's graphics, label and other extraction results are
// moved into the result.
types::ParsedPage project_page(types::Page page);

}  // namespace quorrel::projection
