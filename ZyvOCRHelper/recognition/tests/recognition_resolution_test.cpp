#include "ZyvOCRHelper/recognition/recognition_resolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

constexpr std::uint64_t kPlenty = std::uint64_t{1} << 40;
constexpr base::Size kLetter{612, 792};

TEST(RecognitionResolution, ScansKeepTheirOwnOthersGet300BothCappedAt400AndByMemory) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<double> scan;
    double expected;
  };
  for (const Case& c : {Case{std::nullopt, 300}, Case{300, 300}, Case{150, 150}, Case{72, 72}, Case{2400, 400},
                        Case{nan, 300}, Case{0, 300}, Case{-20, 300}}) {
    EXPECT_DOUBLE_EQ(recognitionResolution(c.scan, kLetter, kPlenty), c.expected) << c.scan.value_or(-1);
  }
  // A page's pixels at 16 bytes each stay within its allowance: 64 MiB holds a letter page at
  // about 212 dpi, not 300.
  const std::uint64_t share = 64 * 1024 * 1024;
  const double capped = recognitionResolution(std::nullopt, kLetter, share);
  EXPECT_NEAR(capped, 72 * std::sqrt(share / 16.0 / (612.0 * 792.0)), 1e-9);
  EXPECT_LE(std::round(612 * capped / 72) * std::round(792 * capped / 72) * 16, share * 1.01);
  // A page without an area is left to the renderer.
  EXPECT_DOUBLE_EQ(recognitionResolution(std::nullopt, {0, 0}, 1), 300);
}

// The page is drawn at its recognition resolution with its rotation, the long edge in pixels.
TEST(RenderPdfPageForRecognition, DrawsAtTheResolutionTheTextNeeds) {
  platform::pdfkit::testing::FixturePage page;  // letter, no image: 300 dpi
  testing::ScratchDir dir;
  const auto path = (dir / "page.pdf").string();
  testing::writeFile(path, platform::pdfkit::testing::makePdf({page}));
  const auto document = platform::pdfkit::Document::open(path);
  const Image upright = renderPdfPageForRecognition(*document.page(1), path, 0, 0, kPlenty);
  ASSERT_TRUE(upright.bitmap());
  EXPECT_EQ(upright.bitmap()->width(), 2550);
  EXPECT_EQ(upright.bitmap()->height(), 3300);
  const Image turned = renderPdfPageForRecognition(*document.page(1), path, 0, 90, kPlenty);
  EXPECT_EQ(turned.bitmap()->width(), 3300);
  EXPECT_EQ(turned.bitmap()->height(), 2550);
}

}  // namespace
}  // namespace zyvocr
