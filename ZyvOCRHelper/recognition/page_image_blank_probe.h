// Whether a rendered page is an empty sheet: every pixel exactly the same opaque colour, and that
// colour nearly white or nearly black. Images in a layout it cannot read are never blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zyvocr {

namespace platform::imageio {
class Bitmap;
}

// The layout facts of a bitmap, as a graphics library describes an image.
struct BlankProbeImage {
  enum class ColorModel { none, rgb, gray, other };
  enum class ByteOrder { standard, little16, big16, little32, big32 };
  enum class AlphaInfo { none, premultipliedLast, premultipliedFirst, last, first, noneSkipLast, noneSkipFirst, only };

  std::int64_t width = 0;
  std::int64_t height = 0;
  int bitsPerComponent = 8;
  int bitsPerPixel = 32;
  ColorModel colorModel = ColorModel::rgb;
  bool hasDecodeArray = false;
  std::size_t bytesPerRow = 0;
  std::span<const std::uint8_t> data;  // rows from the top; empty when the data cannot be had
  ByteOrder byteOrder = ByteOrder::standard;
  AlphaInfo alphaInfo = AlphaInfo::premultipliedLast;
};

struct ZyvOCRPageImageBlankProbe {
  // Never fails: false for every image it cannot examine. Stops at the first differing pixel.
  static bool isUniformPaper(const BlankProbeImage& image);
  // Our page bitmaps: RGBA, premultiplied alpha last, in byte order.
  static bool isUniformPaper(const platform::imageio::Bitmap& bitmap);
};

}  // namespace zyvocr
