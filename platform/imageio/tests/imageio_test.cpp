#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/imageio/imageio.h"
#include "platform/imageio/testing/image_fixture.h"
#include "platform/imageio/vips_support.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::imageio {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(ImageTypes, OnlyRasterContentIsAnImage) {
  const std::string png = testing::pngBytes(testing::markBitmap(8, 8));
  struct Case {
    const char* name;
    std::string head;
    std::optional<ImageType> type;
  };
  const Case cases[] = {
      {"png", png, ImageType::png},
      {"jpeg", *encodeJpeg(testing::markBitmap(8, 8), 0.9, std::nullopt), ImageType::jpeg},
      {"gif", "GIF89a\x01\x00\x01\x00", ImageType::gif},
      {"tiff", std::string("II*\0\x08\0\0\0", 8), ImageType::tiff},
      {"webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), ImageType::webp},
      {"heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), ImageType::heic},
      {"pdf", "%PDF-1.4\n1 0 obj\n", std::nullopt},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", std::nullopt},
      {"text", "hello", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sniffImageType(bytesOf(c.head)), c.type);
    EXPECT_EQ(sniffImageType(std::string_view(c.head)), c.type);
  }
  // Renamed documents stay documents: nothing is decoded.
  const auto pdf = ImageSource::fromBytes("%PDF-1.4\n%%EOF\n");
  EXPECT_FALSE(pdf.typeIdentifier());
  EXPECT_FALSE(pdf.createThumbnail(100));
}

TEST(ImageSources, DensityComesFromTheFileHeader) {
  const Bitmap b = testing::markBitmap(30, 20);
  const auto png = ImageSource::fromBytes(testing::pngBytes(b, Density{144, 300}));
  ASSERT_TRUE(png.properties());
  EXPECT_EQ(png.properties()->pixelWidth, 30);
  EXPECT_NEAR(*png.properties()->dpiWidth, 144, 0.01);
  EXPECT_NEAR(*png.properties()->dpiHeight, 300, 0.01);
  EXPECT_FALSE(ImageSource::fromBytes(testing::pngBytes(b)).properties()->dpiWidth);

  const auto jpeg = ImageSource::fromBytes(*encodeJpeg(b, 0.8, Density{300, 300}));
  ASSERT_TRUE(jpeg.properties());
  EXPECT_EQ(jpeg.properties()->pixelHeight, 20);
  EXPECT_EQ(*jpeg.properties()->dpiWidth, 300);
  const auto rotatedJpeg = ImageSource::fromBytes(testing::withExifOrientation(*encodeJpeg(b, 0.8, std::nullopt), 6));
  EXPECT_EQ(rotatedJpeg.properties()->orientation, 6);
}

TEST(ImageSources, DamagedOrOversizedDataIsNotDecoded) {
  const std::string png = testing::pngBytes(testing::markBitmap(200, 200));
  EXPECT_TRUE(ImageSource::fromBytes(png).createThumbnail(200));
  EXPECT_FALSE(ImageSource::fromBytes(png.substr(0, png.size() / 2)).createThumbnail(200));
  // A header claiming 100000 × 100000 pixels is refused before decoding.
  std::string huge = png;
  const char side[4] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
  huge.replace(16, 4, side, 4);
  huge.replace(20, 4, side, 4);
  EXPECT_FALSE(ImageSource::fromBytes(huge).createThumbnail(100));
}

// The mark picture saved by libvips in another format (".gif", ".jp2", ...); nothing when this
// libvips cannot write it.
std::optional<std::string> savedAs(const Bitmap& b, const char* suffix) {
  if (detail::vips() == nullptr) return std::nullopt;
  VipsImage* rgba = vips_image_new_from_memory_copy(b.bytes().data(), b.bytes().size(), b.width(), b.height(), 4,
                                                    VIPS_FORMAT_UCHAR);
  if (rgba == nullptr) return std::nullopt;
  VipsImage* rgb = nullptr;
  const int extracted = vips_extract_band(rgba, &rgb, 0, "n", 3, nullptr);
  g_object_unref(rgba);
  if (extracted != 0) return std::nullopt;
  void* data = nullptr;
  std::size_t length = 0;
  const int saved = vips_image_write_to_buffer(rgb, suffix, &data, &length, nullptr);
  g_object_unref(rgb);
  if (saved != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  std::string bytes(static_cast<const char*>(data), length);
  g_free(data);
  return bytes;
}

// Every allowed type decodes whole at its own size and shrinks to a requested long edge.
TEST(ImageSources, EveryAllowedTypeDecodesAtTheRequestedSize) {
  const Bitmap mark = testing::markBitmap(120, 80);
  struct Case {
    std::string name;
    ImageType type;
    std::optional<std::string> bytes;
  };
  std::vector<Case> cases;
  for (const auto& [suffix, type] : {std::pair{".png", ImageType::png}, {".jpg", ImageType::jpeg},
                                     {".gif", ImageType::gif}, {".tif", ImageType::tiff}, {".webp", ImageType::webp},
                                     {".jp2", ImageType::jpeg2000}, {".bmp", ImageType::bmp}}) {
    cases.push_back({suffix, type, savedAs(mark, suffix)});
  }
  // Files made by another encoder: JPEG 2000 with six resolution levels (the usual default;
  // libvips writes one), which a shrinking decoder may pick a level from, and HEIC (the HEVC
  // encoder keeps memory for the whole process, which the leak checker would report).
  const std::filesystem::path data = zyvocr::testing::sourceDir() / "platform/imageio/tests/data";
  cases.push_back({"mark-six-levels.jp2", ImageType::jpeg2000, zyvocr::testing::readFile(data / "mark-six-levels.jp2")});
  cases.push_back({"mark.heic", ImageType::heic, zyvocr::testing::readFile(data / "mark.heic")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& bytes = c.bytes;
    if (!bytes) {
      std::cout << "libvips cannot write " << c.name << "; not checked\n";
      continue;
    }
    const auto source = ImageSource::fromBytes(*bytes);
    EXPECT_EQ(source.type(), c.type);
    const auto properties = source.properties();
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->pixelWidth, 120);
    EXPECT_EQ(properties->pixelHeight, 80);
    struct Size {
      std::int64_t maxPixelSize;
      int width, height;
    };
    for (const Size s : {Size{120, 120, 80}, Size{500, 120, 80}, Size{60, 60, 40}}) {
      SCOPED_TRACE(s.maxPixelSize);
      const auto decoded = source.createThumbnail(s.maxPixelSize);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->width(), s.width);
      EXPECT_EQ(decoded->height(), s.height);
      EXPECT_LT(decoded->pixel(s.width / 4, s.height * 3 / 4)[0], 64);  // inside the big block
      EXPECT_GT(decoded->pixel(s.width * 3 / 4, s.height / 2)[0], 192);  // the blank right half
    }
  }
}

// A TIFF of two pages, a black 64 × 32 one and a white 32 × 16 one, shows its first page.
TEST(ImageSources, MultiPageTiffShowsItsFirstPage) {
  const auto source = ImageSource::fromBytes(zyvocr::testing::readFile(
      zyvocr::testing::sourceDir() / "platform/imageio/tests/data/black-then-white-half-size.tif"));
  for (const std::int64_t maxPixelSize : {64, 32}) {
    SCOPED_TRACE(maxPixelSize);
    const auto decoded = source.createThumbnail(maxPixelSize);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), maxPixelSize);
    EXPECT_EQ(decoded->height(), maxPixelSize / 2);
    EXPECT_EQ(decoded->pixel(decoded->width() / 2, decoded->height() / 2)[0], 0);
  }
}

// A TIFF that states its width twice is sized from the first value, the one its decoder uses.
TEST(ImageSources, ARepeatedTiffTagCountsOnce) {
  std::string tiff("II*\0\x08\0\0\0", 8);
  const auto u16 = [&](unsigned v) { tiff += static_cast<char>(v & 0xFF); tiff += static_cast<char>(v >> 8); };
  const auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
  const auto entry = [&](unsigned tag, unsigned value) { u16(tag); u16(3); u32(1); u32(value); };
  const unsigned entries = 11;
  const unsigned pixels = 8 + 2 + entries * 12 + 4;
  u16(entries);
  entry(256, 10);  // ImageWidth
  entry(256, 20);  // ImageWidth again
  entry(257, 5);   // ImageLength
  entry(258, 8);   // BitsPerSample
  entry(259, 1);   // no compression
  entry(262, 1);   // black is zero
  entry(273, pixels);
  entry(277, 1);   // SamplesPerPixel
  entry(278, 5);   // RowsPerStrip
  entry(279, 50);  // StripByteCounts
  entry(284, 1);   // PlanarConfiguration
  u32(0);
  tiff += std::string(50, '\x80');
  const auto source = ImageSource::fromBytes(tiff);
  const auto properties = source.properties();
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->pixelWidth, 10);
  EXPECT_EQ(properties->pixelHeight, 5);
  const auto decoded = source.createThumbnail(10);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width(), properties->pixelWidth);
}

TEST(Encoders, PngRoundTripKeepsPremultipliedPixels) {
  Bitmap b = *Bitmap::create(2, 1);
  const std::uint8_t half[4] = {64, 0, 0, 128};  // red at half opacity, premultiplied
  std::copy(half, half + 4, b.pixel(0, 0));
  const auto decoded = ImageSource::fromBytes(testing::pngBytes(b)).createThumbnail(2);
  ASSERT_TRUE(decoded);
  EXPECT_NEAR(decoded->pixel(0, 0)[0], 64, 1);
  EXPECT_EQ(decoded->pixel(0, 0)[3], 128);
  EXPECT_EQ(decoded->pixel(1, 0)[3], 0);
}

// PNG files keep every pixel exactly, in the smallest layout that holds them: a palette for opaque
// pictures of at most 256 colours (packed into 1, 2 or 4 bits a pixel when they have at most 16;
// greys only then), grey for other opaque grey pictures, RGB for other opaque colour, RGBA only
// with transparency; drawn pictures (flat areas) and noisy ones (photographs) take different row
// filters, and all must come back unchanged.
TEST(Encoders, PngIsLosslessInTheSmallestLayout) {
  std::uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1103515245U + 12345U;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  // Each pixel of a 64 x 48 picture (with the marks' black squares) coloured from its value v, its
  // position and the mark underneath.
  using Shade = std::function<std::array<std::uint8_t, 3>(int x, int y, std::uint8_t mark)>;
  const auto picture = [](const Shade& shade) {
    Bitmap b = testing::markBitmap(64, 48);
    for (int y = 0; y < b.height(); ++y) {
      for (int x = 0; x < b.width(); ++x) {
        std::uint8_t* p = b.pixel(x, y);
        const auto rgb = shade(x, y, p[0]);
        std::copy(rgb.begin(), rgb.end(), p);
      }
    }
    return b;
  };
  const auto grey = [](int v) {
    const auto g = static_cast<std::uint8_t>(v);
    return std::array<std::uint8_t, 3>{g, g, g};
  };
  const auto colour = [](int v) {
    const auto c = static_cast<std::uint8_t>(v);
    return std::array<std::uint8_t, 3>{c, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c / 3)};
  };
  struct Case {
    const char* name;
    Bitmap bitmap;
    int colourType;  // as the PNG header states it
    int bitDepth;
  };
  Bitmap transparent = picture([&](int x, int, std::uint8_t mark) { return colour(mark / 2 + (x / 8) * 10); });
  transparent.pixel(3, 4)[3] = 0;
  std::fill(transparent.pixel(3, 4), transparent.pixel(3, 4) + 3, std::uint8_t{0});
  const Case cases[] = {
      {"two greys", picture([&](int, int, std::uint8_t mark) { return grey(mark); }), 3, 1},
      {"four colours", picture([&](int x, int, std::uint8_t mark) { return colour(mark / 2 + (x / 32) * 10); }), 3, 2},
      {"sixteen greys", picture([&](int x, int, std::uint8_t mark) { return grey(mark / 2 + (x / 8) * 10); }), 3, 4},
      {"200 colours", picture([&](int x, int y, std::uint8_t) { return colour((x * 4 + y) % 200); }), 3, 8},
      {"drawn greys, every level", picture([&](int x, int y, std::uint8_t) { return grey((x * 4 + y) % 256); }), 0, 8},
      {"drawn colour, many colours",
       picture([&](int x, int y, std::uint8_t) {
         return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 9};
       }),
       2, 8},
      {"noisy grey", picture([&](int, int, std::uint8_t) { return grey(noise()); }), 0, 8},
      {"noisy colour",
       picture([&](int, int, std::uint8_t) { return std::array<std::uint8_t, 3>{noise(), noise(), noise()}; }), 2, 8},
      {"transparent", std::move(transparent), 6, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = testing::pngBytes(c.bitmap, Density{144, 144});
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[24], c.bitDepth);
    EXPECT_EQ(png[25], c.colourType);
    const auto source = ImageSource::fromBytes(png);
    EXPECT_NEAR(*source.properties()->dpiWidth, 144, 0.01);
    const auto decoded = source.createThumbnail(64);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width(), 64);
    EXPECT_TRUE(std::equal(decoded->bytes().begin(), decoded->bytes().end(), c.bitmap.bytes().begin()));
  }
}

// An unturned fill (a page background, a box) covers exactly the pixels whose centres lie inside
// the rectangle, also under a scale and the y-flip of a page drawn top down; a translucent colour
// blends over what is there.
TEST(Context, AxisAlignedFillCoversThePixelsWhoseCentresAreInside) {
  struct Case {
    const char* name;
    AffineTransform ctm;
    base::Rect rect;
    double alpha;
  };
  const Case cases[] = {
      {"identity", {}, {2.3, 1.6, 9.1, 5.2}, 1},
      {"scaled", {2, 0, 0, 1.5, 0.7, -0.4}, {1.2, 0.9, 4.6, 6.1}, 1},
      {"flipped", {1, 0, 0, -1, 0, 16}, {3.4, 2.2, 7.9, 6.6}, 1},
      {"translucent", {}, {0.5, 0.5, 8.2, 8.2}, 0.5},
      {"whole", {}, {-5, -5, 100, 100}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b = *Bitmap::create(20, 16);
    std::fill(b.bytes().begin(), b.bytes().end(), std::uint8_t{200});
    Context context(b);
    context.concatenate(c.ctm);
    context.setFillColor(1, 0.5, 0, c.alpha);
    context.fill(c.rect);
    for (int y = 0; y < b.height(); ++y) {
      for (int x = 0; x < b.width(); ++x) {
        const double u = (x + 0.5 - c.ctm.tx) / c.ctm.a;
        const double v = (y + 0.5 - c.ctm.ty) / c.ctm.d;
        const bool inside = u >= c.rect.minX() && u < c.rect.maxX() && v >= c.rect.minY() && v < c.rect.maxY();
        const std::uint8_t* p = b.pixel(x, y);
        const std::array<int, 4> expected = !inside          ? std::array<int, 4>{200, 200, 200, 200}
                                            : c.alpha == 1 ? std::array<int, 4>{255, 128, 0, 255}
                                                           : std::array<int, 4>{228, 164, 100, 228};
        ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), expected) << x << "," << y;
      }
    }
  }
}

// Under a turned transform both the fill and the image copy take the pixel-by-pixel path; they
// must cover exactly the pixels whose centres fall inside the turned square, and nothing else.
TEST(Context, TurnedFillAndImageCoverTheSamePixels) {
  const base::Rect square{-6, -6, 12, 12};
  Bitmap filled = *Bitmap::create(24, 24);
  Bitmap drawn = *Bitmap::create(24, 24);
  Bitmap white = *Bitmap::create(3, 3);
  std::fill(white.bytes().begin(), white.bytes().end(), std::uint8_t{255});
  for (Bitmap* target : {&filled, &drawn}) {
    Context context(*target);
    context.translateBy(12, 12);
    context.rotateBy(std::acos(-1.0) / 4);
    if (target == &filled) {
      context.fill(square);
    } else {
      context.drawImageCopy(white, square);
    }
  }
  const double half = 6 * std::sqrt(2.0);  // the turned square is a diamond |dx| + |dy| <= half
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const double reach = std::fabs(x + 0.5 - 12) + std::fabs(y + 0.5 - 12);
      if (std::fabs(reach - half) < 0.05) continue;  // centre on the edge: either side is right
      const bool inside = reach < half;
      EXPECT_EQ(filled.pixel(x, y)[3], inside ? 255 : 0);
      EXPECT_EQ(drawn.pixel(x, y)[3] != 0, inside);
    }
  }
}

TEST(Encoders, JpegSampleRowsInGreyAndRgb) {
  // A horizontal ramp, so a swapped axis or a wrong row stride shows in the decoded pixels.
  const int width = 40, height = 16;
  const auto ramp = [](int x) { return static_cast<std::uint8_t>(x * 6); };
  for (const int components : {1, 3}) {
    SCOPED_TRACE(components);
    const auto jpeg = encodeJpegSamples(width, height, components, [&](int, std::span<std::uint8_t> row) {
      for (int x = 0; x < width; ++x) {
        for (int k = 0; k < components; ++k) row[static_cast<std::size_t>(x * components + k)] = ramp(x);
      }
    }, 0.95, Density{300, 150});
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpegPixelSize(*jpeg), std::make_pair(width, height));
    const auto properties = ImageSource::fromBytes(*jpeg).properties();
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->dpiWidth, 300);
    EXPECT_EQ(properties->dpiHeight, 150);
    const auto decoded = ImageSource::fromBytes(*jpeg).createThumbnail(width);
    ASSERT_TRUE(decoded);
    for (const int x : {2, 20, 37}) {
      const std::uint8_t* p = decoded->pixel(x, height / 2);
      EXPECT_NEAR(p[0], ramp(x), 4);
      EXPECT_NEAR(p[1], ramp(x), 4);
      EXPECT_NEAR(p[2], ramp(x), 4);
    }
  }
  const auto noRows = [](int, std::span<std::uint8_t>) {};
  EXPECT_FALSE(encodeJpegSamples(4, 4, 2, noRows, 0.5, std::nullopt));
  EXPECT_FALSE(encodeJpegSamples(4, 4, 1, noRows, std::nan(""), std::nullopt));
  EXPECT_FALSE(encodeJpegSamples(0, 4, 1, noRows, 0.5, std::nullopt));
  const std::string valid = *encodeJpegSamples(4, 4, 1, noRows, 0.5, std::nullopt);
  EXPECT_FALSE(jpegPixelSize(valid.substr(0, 20)));
  EXPECT_FALSE(jpegPixelSize("not a jpeg"));
}

}  // namespace
}  // namespace zyvocr::platform::imageio
