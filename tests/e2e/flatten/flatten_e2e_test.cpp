// zyv-pdftool flatten draws a source page as the export flattens it: a scan page keeps its own
// JPEG bytes and loses its text, every other page becomes one raster.
#include <gtest/gtest.h>

#include <qpdf/QPDFObjectHandle.hh>

#include "platform/pdfkit/editable_document.h"
#include "platform/quartz/pdf_objects.h"
#include "tests/support/run_program.h"
#include "tests/support/scan_page_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::fullPageDraw;
using testing::jpegImageDictionary;
using testing::runProgram;
using testing::ScanPageLayout;

struct Flattened {
  std::string filter;
  std::int64_t width = 0, height = 0;
  std::string bytes;
  std::string fonts;  // pdffonts' listing
};

class Flatten : public ::testing::Test {
 protected:
  testing::ScratchDir scratch_;

  Flattened flatten(const ScanPageLayout& layout, const std::string& rotation = "0") {
    const auto source = scratch_ / "source.pdf";
    const auto output = scratch_ / "flat.pdf";
    testing::writeFile(source, testing::scanPageDocument(layout).build());
    const auto tool = testing::binaryDir() / "tests" / "pdftool" / "zyv-pdftool";
    const auto result = runProgram(tool, {"flatten", source.string(), "0", output.string(), rotation});
    EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
    const auto fonts = runProgram("pdffonts", {output.string()});
    EXPECT_EQ(fonts.exitStatus, 0) << fonts.stderrText;

    const auto document = platform::pdfkit::EditableDocument::open(output);
    QPDFObjectHandle xObjects = document.page(0)->dictionary().getKey("/Resources").getKey("/XObject");
    const auto entries = xObjects.getDictAsMap();
    EXPECT_EQ(entries.size(), 1u);
    QPDFObjectHandle image = entries.begin()->second;
    QPDFObjectHandle filter = image.getDict().getKey("/Filter");
    return {filter.isName() ? filter.getName() : "", image.getDict().getKey("/Width").getIntValue(),
            image.getDict().getKey("/Height").getIntValue(),
            *platform::quartz::streamBytes(image, platform::quartz::StreamForm::stored, 1 << 28), fonts.stdoutText};
  }
};

// pdffonts prints two header lines and one line per font.
int fontCount(const std::string& listing) {
  int lines = 0;
  for (char c : listing) lines += c == '\n';
  return lines - 2;
}

ScanPageLayout scanWithText(const std::string& jpeg) {
  ScanPageLayout layout;
  layout.images.push_back({"Im0", jpegImageDictionary(918, 1188, "/DeviceRGB", "/Interpolate true"), jpeg});
  layout.content = fullPageDraw() + " BT 3 Tr /F1 12 Tf 72 700 Td (old text) Tj ET";
  return layout;
}

TEST_F(Flatten, AScanPageKeepsItsJpegByteForByteAndNoFont) {
  const std::string jpeg = testing::patternJpeg(918, 1188);
  const Flattened page = flatten(scanWithText(jpeg));
  EXPECT_EQ(page.filter, "/DCTDecode");
  EXPECT_EQ(page.bytes, jpeg);
  EXPECT_EQ(fontCount(page.fonts), 0) << page.fonts;
}

TEST_F(Flatten, OptionalContentDefaultColourSpacesAndFlateImagesAreRasterised) {
  const std::string jpeg = testing::patternJpeg(918, 1188);
  ScanPageLayout optional = scanWithText(jpeg);
  optional.catalogEntries = "/OCProperties << /OCGs [] /D << >> >>";
  ScanPageLayout defaults = scanWithText(jpeg);
  defaults.resourceEntries = "/ColorSpace << /DefaultRGB /DeviceRGB >>";
  ScanPageLayout flate;
  flate.images.push_back({"Im0",
                          "/Type /XObject /Subtype /Image /Width 918 /Height 1188 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Filter /FlateDecode",
                          testing::deflate(std::string(918 * 1188, '\x40'))});
  flate.content = fullPageDraw();
  for (const auto& [name, layout] : std::vector<std::pair<std::string, ScanPageLayout>>{
           {"optional content", optional}, {"DefaultRGB", defaults}, {"Flate", flate}}) {
    SCOPED_TRACE(name);
    const Flattened page = flatten(layout);
    EXPECT_NE(page.bytes, jpeg);
    // Rendered at the image's own 1.5 pixels a point.
    EXPECT_EQ(page.width, 918);
    EXPECT_EQ(page.height, 1188);
    EXPECT_EQ(fontCount(page.fonts), 0) << page.fonts;
  }
}

TEST_F(Flatten, ATurnedPageIsRasterisedTurned) {
  ScanPageLayout layout;
  layout.mediaBox = "[0 0 600 900]";
  layout.pageEntries = "/Rotate 90";
  layout.images.push_back({"Im0",
                         "/Type /XObject /Subtype /Image /Width 2000 /Height 3000 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /FlateDecode",
                         testing::deflate(std::string(2000 * 3000, '\x40'))});
  layout.content = fullPageDraw("Im0", "600 0 0 900 0 0");
  const Flattened page = flatten(layout);
  EXPECT_EQ(page.width, 3000);
  EXPECT_EQ(page.height, 2000);
}

}  // namespace
}  // namespace zyvocr
