// Turning a page whose text runs sideways or upside down so that it reads upright.
#pragma once

#include "quorrel/types/page.h"

namespace quorrel::ocr_merge {

// When at least 20 characters of the page's items are counted and at least 70 % of them lie in
// items turned by one quarter-turn other than 0, turns every item (and each of its word boxes) so
// that those read upright, sets every item's rotation to 0 and, for a quarter or three-quarter
// turn, swaps the page's width and height. Returns the turn applied (90, 180 or 270), else 0.
int turn_page_upright(types::Page& page);

}  // namespace quorrel::ocr_merge
