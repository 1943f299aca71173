// Plain geometry values in 64-bit floats: points, sizes and rectangles with an origin and a size.
// Nothing here normalises or clamps; callers decide what a negative size means.
#pragma once

#include <algorithm>
#include <cmath>

namespace zyvocr::base {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return std::fmin(x, x + width); }
  double maxX() const { return std::fmax(x, x + width); }
  double minY() const { return std::fmin(y, y + height); }
  double maxY() const { return std::fmax(y, y + height); }
  double midX() const { return (minX() + maxX()) / 2; }
  double midY() const { return (minY() + maxY()) / 2; }
  Size size() const { return {width, height}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace zyvocr::base
