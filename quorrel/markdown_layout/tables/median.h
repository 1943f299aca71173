// The median of table detection: the element at index count / 2 of the values in ascending total
// order (the upper of the two middle values for an even count; nothing is averaged).
#pragma once

#include <optional>
#include <span>

namespace quorrel::markdown_layout::tables {

// Nothing for no values. Sorts a copy, so the caller's list keeps its order; -0 sorts before +0
// and a positive NaN after every number.
std::optional<float> upper_median(std::span<const float> values);

}  // namespace quorrel::markdown_layout::tables
