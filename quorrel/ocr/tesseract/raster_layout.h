// How a raster is handed to Tesseract: its size as Tesseract's signed integers, bytes per pixel and
// per line, and the resolution it was rendered at.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorrel::ocr::tesseract {

struct RasterLayout {
  int width = 0;
  int height = 0;
  int bytes_per_pixel = 0;
  int bytes_per_line = 0;
  friend bool operator==(const RasterLayout&, const RasterLayout&) = default;
};

// The layout of a raster of `length` bytes holding `height` rows of `width` pixels, without row
// padding: 1 byte per pixel when shorter than width × height, otherwise length ÷ (width × height)
// rounded down, at most 4. Throws quorrel::error::QuorrelError for a size Tesseract cannot take
// (zero, or beyond its signed 32-bit range), 2 bytes per pixel (a format Tesseract cannot read)
// and a raster shorter than its rows.
RasterLayout raster_layout(std::size_t length, std::uint32_t width, std::uint32_t height);

// The rendering resolution as Tesseract takes it: rounded to the nearest integer (halves away
// from zero); NaN gives 0 and values beyond the signed 32-bit range its nearest limit.
int source_resolution(float dpi);

}  // namespace quorrel::ocr::tesseract
