// The raster policy bounds every page raster; its sizes must come out exactly as documented (they
// decide the pixel size of every replacement page), and unusable inputs must give nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/raster_policy.h"

namespace {

namespace policy = zyvocr::ZyvOCRPdfRasterPolicy;
using zyvocr::base::Size;

TEST(RasterPolicy, ScalesAndPixelSizes) {
  struct Case {
    const char* note;
    Size page;
    std::optional<double> sourceScale;
    std::optional<double> scale;
    std::optional<Size> pixels;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases{
      {"Letter at the fallback", {612, 792}, std::nullopt, 2.0, Size{1224, 1584}},
      {"Letter, source scale capped at 4", {612, 792}, 10.0, 4.0, Size{2448, 3168}},
      {"unusable source scale does not fall back", {612, 792}, 0.0, std::nullopt, std::nullopt},
      {"not-a-number source scale", {612, 792}, nan, std::nullopt, std::nullopt},
      {"A4 loses a pixel to the second flooring", {595.276, 841.89}, std::nullopt, 1190 / 595.276, Size{1190, 1682}},
      {"pixel cap", {14400, 14400}, 2.0, 4096.0 / 14400, Size{4096, 4096}},
      {"side cap", {20000, 100}, 1.0, 0.81, Size{16200, 81}},
      {"tiny page raised to one pixel", {0.1, 0.1}, 2.0, 10.0, Size{1, 1}},
      {"empty page", {0, 792}, std::nullopt, std::nullopt, std::nullopt},
      {"infinite page", {std::numeric_limits<double>::infinity(), 1}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.note);
    EXPECT_EQ(policy::scale(item.page, item.sourceScale), item.scale);
    EXPECT_EQ(policy::pixelSize(item.page, item.sourceScale), item.pixels);
  }
}

TEST(RasterPolicy, BoundedPixelSize) {
  EXPECT_EQ(policy::boundedPixelSize({5000, 5000}), (Size{4096, 4096}));
  EXPECT_EQ(policy::boundedPixelSize({1000, 800}), (Size{1000, 800}));
  EXPECT_EQ(policy::boundedPixelSize({1000.7, 800.2}), (Size{1000, 800}));
  EXPECT_EQ(policy::boundedPixelSize({1e300, 1e300}), std::nullopt);  // the area overflows
  EXPECT_EQ(policy::boundedPixelSize({-1, 5}), std::nullopt);
  // An extreme aspect ratio is raised to one pixel on the short side, yet stays within the cap.
  const auto thin = policy::boundedPixelSize({1e9, 0.001});
  ASSERT_TRUE(thin);
  EXPECT_EQ(*thin, (Size{16384, 1}));
}

}  // namespace
