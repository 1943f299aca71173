/*
 * Detects text that runs sideways, turns raster pixels, and maps recognised words back.
 * unturn_words reverses turned_clockwise, so both need the same degrees and the width and height
 * of the raster before turning. Pixels move by index while word corners move as edge coordinates,
 * which is why only the pixel formulas subtract 1.
 */
#include "quorrel/ocr/tesseract/sideways.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/unicode/convert.h"

namespace quorrel::ocr::tesseract {

namespace {

constexpr std::size_t kMinWordCharacters = 3;
constexpr std::size_t kMinWords = 3;

using Point = std::array<float, 2>;

// A point of the turned raster back on the raster as sent.
Point unturned(Point p, int degrees, float width, float height) {
  // On a 200 x 100 raster turned by 90, pixel (10, 20) lands at (79, 10); the corners (79, 10) and
  // (80, 11) of that pixel come back as (10, 21) and (11, 20).
  switch (degrees) {
    case 90:
      return {p[1], height - p[0]};
    case 180:
      return {width - p[0], height - p[1]};
    case 270:
      return {width - p[1], p[0]};
    default:
      return p;
  }
}

}  // namespace

bool reads_sideways(const std::vector<OcrResult>& words) {
  std::size_t counted = 0;
  std::size_t standing = 0;
  for (const OcrResult& word : words) {
    if (zyvocr::base::unicode::toCodePoints(word.text).size() < kMinWordCharacters) continue;
    ++counted;
    if (word.bbox[3] - word.bbox[1] > word.bbox[2] - word.bbox[0]) ++standing;
  }
  // A strict majority is needed: 2 standing words of 4 are not enough, 3 of 5 are.
  return counted >= kMinWords && standing * 2 > counted;
}

std::vector<std::uint8_t> turned_clockwise(std::span<const std::uint8_t> pixels, int width, int height,
                                           int bytes_per_pixel, int degrees) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const auto bpp = static_cast<std::size_t>(bytes_per_pixel);
  std::vector<std::uint8_t> out(w * h * bpp);
  const bool quarter = degrees == 90 || degrees == 270;
  // Rows of the output are this many pixels long, so a quarter turn must step by the old height.
  const std::size_t outWidth = quarter ? h : w;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::size_t tx = x;
      std::size_t ty = y;
      if (degrees == 90) {
        tx = h - 1 - y;
        ty = x;
      } else if (degrees == 180) {
        tx = w - 1 - x;
        ty = h - 1 - y;
      } else if (degrees == 270) {
        tx = y;
        ty = w - 1 - x;
      }
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>((y * w + x) * bpp), bpp,
                  out.begin() + static_cast<std::ptrdiff_t>((ty * outWidth + tx) * bpp));
    }
  }
  return out;
}

void unturn_words(std::vector<OcrResult>& words, int degrees, int width, int height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  for (OcrResult& word : words) {
    const auto [x0, y0, x1, y1] = word.bbox;
    std::array<Point, 4> corners{Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}};
    for (Point& corner : corners) corner = unturned(corner, degrees, w, h);
    word.polygon = corners;
    // The turn can move any corner to the top left, so the bounds are gathered afresh. With height
    // 100 and 90 degrees, [60, 10, 80, 40] becomes [10, 20, 40, 40], and its first corner is (10,
    // 40).
    word.bbox = {corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
    for (const Point& c : corners) {
      word.bbox = {std::min(word.bbox[0], c[0]), std::min(word.bbox[1], c[1]), std::max(word.bbox[2], c[0]),
                   std::max(word.bbox[3], c[1])};
    }
  }
}

}  // namespace quorrel::ocr::tesseract
