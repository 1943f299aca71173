// Plain geometry values in 64-bit floats: points, sizes and rectangles with an origin and a size.
// Nothing here normalises or clamps; callers decide what a negative size means.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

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

// The same rectangle with a positive (or zero) width and height.
inline Rect standardized(const Rect& r) { return {r.minX(), r.minY(), r.maxX() - r.minX(), r.maxY() - r.minY()}; }

// The overlap of two rectangles (standardised first); nothing when they do not meet. Rectangles
// that only touch meet in a rectangle without width or height.
inline std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  const double left = std::fmax(a.minX(), b.minX());
  const double right = std::fmin(a.maxX(), b.maxX());
  const double bottom = std::fmax(a.minY(), b.minY());
  const double top = std::fmin(a.maxY(), b.maxY());
  if (!(left <= right) || !(bottom <= top)) return std::nullopt;
  return Rect{left, bottom, right - left, top - bottom};
}

// The smallest rectangle holding both (standardised).
inline Rect unionRect(const Rect& a, const Rect& b) {
  const double left = std::fmin(a.minX(), b.minX());
  const double bottom = std::fmin(a.minY(), b.minY());
  return {left, bottom, std::fmax(a.maxX(), b.maxX()) - left, std::fmax(a.maxY(), b.maxY()) - bottom};
}

}  // namespace zyvocr::base
