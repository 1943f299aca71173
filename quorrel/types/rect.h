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

}  // namespace quorrel::types
