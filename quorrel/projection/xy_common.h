// What the X-Y cut and the column cut share: the cut candidate, item edges and weights, and the
// sorting and row grouping of item indices. Coordinates are page units, x to the right, y
// downward, in 32-bit floats.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorrel/types/projected_text_item.h"

namespace quorrel::projection {

// A place to cut a node of the reading-order tree.
struct CutCandidate {
  float position = 0;  // a y for axis 0, an x for axis 1
  float score = 0;     // larger is better; a column cut scores kColumnCutScore, a banner +infinity
  std::uint8_t axis = 0;  // 0 horizontal, 1 vertical

  bool operator==(const CutCandidate&) const = default;
};

inline constexpr float kColumnCutScore = 1e9f;

using Items = std::vector<types::ProjectedTextItem>;

// Edges of an item whose negative (or NaN) extent counts as 0.
inline float clamped_right(const types::TextItem& item) { return item.x + std::fmax(item.width, 0.0f); }
inline float clamped_bottom(const types::TextItem& item) { return item.y + std::fmax(item.height, 0.0f); }

// The number of characters of the item's text, at least 1.
std::size_t item_weight(const types::TextItem& item);

// The largest y difference within one row: max(0.5 x median height, 2).
inline float row_tolerance(float median_height) { return std::fmax(0.5f * median_height, 2.0f); }

// The indices in a stable ascending order of item y, ties by x, in the total order of floats.
std::vector<std::size_t> sorted_by_y_then_x(const Items& items, std::span<const std::size_t> indices);

// Splits indices (in the order given) into rows: a row ends before the first item whose y
// differs from the y of the row's first item by more than `tolerance`.
std::vector<std::vector<std::size_t>> group_rows(const Items& items, std::span<const std::size_t> indices,
                                                 float tolerance);

}  // namespace quorrel::projection
