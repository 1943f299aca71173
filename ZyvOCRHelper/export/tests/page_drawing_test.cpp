/*
 * Checks what drawing a source PDF page into an in-memory PDF context leaves in the result. A test
 * builds a one-page scan document from a layout, writes it to a temporary folder, opens it and
 * finds its full-page image. That image goes to the drawing call, and once the context is closed
 * its bytes are parsed again to list the images stored on the page. Failure cases compare the
 * error text instead, and check that the context is not left inside a page.
 */
#include "ZyvOCRHelper/export/page_drawing.h"

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tempfile/tempfile.h"
#include "platform/imageio/image_source.h"
#include "platform/pdfkit/editable_document.h"
#include "platform/quartz/pdf_objects.h"
#include "tests/support/fixtures.h"
#include "tests/support/scan_page_fixture.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::quartz::PdfContext;
using platform::pdfkit::EditableDocument;
using testing::errorOf;
using testing::fullPageDraw;
using testing::jpegImageDictionary;
using testing::ScanPageLayout;

// One image of an output page, as its stream stores it (a Flate layer over JPEG data undone, and
// the filter then named by its last entry).
struct WrittenImage {
  std::string filter;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool interpolate = false;
  bool softMask = false;
  std::string bytes;
};

std::vector<WrittenImage> imagesOf(const std::string& pdf) {
  // The document stays alive for the whole loop because the object handles below belong to it;
  // what is returned is copied out.
  const EditableDocument document = EditableDocument::openData(pdf, "drawn page");
  QPDFObjectHandle xObjects = document.page(0)->dictionary().getKey("/Resources").getKey("/XObject");
  std::vector<WrittenImage> images;
  for (auto& [name, stream] : xObjects.getDictAsMap()) {
    QPDFObjectHandle dictionary = stream.getDict();
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    // Filters are undone in array order, so for [/FlateDecode /DCTDecode] inflating once leaves
    // plain JPEG data, named by entry 1. A single filter name skips this, and its bytes stay
    // encoded.
    const bool packedJpeg = filter.isArray() && filter.getArrayNItems() == 2;
    if (packedJpeg) filter = filter.getArrayItem(1);
    const auto data = stream.getRawStreamData();
    std::string bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    if (packedJpeg) bytes = testing::inflate(bytes);
    images.push_back({filter.isName() ? filter.getName() : "", dictionary.getKey("/Width").getIntValue(),
                      dictionary.getKey("/Height").getIntValue(),
                      dictionary.getKey("/Interpolate").isBool() && dictionary.getKey("/Interpolate").getBoolValue(),
                      dictionary.hasKey("/SMask"),
                      bytes});
  }
  return images;
}

// The RGBA pixels JPEG data decodes to.
std::vector<std::uint8_t> decodedPixels(const std::string& jpeg) {
  const auto bitmap = platform::imageio::ImageSource::fromBytes(jpeg).createThumbnail(1 << 16);
  // A failed decode gives an empty vector, never a null dereference.
  if (!bitmap) return {};
  const auto bytes = bitmap->bytes();
  return {bytes.begin(), bytes.end()};
}

class PageDrawing : public ::testing::Test {
 protected:
  base::tempfile::TempDir folder_ = base::tempfile::TempDir::create("drawing-test");
  // Members are initialised in declaration order, so folder_ has to stay above this line.
  fs::path source_ = folder_ / "source.pdf";
  SettingsPayload settings_;

  SourcePdf open(const ScanPageLayout& layout) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the next line opens it.
    std::ofstream(source_, std::ios::binary | std::ios::trunc) << testing::scanPageDocument(layout).build();
    return SourcePdf::open(source_);
  }
};

TEST_F(PageDrawing, ReplacementScanKeepsItsImageAndOverlaysTheRest) {
  const std::string jpeg = testing::patternJpeg(1275, 1650);
  ScanPageLayout layout;
  layout.images.push_back({"Im0", jpegImageDictionary(1275, 1650, "/DeviceRGB", "/Interpolate true"), jpeg});
  // The red 50 by 20 rectangle painted after the scan is content the image alone cannot carry,
  // which is why an overlay is required below.
  layout.content = fullPageDraw() + " 1 0 0 rg 100 100 50 20 re f";
  const SourcePdf document = open(layout);
  const auto image = fullPagePdfImage(document.page(0)->objects.dictionary());
  ASSERT_TRUE(image && image->requiresRasterOverlay);

  auto context = PdfContext::createInMemory({});
  EXPECT_EQ(drawReplacementScanPage(*context, document, source_, 0, 0, *image, settings_), (base::Rect{0, 0, 612, 792}));
  // Closing comes before reading the data, as a PDF is complete only once its trailer is written.
  context->close();
  const auto images = imagesOf(context->data());
  ASSERT_EQ(images.size(), 2u);
  // The images come back sorted by resource name, not in drawing order, so the scan is recognised
  // by its JPEG filter.
  const auto& scan = images[0].filter == "/DCTDecode" ? images[0] : images[1];
  const auto& overlay = images[0].filter == "/DCTDecode" ? images[1] : images[0];
  // The scan's own coefficients, perhaps in better Huffman tables: the same pixels.
  EXPECT_LE(scan.bytes.size(), jpeg.size());
  EXPECT_EQ(decodedPixels(scan.bytes), decodedPixels(jpeg));
  EXPECT_TRUE(scan.interpolate);
  // The overlay is as wide in pixels as the scan, not the 612 points of the page.
  EXPECT_EQ(overlay.width, 1275);
  EXPECT_TRUE(overlay.softMask);
  EXPECT_FALSE(overlay.interpolate);
}

TEST_F(PageDrawing, AScanInAnotherCodingIsCopiedAsStoredIntoTheTurnedPage) {
  // A portrait page turned a quarter, its 2000 × 3000 scan stored with Flate: the stream is copied
  // as it is (no raster, no re-encoding) onto the landscape page.
  ScanPageLayout layout;
  layout.mediaBox = "[0 0 600 900]";
  layout.pageEntries = "/Rotate 90";
  // One 8-bit gray sample per pixel: 2000 × 3000 gives 6,000,000 bytes.
  const std::string samples(static_cast<std::size_t>(2000) * 3000, '\x80');
  layout.images.push_back({"Im0",
                         "/Type /XObject /Subtype /Image /Width 2000 /Height 3000 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /FlateDecode",
                         testing::deflate(samples)});
  layout.content = fullPageDraw("Im0", "600 0 0 900 0 0");
  const SourcePdf document = open(layout);
  const auto image = fullPagePdfImage(document.page(0)->objects.dictionary());
  ASSERT_TRUE(image);
  auto context = PdfContext::createInMemory({});
  // The quarter turn swaps the sides of the 600 by 900 media box.
  EXPECT_EQ(drawReplacementScanPage(*context, document, source_, 0, 0, *image, settings_), (base::Rect{0, 0, 900, 600}));
  context->close();
  const auto images = imagesOf(context->data());
  ASSERT_EQ(images.size(), 1u);
  // Width and height stay unswapped: the turn lies in how the image is placed, not in its samples.
  EXPECT_EQ(images[0].width, 2000);
  EXPECT_EQ(images[0].height, 3000);
  EXPECT_EQ(images[0].filter, "/FlateDecode");
  // With a single filter the helper returns the compressed bytes, so even a lossless re-encoding
  // that changed them would fail here.
  EXPECT_EQ(images[0].bytes, testing::deflate(samples));
}

TEST_F(PageDrawing, MessagesNameThePageInItsFile) {
  const fs::path text = folder_ / "notes.txt";
  std::ofstream(text) << "not a pdf";
  auto context = PdfContext::createInMemory({});
  EXPECT_EQ(errorOf([&] { drawFlattenedPdfPage(*context, nullptr, text, 0, 0, settings_); }),
            "Could not render PDF page 1 in " + text.string() + ".");

  ScanPageLayout layout;
  layout.images.push_back({"Im0", jpegImageDictionary(1275, 1650), testing::patternJpeg(1275, 1650)});
  layout.content = fullPageDraw();
  const SourcePdf document = open(layout);
  const auto image = *fullPagePdfImage(document.page(0)->objects.dictionary());
  // Page indexes count from 0 and messages from 1, so index 5 is reported as page 6.
  EXPECT_EQ(errorOf([&] { drawReplacementScanPage(*context, document, source_, 5, 0, image, settings_); }),
            "No PDF page 6 in " + source_.string() + ".");
  EXPECT_EQ(errorOf([&] { drawFlattenedPdfPage(*context, &document, source_, 3, 0, settings_); }),
            "Could not render PDF page 4 in " + source_.string() + ".");
  // Neither value can be converted to an int: NaN has no integer value and 1e12 exceeds 32 bits.
  // Page 1 itself exists, so the rotation alone causes the error.
  for (const double rotation : {std::numeric_limits<double>::quiet_NaN(), 1e12}) {
    EXPECT_EQ(errorOf([&] { drawFlattenedPdfPage(*context, &document, source_, 0, rotation, settings_); }),
              "Could not render PDF page 1 in " + source_.string() + ".");
  }
  // The same context went through every failed call above, so a page begun and not ended by one of
  // them would show here.
  EXPECT_FALSE(context->isInPage());
}

}  // namespace
}  // namespace zyvocr
