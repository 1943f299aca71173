// Re-laying rotated text. The character grid holds only horizontal text, so before line formation
// items set at 90, 180 or 270 degrees are turned into horizontal reading: rotated text that stands
// apart, or is tall, becomes a horizontal band of its own below the other text; a short rotated
// label among text of another rotation collapses into a horizontal run where it stands; text at
// 180 degrees is mirrored so that it reads from the top left. Every item handled gets
// `was_rotated`.
#pragma once

#include <cstdint>
#include <vector>

#include "quorrel/types/projected_text_item.h"

namespace quorrel::projection {

// A rotation in degrees (any value) as whole degrees in [0, 360): within 2 degrees of a quarter
// turn it snaps to that quarter turn (ties go to 0, then 90, then 180), otherwise it is rounded.
// NaN and infinities give 0.
std::int32_t snapped_rotation(float rotation);

// Turns the rotated items of a page `page_width` x `page_height` into horizontal reading and
// orders all items by y. Does nothing, and keeps the order, when no item has a snapped rotation
// other than 0. Items at other angles (45 degrees, say) keep their rotation.
void relay_rotated_text(std::vector<types::ProjectedTextItem>& items, float page_width, float page_height);

}  // namespace quorrel::projection
