/*
 * Checks the helpers that rotate, resize, draw and compress images, and those that judge files by
 * kind, name and content. An Image pairs a size in points with a bitmap in pixels, so most cases
 * look at both, since an operation can get one right and the other wrong. Where nothing needs
 * changing, the helpers are expected to return the very same image and not a copy.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "platform/imageio/testing/image_fixture.h"

namespace zyvocr {
namespace {

using platform::imageio::Bitmap;

// Points and pixels are given separately: 100 by 50 points over 200 by 100 pixels makes two pixels
// per point.
Image imageOf(double pointsWide, double pointsHigh, int pixelsWide, int pixelsHigh) {
  return Image({pointsWide, pointsHigh},
               std::make_shared<const Bitmap>(platform::imageio::testing::markBitmap(pixelsWide, pixelsHigh)));
}

TEST(ImageHelpers, RotationTurnsSizesAndKeepsTheSameImageForWholeTurns) {
  const Image image = imageOf(100, 50, 200, 100);
  for (double degrees : {0.0, 360.0, -720.0}) EXPECT_TRUE(rotated(image, degrees).isSameImage(image));
  const Image turned = rotated(image, 90);
  // A quarter turn exchanges width and height in points and in pixels alike, so the density of two
  // pixels per point survives.
  EXPECT_EQ(turned.size(), (base::Size{50, 100}));
  EXPECT_EQ(nativePixelSize(turned), (base::Size{100, 200}));
  // 450 degrees draws the same picture as 90.
  const Image again = rotated(image, 450);
  EXPECT_TRUE(std::equal(again.bitmap()->bytes().begin(), again.bitmap()->bytes().end(), turned.bitmap()->bytes().begin()));
}

TEST(ImageHelpers, ResizingRoundsHalvesAwayAndRespectsUpscaling) {
  const Image wide = imageOf(1000, 333, 1000, 333);
  const Image half = resized(wide, 500);
  // Halving 333 gives 166.5, which must become 167.
  EXPECT_EQ(nativePixelSize(half), (base::Size{500, 167}));
  EXPECT_EQ(half.size(), (base::Size{500, 167}));
  // A target within a small tolerance of the present width leaves the image alone, as do a larger
  // target with upscaling refused and a target of zero.
  EXPECT_TRUE(resized(wide, 1000.05).isSameImage(wide));
  EXPECT_TRUE(resized(wide, 2000, false).isSameImage(wide));
  EXPECT_EQ(nativePixelSize(resized(wide, 2000, true)).width, 2000);
  EXPECT_TRUE(resized(wide, 0).isSameImage(wide));
}

// A side of 0.4 rounds to no pixels, so there is no image at all; 0.5 rounds up to one pixel and
// is drawn.
TEST(ImageHelpers, ExactBitmapsRoundTheirSize) {
  EXPECT_FALSE(makeImage(base::Size{0.4, 100}, std::nullopt, [](auto&) {}));
  const auto thin = makeImage(base::Size{0.5, 100}, std::nullopt, [](auto&) {});
  ASSERT_TRUE(thin);
  EXPECT_EQ(nativePixelSize(*thin), (base::Size{1, 100}));
}

TEST(ImageHelpers, DensityFollowsPixelsPerPoint) {
  const Image page = imageOf(612, 792, 1224, 1584);
  const auto density = densityProperties(page, *page.bitmap());
  ASSERT_TRUE(density);
  // 1224 pixels over 612 points are two per point, and at 72 points to the inch that makes 144
  // dpi.
  EXPECT_EQ(density->dpiWidth, 144);
  EXPECT_EQ(density->dpiHeight, 144);
  // A width of zero points allows no ratio, so no density is returned.
  EXPECT_FALSE(densityProperties(Image({0, 10}, page.bitmap()), *page.bitmap()));
}

// Focus-locked drawing has two pixels per point unless ZYV_BACKING_SCALE names another positive
// number; anything else in it is ignored.
TEST(ImageHelpers, BackingScaleComesFromTheEnvironment) {
  const char* old = std::getenv("ZYV_BACKING_SCALE");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv or
  // unsetenv has run.
  const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  struct Case {
    std::optional<std::string> value;
    double scale;
  };
  // The whole text must be a positive number: "3x" is refused despite its leading digit, and zero,
  // negative values and "nan" fall back to 2 as well.
  const Case cases[] = {{std::nullopt, 2}, {"1", 1}, {"1.5", 1.5}, {"", 2}, {"0", 2}, {"-1", 2}, {"3x", 2}, {"nan", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("unset"));
    if (c.value) setenv("ZYV_BACKING_SCALE", c.value->c_str(), 1);
    else unsetenv("ZYV_BACKING_SCALE");
    EXPECT_EQ(backingScaleFactor(), c.scale);
    const Image drawn = makeImage(base::Size{100, 50}, [](auto&) {});
    EXPECT_EQ(drawn.size(), (base::Size{100, 50}));
    // The scale changes only the pixels: at 1.5 the drawing stays 100 by 50 points and gets 150 by
    // 75 pixels.
    EXPECT_EQ(nativePixelSize(drawn), (base::Size{100 * c.scale, 50 * c.scale}));
  }
  // Puts the variable back for later tests in the same process. The loop uses EXPECT, which
  // carries on after a failed check, so this point is still reached.
  if (saved) setenv("ZYV_BACKING_SCALE", saved->c_str(), 1);
  else unsetenv("ZYV_BACKING_SCALE");
}

TEST(ImageHelpers, CompressionKeepsTheImageWhenOff) {
  const Image image = imageOf(32, 48, 64, 96);
  SettingsPayload settings;
  settings.compressImages = false;
  EXPECT_TRUE(compressedIfNeeded(image, settings).isSameImage(image));
  settings.compressImages = true;
  settings.compressionRatio = 0.7;
  // Compression has to yield a new image, yet pixel and point sizes must both stay, or the page
  // would change its printed size.
  const Image jpeg = compressedIfNeeded(image, settings);
  EXPECT_FALSE(jpeg.isSameImage(image));
  EXPECT_EQ(nativePixelSize(jpeg), (base::Size{64, 96}));
  EXPECT_EQ(jpeg.size(), (base::Size{32, 48}));
}

// A given kind settles the question alone and is case-sensitive, so "PDF" is refused even for a
// .pdf path. Only without a kind does the extension decide, and then in either case.
TEST(FileHelpers, PdfDecisionAndNameContentMatch) {
  EXPECT_TRUE(isPdfDocument("pdf", "/a/b.png"));
  EXPECT_FALSE(isPdfDocument("PDF", "/a/b.pdf"));
  EXPECT_FALSE(isPdfDocument("image", "/a/b.pdf"));
  EXPECT_TRUE(isPdfDocument(std::nullopt, "/a/B.PDF"));
  const auto png = platform::imageio::ImageSource::fromBytes(
      platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(4, 4)));
  EXPECT_TRUE(imageFilenameMatchesContent("/a/x.png", png));
  EXPECT_TRUE(imageFilenameMatchesContent("/a/x.PNG", png));
  EXPECT_FALSE(imageFilenameMatchesContent("/a/x.jpg", png));
  // A name without an extension matches nothing, and content that is no image matches no name, not
  // even the one ending in .png below.
  EXPECT_FALSE(imageFilenameMatchesContent("/a/x", png));
  EXPECT_FALSE(imageFilenameMatchesContent("/a/x.png", platform::imageio::ImageSource::fromBytes("%PDF-1.4\n")));
}

TEST(FileHelpers, SizesExchangeForTurningOrientationsAndUseDensity) {
  const auto jpeg = platform::imageio::encodeJpeg(platform::imageio::testing::markBitmap(300, 200), 0.8,
                                                  platform::imageio::Density{300, 300});
  const auto turned = platform::imageio::ImageSource::fromBytes(platform::imageio::testing::withExifOrientation(*jpeg, 6));
  const auto sizes = imageSourceSizes(turned);
  ASSERT_TRUE(sizes);
  // Orientation 6 means a quarter turn, so the stored 300 by 200 pixels are reported as 200 by
  // 300. At 300 dpi that is 200 * 72 / 300 = 48 by 72 points.
  EXPECT_EQ(sizes->pixels, (base::Size{200, 300}));
  EXPECT_EQ(sizes->points, (base::Size{48, 72}));
  const auto plain = platform::imageio::ImageSource::fromBytes(
      platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(30, 20)));
  // Without a density, one pixel counts as one point.
  EXPECT_EQ(imageSourceSizes(plain)->points, (base::Size{30, 20}));
  EXPECT_FALSE(imageSourceSizes(platform::imageio::ImageSource::fromBytes("not an image")));
}

}  // namespace
}  // namespace zyvocr
