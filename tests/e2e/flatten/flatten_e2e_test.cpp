// zyv-pdftool flatten draws a source page as the export flattens it: a scan page keeps its own
// image (JPEG coefficients, or any other stream as stored) and loses its text, every other page
// becomes one raster.
#include <gtest/gtest.h>

#include <qpdf/QPDFObjectHandle.hh>

#include "platform/imageio/image_source.h"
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
    // JPEG data may be stored with a Flate layer over it: undone here.
    const bool chain = filter.isArray() && filter.getArrayNItems() == 2;
    std::string bytes = *platform::quartz::streamBytes(image, platform::quartz::StreamForm::stored, 1 << 28);
    if (chain) {
      filter = filter.getArrayItem(1);
      bytes = testing::inflate(bytes);
    }
    return {filter.isName() ? filter.getName() : "", image.getDict().getKey("/Width").getIntValue(),
            image.getDict().getKey("/Height").getIntValue(), bytes, fonts.stdoutText};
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

// The RGBA pixels image data decodes to.
std::vector<std::uint8_t> decodedPixels(const std::string& data) {
  const auto bitmap = platform::imageio::ImageSource::fromBytes(data).createThumbnail(1 << 16);
  if (!bitmap) return {};
  const auto bytes = bitmap->bytes();
  return {bytes.begin(), bytes.end()};
}

TEST_F(Flatten, AScanPageKeepsItsImageAndNoFont) {
  // A JPEG scan: its own coefficients (perhaps in better Huffman tables), the same pixels.
  const std::string jpeg = testing::patternJpeg(918, 1188);
  const Flattened page = flatten(scanWithText(jpeg));
  EXPECT_EQ(page.filter, "/DCTDecode");
  EXPECT_LE(page.bytes.size(), jpeg.size());
  EXPECT_EQ(decodedPixels(page.bytes), decodedPixels(jpeg));
  EXPECT_EQ(fontCount(page.fonts), 0) << page.fonts;

  // A scan in a coding we do not decode is copied as it is stored.
  const std::string samples = testing::deflate(std::string(918 * 1188, '\x40'));
  ScanPageLayout flate;
  flate.images.push_back({"Im0",
                          "/Type /XObject /Subtype /Image /Width 918 /Height 1188 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Filter /FlateDecode",
                          samples});
  flate.content = fullPageDraw();
  const Flattened copied = flatten(flate);
  EXPECT_EQ(copied.filter, "/FlateDecode");
  EXPECT_EQ(copied.bytes, samples);
}

TEST_F(Flatten, OptionalContentAndDefaultColourSpacesAreRasterised) {
  const std::string jpeg = testing::patternJpeg(918, 1188);
  ScanPageLayout optional = scanWithText(jpeg);
  optional.catalogEntries = "/OCProperties << /OCGs [] /D << >> >>";
  ScanPageLayout defaults = scanWithText(jpeg);
  defaults.resourceEntries = "/ColorSpace << /DefaultRGB /DeviceRGB >>";
  for (const auto& [name, layout] : std::vector<std::pair<std::string, ScanPageLayout>>{
           {"optional content", optional}, {"DefaultRGB", defaults}}) {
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
  // A mark painted over the scan makes the page a raster, at 2 pixels a point of the turned page.
  layout.content = fullPageDraw("Im0", "600 0 0 900 0 0") + " 0 g 10 10 50 50 re f";
  const Flattened page = flatten(layout);
  EXPECT_EQ(page.width, 1800);
  EXPECT_EQ(page.height, 1200);
}

}  // namespace
}  // namespace zyvocr
