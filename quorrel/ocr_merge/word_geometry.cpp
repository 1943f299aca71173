/*
 * Turns a recognised word's raster coordinates into a page box, a quarter-turn rotation and a font
 * size. Coordinates are checked first, then scaled, then rotated about the page centre to undo
 * skew, and the result is checked again because finite inputs can still overflow. A polygon takes
 * precedence over the plain box and is the only source of a rotation other than 0. The font size
 * comes last since it depends on both box and rotation.
 */
#include "quorrel/ocr_merge/word_geometry.h"

#include <algorithm>
#include <cmath>

#include "base/numeric/numeric.h"

namespace quorrel::ocr_merge {
namespace {

namespace numeric = zyvocr::base::numeric;

constexpr float kMinRotatedEdge = 1;
constexpr float kMinEdgeRatio = 1.3f;

float length(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// The quarter turn a word's polygon shows, from its top edge p0→p1 and right edge p1→p2 in raster
// pixels: the longer edge's direction, when it is clearly the longer one.
float quarter_turn(const std::array<std::array<float, 2>, 4>& p) {
  const float topX = p[1][0] - p[0][0];
  const float topY = p[1][1] - p[0][1];
  const float rightX = p[2][0] - p[1][0];
  const float rightY = p[2][1] - p[1][1];
  const float top = length(topX, topY);
  const float right = length(rightX, rightY);
  const bool topLonger = top >= right;
  const float longer = topLonger ? top : right;
  const float shorter = topLonger ? right : top;
  // Edges of 12 and 10 pixels give no turn, since 12 is below 1.3 * 10. The negated comparisons
  // also send NaN lengths to 0.
  if (!(longer >= kMinRotatedEdge) || !(longer >= kMinEdgeRatio * shorter)) return 0;
  const float angle = topLonger ? std::atan2(topY, topX) : std::atan2(rightY, rightX);
  // Raster y grows downwards, so the angle is negated: an edge running straight down gives 90 from
  // atan2 and ends as 270.
  const float degrees = numeric::euclideanRemainder(-(angle * kDegreesPerRadian), 360.0f);
  // The second remainder is needed because 350 rounds to 360, which must become 0.
  return numeric::euclideanRemainder(std::round(degrees / 90) * 90, 360.0f);
}

bool finite_box(const types::Rect& box) {
  return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) && std::isfinite(box.height);
}

}  // namespace

// Both offsets are taken before x is overwritten, because the new y needs the old x.
void rotate_about(float& x, float& y, float cx, float cy, float radians) {
  const float cosine = std::cos(radians);
  const float sine = std::sin(radians);
  const float dx = x - cx;
  const float dy = y - cy;
  x = cx + dx * cosine - dy * sine;
  y = cy + dx * sine + dy * cosine;
}

bool has_usable_coordinates(const ocr::OcrResult& word) {
  if (word.polygon) {
    return std::all_of(word.polygon->begin(), word.polygon->end(),
                       [](const auto& point) { return std::isfinite(point[0]) && std::isfinite(point[1]); });
  }
  const auto& b = word.bbox;
  return std::all_of(b.begin(), b.end(), [](float v) { return std::isfinite(v); }) && b[2] >= b[0] && b[3] >= b[1];
}

std::optional<WordGeometry> word_geometry(const ocr::OcrResult& word, float scale, std::optional<float> skew,
                                          float pageWidth, float pageHeight) {
  if (!has_usable_coordinates(word)) return std::nullopt;
  const float cx = pageWidth / 2;
  const float cy = pageHeight / 2;
  const float radians = skew ? -*skew * kRadiansPerDegree : 0;
  WordGeometry geometry;
  if (word.polygon) {
    const auto& p = *word.polygon;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      float x = p[i][0] * scale;
      float y = p[i][1] * scale;
      if (skew) rotate_about(x, y, cx, cy, radians);
      // The first corner seeds the extremes, so the zero initialisers never widen the box.
      minX = i == 0 ? x : std::fmin(minX, x);
      minY = i == 0 ? y : std::fmin(minY, y);
      maxX = i == 0 ? x : std::fmax(maxX, x);
      maxY = i == 0 ? y : std::fmax(maxY, y);
    }
    geometry.box = {minX, minY, maxX - minX, maxY - minY};
    // The turn is read from the unscaled, still skewed corners; rounding to quarter turns absorbs
    // a small skew.
    geometry.rotation = quarter_turn(p);
  } else {
    const auto& b = word.bbox;
    geometry.box = {b[0] * scale, b[1] * scale, (b[2] - b[0]) * scale, (b[3] - b[1]) * scale};
    if (skew) {
      // Only the centre moves; the box keeps its size.
      float centreX = geometry.box.x + geometry.box.width / 2;
      float centreY = geometry.box.y + geometry.box.height / 2;
      rotate_about(centreX, centreY, cx, cy, radians);
      geometry.box.x = centreX - geometry.box.width / 2;
      geometry.box.y = centreY - geometry.box.height / 2;
    }
  }
  if (!finite_box(geometry.box)) return std::nullopt;

  // Exact comparison works because quarter_turn returns whole multiples of 90. In a sideways word
  // the box's width is the text's height.
  if (geometry.rotation == 90 || geometry.rotation == 270) {
    geometry.fontSize = std::fmax(geometry.box.width, 1.0f);
  } else if (word.polygon) {
    const auto& p = *word.polygon;
    const float left = length(p[3][0] - p[0][0], p[3][1] - p[0][1]);
    // A tilted word's box is taller than its text: 100 by 10 tilted by 5 degrees spans about 18.7,
    // while the left edge still measures 10. A zero-length left edge falls back to the box height.
    geometry.fontSize = left > 0 ? std::fmin(geometry.box.height, left * scale) : geometry.box.height;
  } else {
    geometry.fontSize = geometry.box.height;
  }
  return geometry;
}

}  // namespace quorrel::ocr_merge
