/*
 * Refuses image layouts it cannot index byte by byte, then compares the pixels with the top-left
 * one until one differs. channelLayout turns byte order and alpha placement into offsets inside a
 * 4-byte pixel, which the scan then uses as they are. The Bitmap overload fills in size, stride
 * and data and leaves the rest to the BlankProbeImage defaults, so changing those defaults changes
 * how page bitmaps are read.
 */
#include "ZyvOCRHelper/recognition/page_image_blank_probe.h"

#include <array>
#include <optional>

#include "platform/imageio/bitmap.h"

namespace zyvocr {

namespace {

struct ChannelLayout {
  std::array<std::size_t, 3> colour;
  std::optional<std::size_t> alpha;  // examined only when the layout has real alpha
};

std::optional<ChannelLayout> channelLayout(BlankProbeImage::AlphaInfo alpha, BlankProbeImage::ByteOrder order) {
  using Alpha = BlankProbeImage::AlphaInfo;
  using Order = BlankProbeImage::ByteOrder;
  bool little = false;
  switch (order) {
    case Order::standard:
    case Order::big32:
      break;
    case Order::little32:
      little = true;
      break;
    default:
      return std::nullopt;  // 16-bit orders
  }
  switch (alpha) {
    case Alpha::premultipliedLast:
    case Alpha::last:
      // Little-endian 32-bit storage reverses the four bytes: R G B A at 0 1 2 3 becomes A B G R,
      // so red sits at 3 and alpha at 0.
      return little ? ChannelLayout{{3, 2, 1}, 0} : ChannelLayout{{0, 1, 2}, 3};
    case Alpha::premultipliedFirst:
    case Alpha::first:
      return little ? ChannelLayout{{2, 1, 0}, 3} : ChannelLayout{{1, 2, 3}, 0};
    case Alpha::noneSkipLast:
      return little ? ChannelLayout{{3, 2, 1}, std::nullopt} : ChannelLayout{{0, 1, 2}, std::nullopt};
    case Alpha::noneSkipFirst:
      return little ? ChannelLayout{{2, 1, 0}, std::nullopt} : ChannelLayout{{1, 2, 3}, std::nullopt};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool ZyvOCRPageImageBlankProbe::isUniformPaper(const BlankProbeImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  if (image.bitsPerComponent != 8 || image.bitsPerPixel != 32) return false;
  if (image.colorModel != BlankProbeImage::ColorModel::rgb) return false;
  if (image.hasDecodeArray) return false;
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  if (width > image.bytesPerRow / 4) return false;
  // Both size checks divide instead of multiplying, so huge dimensions cannot overflow: a width of
  // 100 needs a stride of at least 400. The height is above 0 by now.
  if (image.data.data() == nullptr || image.bytesPerRow > image.data.size() / height) return false;
  const auto layout = channelLayout(image.alphaInfo, image.byteOrder);
  if (!layout) return false;

  const std::uint8_t* first = image.data.data();
  const std::array<std::uint8_t, 3> reference{first[layout->colour[0]], first[layout->colour[1]],
                                              first[layout->colour[2]]};
  const unsigned sum = unsigned{reference[0]} + reference[1] + reference[2];
  // The sum runs from 0 to 765, and 21 or less or 744 or more passes: 248 + 248 + 248 = 744 is
  // kept, 247 + 248 + 248 = 743 is not.
  if (sum >= 22 && sum <= 743) return false;  // neither nearly black nor nearly white

  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.data.data() + y * image.bytesPerRow;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* pixel = row + 4 * x;
      // The reference was taken without looking at its alpha, so the scan includes the first pixel
      // again.
      if (layout->alpha && pixel[*layout->alpha] != 255) return false;
      for (std::size_t c = 0; c < 3; ++c) {
        if (pixel[layout->colour[c]] != reference[c]) return false;
      }
    }
  }
  return true;
}

bool ZyvOCRPageImageBlankProbe::isUniformPaper(const platform::imageio::Bitmap& bitmap) {
  BlankProbeImage image;
  image.width = bitmap.width();
  image.height = bitmap.height();
  image.bytesPerRow = bitmap.bytesPerRow();
  image.data = bitmap.bytes();
  return isUniformPaper(image);
}

}  // namespace zyvocr
