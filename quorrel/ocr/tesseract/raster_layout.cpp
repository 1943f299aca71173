/*
 * Works out bytes per pixel and per line from a raster's length alone, and rejects sizes that do
 * not fit before they are handed on. The order of the checks matters: the sign test rules out zero
 * sizes, which keeps both later divisions from dividing by zero.
 */
#include "quorrel/ocr/tesseract/raster_layout.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/numeric/numeric.h"
#include "quorrel/ocr/ocr_failure.h"

namespace quorrel::ocr::tesseract {

namespace {

namespace numeric = zyvocr::base::numeric;

std::string sizeText(std::size_t length, std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " raster of " + std::to_string(length) + " bytes";
}

}  // namespace

RasterLayout raster_layout(std::size_t length, std::uint32_t width, std::uint32_t height) {
  // A value above 2147483647 turns negative here, so one test catches it together with zero.
  const auto signedWidth = static_cast<std::int32_t>(width);
  const auto signedHeight = static_cast<std::int32_t>(height);
  if (signedWidth <= 0 || signedHeight <= 0) {
    throw ocr_failure("cannot recognise a " + sizeText(length, width, height) +
                                       ": Tesseract needs a width and height from 1 to 2147483647");
  }
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // For 100 x 50 pixels, 15000 bytes give 3 and 25000 are capped at 4; 4999 give 1 and fail below,
  // as they fill only 49 rows.
  const std::uint64_t perPixel = length < pixels ? 1 : std::min<std::uint64_t>(length / pixels, 4);
  if (perPixel == 2) {
    throw ocr_failure("cannot recognise a " + sizeText(length, width, height) +
                                       ": 2 bytes per pixel is no raster format Tesseract reads");
  }
  const std::uint64_t perLine = perPixel * width;
  if (perLine > std::uint64_t{std::numeric_limits<int>::max()} || length / perLine < height) {
    throw ocr_failure("cannot recognise a " + sizeText(length, width, height) +
                                       ": the bytes do not fill its rows");
  }
  return {signedWidth, signedHeight, static_cast<int>(perPixel), static_cast<int>(perLine)};
}

int source_resolution(float dpi) { return numeric::roundedSaturatingCast<int>(dpi); }

}  // namespace quorrel::ocr::tesseract
