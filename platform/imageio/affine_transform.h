// A 2-D affine transform in the Core Graphics form: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
#pragma once

#include <cmath>
#include <optional>

#include "base/geometry/geometry.h"

namespace zyvocr::platform::imageio {

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Counter-clockwise by `radians` in a y-up system.
  static AffineTransform rotation(double radians) {
    const double cs = std::cos(radians);
    const double sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
  }

  // The transform that applies `first`, then this one.
  AffineTransform after(const AffineTransform& first) const {
    return {a * first.a + c * first.b,   b * first.a + d * first.b,   a * first.c + c * first.d,
            b * first.c + d * first.d,   a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
  }

  base::Point apply(base::Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

  // The smallest rectangle holding the four mapped corners of `r` (standardised).
  base::Rect applyToRect(const base::Rect& r) const {
    const base::Point corners[] = {apply(base::Point{r.minX(), r.minY()}), apply(base::Point{r.maxX(), r.minY()}),
                                   apply(base::Point{r.minX(), r.maxY()}), apply(base::Point{r.maxX(), r.maxY()})};
    double left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
    for (const base::Point& p : corners) {
      left = std::fmin(left, p.x);
      right = std::fmax(right, p.x);
      bottom = std::fmin(bottom, p.y);
      top = std::fmax(top, p.y);
    }
    return {left, bottom, right - left, top - bottom};
  }

  std::optional<AffineTransform> inverted() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    return AffineTransform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
};

}  // namespace zyvocr::platform::imageio
