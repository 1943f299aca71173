#include <png.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/imageio/encoders.h"

namespace zyvocr::platform::imageio {
namespace {

// Straight RGBA comes back exactly, translucent and transparent pixels included (no
// premultiplication, no colour dropped under alpha 0), as an 8-bit RGBA file.
TEST(PngRgba8, RoundTripsStraightRgba) {
  const std::vector<std::uint8_t> pixels = {
      255, 0,   0,   255, 0,  255, 0,  128, 0,  0,  255, 0,    // row 0
      10,  20,  30,  40,  50, 60,  70, 80,  90, 100, 110, 255,  // row 1
  };
  const std::vector<std::uint8_t> png = encodePngRgba8(pixels, 3, 2);
  ASSERT_GT(png.size(), 33U);
  EXPECT_EQ(png[24], 8);  // IHDR bit depth
  EXPECT_EQ(png[25], 6);  // IHDR colour type: RGBA

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
  EXPECT_EQ(image.width, 3U);
  EXPECT_EQ(image.height, 2U);
  EXPECT_EQ(decoded, pixels);
}

TEST(PngRgba8, RefusesSizesThatDoNotFitWithTheEncodersMessage) {
  const std::vector<std::uint8_t> four(4, 0);
  EXPECT_THROW(encodePngRgba8(four, 2, 1), std::runtime_error);
  try {
    encodePngRgba8({}, 0, 5);
    FAIL() << "a zero width is no PNG";
  } catch (const std::runtime_error& error) {
    EXPECT_STRNE(error.what(), "");
  }
}

}  // namespace
}  // namespace zyvocr::platform::imageio
