/*
 * Renders small PDF pages with known pixels and checks how they compare with the scan image they
 * draw. A page goes from a layout to a file in a temporary folder, is opened by the renderer, and
 * is compared with its image at a given pixel size. The outcome is nothing, an overlay of the
 * differing pixels, a full lossless image or a refusal, and marks of known area test the limits
 * between them. Other cases cover where an overlay is placed, how large a raster may get, how
 * turns add up and how errors name the page.
 */
#include "ZyvOCRHelper/export/page_rasterization.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/tempfile/tempfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/scan_page_fixture.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::pdfkit::Document;
using testing::errorOf;
using testing::fullPageDraw;
using testing::jpegImageDictionary;
using testing::ScanPageLayout;

// Maps the unit square onto 612 × 792 points at the origin. The comparison needs the placement
// under which the page draws its image; with one that does not match, the result is unavailable.
const AffineTransform kLetterPlacement{612, 0, 0, 792, 0, 0};

// A solid white JPEG decodes to exactly white, so only what the page paints over it differs.
std::string whiteJpeg(int width, int height) {
  const auto jpeg = platform::imageio::encodeJpegSamples(
      width, height, 1, [](int, std::span<std::uint8_t> row) { std::fill(row.begin(), row.end(), 255); }, 0.9,
      std::nullopt);
  return *jpeg;
}

class PageRasterization : public ::testing::Test {
 protected:
  base::tempfile::TempDir folder_ = base::tempfile::TempDir::create("raster-test");

  // Writes the page and opens it with the renderer.
  Document open(const ScanPageLayout& layout, const std::string& name = "page.pdf") {
    const fs::path path = folder_ / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the renderer opens it.
    std::ofstream(path, std::ios::binary) << testing::scanPageDocument(layout).build();
    return Document::open(path);
  }

  // A Letter scan of a white 2550 × 3300 image with black rectangles drawn in its pixel grid
  // (one unit = one image pixel, origin at the bottom left).
  ScanPageLayout whiteScanWithMarks(const std::string& rectangles) {
    ScanPageLayout layout;
    layout.images.push_back({"Im0", jpegImageDictionary(2550, 3300, "/DeviceGray"), whiteJpeg(2550, 3300)});
    // 612 / 2550 = 792 / 3300 = 0.24, so this scale makes one unit exactly one image pixel. The
    // marks come after the image and are therefore painted over it.
    layout.content = fullPageDraw() + " q 0.24 0 0 0.24 0 0 cm 0 g " + rectangles + " Q";
    return layout;
  }

  // Passes page.pdf as the source path, so it fits documents opened under the default name; cases
  // with another name make the call themselves.
  SparseReplacementOverlay overlayOf(const Document& document, base::Size size) {
    return sparseReplacementOverlay(*document.page(1), folder_ / "page.pdf", 0, 0, size, EncodedPdfImage{},
                                    kLetterPlacement);
  }
};

// Walks the alpha bytes, the fourth of each pixel. A pixel is either fully opaque and counted or
// fully transparent; an alpha in between fails the test.
std::int64_t opaquePixels(const platform::imageio::Bitmap& bitmap) {
  std::int64_t count = 0;
  const auto bytes = bitmap.bytes();
  for (std::size_t i = 3; i < bytes.size(); i += 4) {
    if (bytes[i] == 255) {
      ++count;
      EXPECT_EQ(bytes[i - 3], 0);  // the page render's black
    } else {
      EXPECT_EQ(bytes[i], 0);
    }
  }
  return count;
}

TEST_F(PageRasterization, APageThatIsOnlyItsScanNeedsNoOverlay) {
  ScanPageLayout layout;
  layout.images.push_back({"Im0", jpegImageDictionary(1275, 1650), testing::patternJpeg(1275, 1650)});
  layout.content = fullPageDraw();
  const Document document = open(layout);
  EXPECT_EQ(overlayOf(document, {1275, 1650}).kind, SparseReplacementOverlay::Kind::notNeeded);
}

TEST_F(PageRasterization, DifferingPixelsUpToFivePercentBecomeAnOverlay) {
  // 2550 × 3300 = 8,415,000 pixels; the limit is 420,750 = 2550 × 165.
  {
    const Document document = open(whiteScanWithMarks("0 0 2550 165 re f"));
    const auto result = overlayOf(document, {2550, 3300});
    ASSERT_EQ(result.kind, SparseReplacementOverlay::Kind::overlay);
    EXPECT_EQ(result.pixelSize, (base::Size{2550, 3300}));
    EXPECT_EQ(opaquePixels(*result.image), 420'750);
  }
  {
    // One mark outside the strip brings the count to 420,751, one over the limit, so the result is
    // a whole opaque picture instead of an overlay.
    const Document document = open(whiteScanWithMarks("0 0 2550 165 re f 100 1000 1 1 re f"), "more.pdf");
    const auto result =
        sparseReplacementOverlay(*document.page(1), folder_ / "more.pdf", 0, 0, {2550, 3300}, {}, kLetterPlacement);
    ASSERT_EQ(result.kind, SparseReplacementOverlay::Kind::losslessImage);
    EXPECT_EQ(result.image->width(), 2550);
    EXPECT_TRUE(result.image->isOpaque());
  }
  {
    // One pixel, compared at the fractional size rounded up.
    const Document document = open(whiteScanWithMarks("7 9 1 1 re f"), "one.pdf");
    const auto result =
        sparseReplacementOverlay(*document.page(1), folder_ / "one.pdf", 0, 0, {2549.2, 3299.5}, {}, kLetterPlacement);
    ASSERT_EQ(result.kind, SparseReplacementOverlay::Kind::overlay);
    EXPECT_EQ(result.pixelSize, (base::Size{2550, 3300}));
    EXPECT_EQ(opaquePixels(*result.image), 1);
    // The mark was drawn at (7, 9) from the bottom left, so rows are counted from the bottom here
    // too.
    EXPECT_EQ(result.image->pixel(7, 9)[3], 255);
  }
}

TEST_F(PageRasterization, SizesBeyondTheComparisonAreUnavailable) {
  ScanPageLayout layout;
  layout.mediaBox = "[0 0 612 612]";
  layout.images.push_back({"Im0", jpegImageDictionary(4096, 4096, "/DeviceGray"), whiteJpeg(4096, 4096)});
  layout.content = fullPageDraw("Im0", "612 0 0 612 0 0");
  const Document document = open(layout);
  const auto compare = [&](base::Size size) {
    return sparseReplacementOverlay(*document.page(1), folder_ / "page.pdf", 0, 0, size, {}, {612, 0, 0, 612, 0, 0}).kind;
  };
  EXPECT_EQ(compare({4096, 4096}), SparseReplacementOverlay::Kind::notNeeded);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One column past 4096 is refused, as are empty and negative sizes. NaN and 1e300 do not fit an
  // integer pixel count, so they must be caught while still doubles.
  for (const base::Size size : {base::Size{4097, 4096}, base::Size{0, 10}, base::Size{nan, 10}, base::Size{1e300, 1},
                                base::Size{-5, 10}}) {
    EXPECT_EQ(compare(size), SparseReplacementOverlay::Kind::unavailable);
  }
  // The page does not draw the image under this placement.
  EXPECT_EQ(sparseReplacementOverlay(*document.page(1), folder_ / "page.pdf", 0, 0, {100, 100}, {}, {1, 0, 0, 1, 0, 0}).kind,
            SparseReplacementOverlay::Kind::unavailable);
}

TEST_F(PageRasterization, DestinationOfAnOverlay) {
  EXPECT_EQ(sparseReplacementOverlayDestination({0, 0, 612, 792}, {2550, 3300}), (base::Rect{0, 0, 612, 792}));
  // The width sets the scale: 612 / 2550 = 0.24, and 3400 × 0.24 = 816. That is 24 points more
  // than the box is high, split evenly, hence y = -12.
  const auto taller = sparseReplacementOverlayDestination({0, 0, 612, 792}, {2550, 3400});
  ASSERT_TRUE(taller);
  EXPECT_DOUBLE_EQ(taller->x, 0);
  EXPECT_NEAR(taller->y, -12, 1e-9);
  EXPECT_NEAR(taller->width, 612, 1e-9);
  EXPECT_NEAR(taller->height, 816, 1e-9);
  EXPECT_FALSE(sparseReplacementOverlayDestination({0, 0, 0, 792}, {2550, 3400}));
  EXPECT_FALSE(sparseReplacementOverlayDestination({0, 0, 612, 792}, {std::nan(""), 3400}));
}

TEST_F(PageRasterization, RastersAreBoundedAndNameThePage) {
  ScanPageLayout layout;
  layout.content = "0 0 1 rg 0 0 306 396 re f";
  layout.pageEntries = "/Rotate 90";
  const Document document = open(layout);
  const auto page = *document.page(1);
  // The page's own /Rotate of 90 swaps the sides, so the box is 792 × 612, while the requested
  // 20000 pixels are cut to 4096 a side.
  const auto big = rasterizedPdfPage(page, folder_ / "page.pdf", 0, 0, {20000, 20000});
  EXPECT_EQ(big.image.width(), 4096);
  EXPECT_EQ(big.image.height(), 4096);
  EXPECT_EQ(big.mediaBox, (base::Rect{0, 0, 792, 612}));

  const auto raster = rasterizedPdfPage(page, folder_ / "page.pdf", 0, 90, {612, 792});
  EXPECT_EQ(raster.mediaBox, (base::Rect{0, 0, 612, 792}));
  EXPECT_TRUE(raster.image.isOpaque());
  // Turned by 180 degrees in all, the blue quarter lies at the top right.
  EXPECT_EQ(raster.image.pixel(600, 780)[2], 255);
  EXPECT_EQ(raster.image.pixel(600, 780)[0], 0);
  EXPECT_EQ(raster.image.pixel(10, 10)[0], 255);

  // The page index counts from zero and the message from one, so index 2 reads as page 3.
  for (const base::Size size : {base::Size{0, 792}, base::Size{-3, -3}}) {
    EXPECT_EQ(errorOf([&] { rasterizedPdfPage(page, "/in/doc.pdf", 2, 0, size); }),
              "Invalid raster dimensions for PDF page 3 of /in/doc.pdf.");
  }
  // Three bytes cannot hold 2 × 2 pixels at four bytes each, which takes 16. The last argument is
  // worked into the message.
  EXPECT_EQ(errorOf([&] { pdfPagePixelImage({2, 2, std::vector<std::uint8_t>(3)}, "/in/doc.pdf", 0, "a sparse replacement overlay"); }),
            "Could not create a sparse replacement overlay for PDF page 1 of /in/doc.pdf.");
}

TEST_F(PageRasterization, ReplacementRastersAreEncodedUnderTheSettings) {
  auto bitmap = *platform::imageio::Bitmap::create(40, 30);
  for (std::size_t i = 0; i < bitmap.bytes().size(); i += 4) {
    bitmap.bytes()[i] = static_cast<std::uint8_t>(i % 251);
    bitmap.bytes()[i + 1] = 20;
    bitmap.bytes()[i + 2] = 200;
    bitmap.bytes()[i + 3] = 255;
  }
  SettingsPayload settings;
  settings.compressImages = false;
  const auto lossless = encodedReplacementRasterImage(bitmap, settings, "/in/doc.pdf", 0);
  EXPECT_FALSE(lossless.isJPEG);
  EXPECT_EQ(lossless.width, 40);
}

}  // namespace
}  // namespace zyvocr
