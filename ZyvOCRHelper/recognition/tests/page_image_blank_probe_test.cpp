/*
 * Checks the probe that recognises a page of one flat, nearly white or nearly black colour. The
 * probe reads raw 32-bit pixels, so a fixture builds the same small picture in each readable
 * channel and byte order, and the tests then change one pixel or one layout property and expect
 * the answer to follow. False stands both for a page with content and for a layout the probe does
 * not read, so a caller cannot tell the two apart. The last test runs the probe on a real page
 * bitmap.
 */
#include "ZyvOCRHelper/recognition/page_image_blank_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/imageio/bitmap.h"

namespace zyvocr {
namespace {

using Alpha = BlankProbeImage::AlphaInfo;
using Order = BlankProbeImage::ByteOrder;

// A 3 × 2 image in the given layout whose every pixel has colour bytes (r, g, b) and alpha `a`,
// with `padding` unread bytes at the end of each row.
struct Fixture {
  // image.data is a view of this buffer, so the two belong together: a copied Fixture would still
  // point at the original's bytes. The tests therefore build each one in place.
  std::vector<std::uint8_t> bytes;
  BlankProbeImage image;

  Fixture(Alpha alpha, Order order, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255,
          std::size_t padding = 0) {
    image.width = 3;
    image.height = 2;
    image.alphaInfo = alpha;
    image.byteOrder = order;
    // With a padding of 5 the stride is 17, so the second row starts at byte 17 and a reader that
    // assumes 12 would land in the padding.
    image.bytesPerRow = 3 * 4 + padding;
    bytes.assign(image.bytesPerRow * 2, 0x55);  // padding holds a colour that would fail
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) setPixel(x, y, r, g, b, a);
    }
    // Taken once the buffer has its final size. Later setPixel calls write into the same storage,
    // so the view sees them, but resizing the vector could leave it dangling.
    image.data = bytes;
  }

  void setPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const bool little = image.byteOrder == Order::little32;
    const bool alphaFirst = image.alphaInfo == Alpha::first || image.alphaInfo == Alpha::premultipliedFirst ||
                            image.alphaInfo == Alpha::noneSkipFirst;
    // The pixel as a big-endian word, then stored in the byte order.
    std::uint8_t word[4];
    if (alphaFirst) {
      word[0] = a, word[1] = r, word[2] = g, word[3] = b;
    } else {
      word[0] = r, word[1] = g, word[2] = b, word[3] = a;
    }
    std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * image.bytesPerRow + static_cast<std::size_t>(x) * 4;
    // An alpha-first word a, r, g, b lies in memory as b, g, r, a under little32, and unchanged
    // under the other two orders.
    for (int i = 0; i < 4; ++i) p[i] = little ? word[3 - i] : word[i];
  }
};

TEST(BlankProbe, UniformNearlyWhiteOrBlackPagesInEveryReadableLayout) {
  const Alpha alphas[] = {Alpha::premultipliedLast, Alpha::premultipliedFirst, Alpha::last,
                          Alpha::first,             Alpha::noneSkipLast,       Alpha::noneSkipFirst};
  const Order orders[] = {Order::standard, Order::big32, Order::little32};
  for (const Alpha alpha : alphas) {
    for (const Order order : orders) {
      SCOPED_TRACE(testing::Message() << "alpha " << static_cast<int>(alpha) << " order " << static_cast<int>(order));
      // The two skip layouts have a fourth byte that carries no alpha, so its value must not
      // affect the answer.
      const bool hasAlpha = alpha != Alpha::noneSkipLast && alpha != Alpha::noneSkipFirst;
      EXPECT_TRUE(ZyvOCRPageImageBlankProbe::isUniformPaper(Fixture(alpha, order, 255, 255, 255).image));
      EXPECT_TRUE(ZyvOCRPageImageBlankProbe::isUniformPaper(Fixture(alpha, order, 0, 0, 0).image));
      // Padding after each row is never read.
      EXPECT_TRUE(ZyvOCRPageImageBlankProbe::isUniformPaper(Fixture(alpha, order, 250, 250, 250, 255, 5).image));

      // One pixel one step darker in one channel.
      Fixture darker(alpha, order, 255, 255, 255);
      // This is the last pixel, so the scan has to reach the end of the last row. Its sum of 764
      // would pass the brightness bounds, which leaves the difference from the first pixel as the
      // only reason to fail.
      darker.setPixel(2, 1, 255, 254, 255, 255);
      EXPECT_FALSE(ZyvOCRPageImageBlankProbe::isUniformPaper(darker.image));

      // Alpha 254 fails only where alpha is examined.
      Fixture translucent(alpha, order, 255, 255, 255);
      translucent.setPixel(1, 1, 255, 255, 255, 254);
      EXPECT_EQ(ZyvOCRPageImageBlankProbe::isUniformPaper(translucent.image), !hasAlpha);
    }
  }
}

TEST(BlankProbe, BrightnessBoundsOfTheFirstPixel) {
  struct Case {
    std::uint8_t r, g, b;
    bool blank;
  };
  // A sum of r + g + b up to 21 or from 744 passes; the bounds mirror each other, as 765 - 744 =
  // 21. The middle grey is just as uniform and fails on brightness alone.
  const Case cases[] = {
      {7, 7, 7, true},        // sum 21
      {7, 7, 8, false},       // 22
      {248, 248, 247, false}, // 743
      {248, 248, 248, true},  // 744
      {128, 128, 128, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(unsigned{c.r} + c.g + c.b);
    EXPECT_EQ(ZyvOCRPageImageBlankProbe::isUniformPaper(
                  Fixture(Alpha::premultipliedLast, Order::standard, c.r, c.g, c.b).image),
              c.blank);
  }
}

TEST(BlankProbe, RefusesLayoutsItCannotReadWithoutReadingPixels) {
  const auto white = [] { return Fixture(Alpha::premultipliedLast, Order::standard, 255, 255, 255); };
  // Each change breaks one property of an image that would otherwise pass, so false can be traced
  // to that property. A row needs 3 x 4 = 12 bytes, which makes 11 too short, and two rows need
  // 24, of which the shortened data has 23.
  std::vector<std::pair<const char*, std::function<void(BlankProbeImage&)>>> changes{
      {"16 bits per component", [](BlankProbeImage& i) { i.bitsPerComponent = 16; }},
      {"24 bits per pixel", [](BlankProbeImage& i) { i.bitsPerPixel = 24; }},
      {"grey", [](BlankProbeImage& i) { i.colorModel = BlankProbeImage::ColorModel::gray; }},
      {"no colour space", [](BlankProbeImage& i) { i.colorModel = BlankProbeImage::ColorModel::none; }},
      {"decode array", [](BlankProbeImage& i) { i.hasDecodeArray = true; }},
      {"16-bit order", [](BlankProbeImage& i) { i.byteOrder = Order::little16; }},
      {"alpha none", [](BlankProbeImage& i) { i.alphaInfo = Alpha::none; }},
      {"alpha only", [](BlankProbeImage& i) { i.alphaInfo = Alpha::only; }},
      {"rows too short", [](BlankProbeImage& i) { i.bytesPerRow = 11; }},
      {"data too short", [](BlankProbeImage& i) { i.data = i.data.first(i.data.size() - 1); }},
      {"no data", [](BlankProbeImage& i) { i.data = {}; }},
      {"no width", [](BlankProbeImage& i) { i.width = 0; }},
      {"negative height", [](BlankProbeImage& i) { i.height = -1; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // A new fixture per row keeps the changes from adding up.
    Fixture fixture = white();
    change(fixture.image);
    EXPECT_FALSE(ZyvOCRPageImageBlankProbe::isUniformPaper(fixture.image));
  }
}

TEST(BlankProbe, ReadsOurPageBitmaps) {
  auto bitmap = platform::imageio::Bitmap::create(4, 3);
  ASSERT_TRUE(bitmap);
  // A new bitmap is transparent: not paper.
  EXPECT_FALSE(ZyvOCRPageImageBlankProbe::isUniformPaper(*bitmap));
  // This sets alpha as well as colour, so the bitmap becomes opaque white.
  for (auto& byte : bitmap->bytes()) byte = 255;
  EXPECT_TRUE(ZyvOCRPageImageBlankProbe::isUniformPaper(*bitmap));
  // One zeroed channel in the last column of the first row is enough to break uniformity.
  bitmap->pixel(3, 0)[0] = 0;
  EXPECT_FALSE(ZyvOCRPageImageBlankProbe::isUniformPaper(*bitmap));
}

}  // namespace
}  // namespace zyvocr
