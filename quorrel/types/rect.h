// A box in the page's viewport space: top-left corner (x, y downward) and size, 32-bit floats.
#pragma once

namespace quorrel::types {

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  bool operator==(const Rect&) const = default;
};

// Where a box's far edge (right or bottom) lies: origin plus extent, a negative or NaN extent
// counting as 0.
inline float far_edge(float origin, float extent) { return origin + (extent > 0 ? extent : 0); }

}  // namespace quorrel::types
