// Removal of text drawn more than once at the same place: a run repeated to fake bold or by
// overprinting, and fragments covered by a larger copy. Runs once per page, after its text items
// are made.
#pragma once

#include <vector>

#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// Drops every upright item (rotation within 2 degrees of a multiple of 90) that a later upright
// item repeats: their boxes overlap by more than half of the smaller one's area, and either the
// texts are equal byte for byte or the larger area is at most 5 times the smaller. The earlier
// item of such a pair goes; the others keep their order. Rotated items and items without area
// are never dropped. With `trace`, each decision is written to standard error.
void dedup_overlapping_items(std::vector<types::TextItem>& items, bool trace);

}  // namespace quorrel::extract
