#include "platform/quartz/pdf_context/pdf_context.h"

#include <cstdlib>
#include <system_error>

#include <gtest/gtest.h>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"
#include "platform/pdfkit/document.h"
#include "platform/pdfkit/drawing_transform.h"
#include "platform/pdfkit/editable_document.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::quartz {
namespace {

using testing::runProgram;
using testing::ScratchDir;

// Every reader the tests have accepts the file: our strict reader, qpdf's check, poppler, PDFium.
void expectAcceptedEverywhere(const std::filesystem::path& path, std::int64_t pages) {
  EXPECT_NE(ZyvOCRPdfIncrementalDocument::openOverlaying(path), nullptr) << "strict reader refused " << path;
  const auto check = runProgram("qpdf", {"--check", path.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
  const auto info = runProgram("pdfinfo", {path.string()});
  EXPECT_EQ(info.exitStatus, 0) << info.stderrText;
  EXPECT_EQ(info.stderrText, "");
  EXPECT_EQ(pdfkit::Document::open(path).numberOfPages(), pages);
}

TEST(PdfContext, WritesAStrictDocumentWithImagesToFileAndMemory) {
  ScratchDir scratch;
  // A 2 x 2 image with one transparent and one half-covered pixel (premultiplied).
  const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 0, 0, 0, 0, 128, 0, 128, 10, 20, 30, 255};
  // Page images as the page-image encoding makes them: JPEG 2000 with a soft mask, and JPEG.
  ZyvOCRPdfRasterEncoding::Raster raster{64, 64, ZyvOCRPdfRasterEncoding::Raster::ColorModel::rgb, 8, {}};
  std::uint32_t noise = 12345;  // noise: lossless coding cannot beat JPEG on it
  for (int i = 0; i < 64 * 64; ++i) {
    for (int k = 0; k < 3; ++k) {
      noise = noise * 1103515245U + 12345U;
      raster.samples.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    raster.samples.push_back(255);
  }
  ZyvOCRPdfRasterEncoding::Raster masked = raster;
  masked.samples = std::vector<std::uint8_t>(masked.samples.size(), 0);
  for (std::size_t i = 0; i < masked.samples.size(); i += 8) masked.samples[i + 3] = masked.samples[i] = 200;
  const auto jpx = ZyvOCRPdfRasterEncoding::encode(masked, false, 1.0);
  ASSERT_TRUE(jpx.softMask);
  const auto jpeg = ZyvOCRPdfRasterEncoding::encode(raster, true, 0.2);
  ASSERT_TRUE(jpeg.isJPEG);
  for (const bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory);
    const auto path = scratch / "out.pdf";
    auto context = inMemory ? PdfContext::createInMemory({{"Creator", "ZyvOCR Electron"}})
                            : PdfContext::createWithFile(path, {{"Creator", "ZyvOCR Electron"}});
    const XObjectHandle image = context->addRGBAImage(2, 2, rgba, true);
    context->beginPage({0, 0, 600, 800});
    context->saveGState();
    context->concatCTM({1, 0, 0, 1, 10.5, -0.25});
    context->drawImage(image, {0, 0, 300, 400});
    context->restoreGState();
    context->drawImage(context->addEncodedRaster(jpx), {300, 400, 100, 100});
    context->drawImage(context->addJPEGImage(jpeg.data, jpeg.width, jpeg.height, jpeg.components), {400, 400, 100, 100});
    // The image is reused on a later page; a page may hold nothing at all.
    context->beginPage({0, 0, 200.5, 100});
    context->drawImage(image, {0, 0, 20, 20});
    context->beginPage({0, 0, 50, 50});
    context->close();
    if (inMemory) {
      testing::writeFile(path, context->data());
    }
    expectAcceptedEverywhere(path, 3);
  }
  const auto media = runProgram("pdfinfo", {"-f", "2", "-l", "2", "-box", (scratch / "out.pdf").string()});
  EXPECT_NE(media.stdoutText.find("200.50"), std::string::npos) << media.stdoutText;
  const auto creator = runProgram("pdfinfo", {(scratch / "out.pdf").string()});
  EXPECT_NE(creator.stdoutText.find("ZyvOCR Electron"), std::string::npos);
}

TEST(PdfContext, MisuseAndFileErrorsAreReported) {
  ScratchDir scratch;
  EXPECT_THROW(PdfContext::createWithFile(scratch / "missing" / "out.pdf", {}), std::system_error);
  {
    // An unfinished document leaves no file behind.
    auto context = PdfContext::createWithFile(scratch / "partial.pdf", {});
    context->beginPage({0, 0, 10, 10});
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "partial.pdf"));
  auto context = PdfContext::createInMemory({});
  EXPECT_THROW(context->saveGState(), std::logic_error);  // outside a page
  EXPECT_THROW(context->close(), std::logic_error);       // no page
  context->beginPage({0, 0, 10, 10});
  EXPECT_THROW(context->restoreGState(), std::logic_error);
  EXPECT_THROW(context->addRGBAImage(2, 2, std::vector<std::uint8_t>(15), false), std::invalid_argument);
  EXPECT_THROW(context->importPage(scratch / "none.pdf", 0), std::runtime_error);
}

// Imports read a document already open when one is shared: the file is not read again (here it
// is gone), and the form is the page's.
TEST(PdfContext, ImportsFromASharedOpenDocument) {
  ScratchDir scratch;
  pdfkit::testing::FixturePage page;
  page.content = "0 g 30 50 100 40 re f";
  const auto source = scratch / "source.pdf";
  testing::writeFile(source, pdfkit::testing::makePdf({page, page}));
  const auto opened = pdfkit::EditableDocument::open(source);
  std::filesystem::remove(source);

  auto context = PdfContext::createInMemory({});
  EXPECT_THROW(context->importPage(source, 1), std::runtime_error);
  context->shareImportSource(source, opened.sharedReader());
  const XObjectHandle form = context->importPage(source, 1);
  EXPECT_EQ(form.bbox, opened.page(1)->box(pdfkit::PageBox::media));
  EXPECT_THROW(context->importPage(source, 2), std::runtime_error);
}

// With the pages' objects shared too, a page is the one those objects name, not one the page tree
// lists (here they are given in reverse), and an index past them is no page.
TEST(PdfContext, ImportsSharedPagesWhereTheirObjectsAre) {
  ScratchDir scratch;
  pdfkit::testing::FixturePage first;
  first.content = "0 g 30 50 100 40 re f";
  pdfkit::testing::FixturePage second = first;
  second.mediaBox[2] = 300;
  const auto source = scratch / "source.pdf";
  testing::writeFile(source, pdfkit::testing::makePdf({first, second}));
  const auto opened = pdfkit::EditableDocument::open(source);
  const auto objects = opened.pageObjects();
  ASSERT_TRUE(objects);
  auto reversed = std::make_shared<std::vector<QPDFObjGen>>(objects->rbegin(), objects->rend());

  auto context = PdfContext::createInMemory({});
  context->shareImportSource(source, opened.sharedReader(), reversed);
  EXPECT_EQ(context->importPage(source, 0).bbox, opened.page(1)->box(pdfkit::PageBox::media));
  EXPECT_EQ(context->importPage(source, 1).bbox, opened.page(0)->box(pdfkit::PageBox::media));
  for (const int index : {-1, 2}) {
    try {
      context->importPage(source, index);
      ADD_FAILURE() << index;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "no page " + std::to_string(index + 1) + " in " + source.string());
    }
  }
}

// Grey samples of a page rendered by poppler at 18 dpi.
std::string rendered(const std::filesystem::path& pdf, const std::filesystem::path& prefix) {
  const auto result = runProgram("pdftoppm", {"-r", "18", "-cropbox", "-gray", "-singlefile", pdf.string(), prefix.string()});
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  return testing::readFile(prefix.string() + ".pgm");
}

TEST(PdfContext, ImportedRotatedCroppedPageDrawsLikeTheSource) {
  ScratchDir scratch;
  // Dark marks at asymmetric places, one of them outside the crop box.
  pdfkit::testing::FixturePage page;
  page.mediaBox[2] = 400;
  page.mediaBox[3] = 600;
  page.rotate = 90;
  page.entries = "/CropBox [20 40 380 500]";
  page.content = "0 g 30 50 100 40 re f 250 420 100 60 re f 0 0 15 15 re f 0.5 g 200 200 50 150 re f";
  const auto source = scratch / "source.pdf";
  testing::writeFile(source, pdfkit::testing::makePdf({page}));

  const auto output = scratch / "copy.pdf";
  auto context = PdfContext::createWithFile(output, {});
  const XObjectHandle form = context->importPage(source, 0);
  EXPECT_EQ(form.bbox, (base::Rect{20, 40, 360, 460}));
  // The displayed page: the crop box turned by /Rotate 90.
  const base::Rect displayed{0, 0, 460, 360};
  context->beginPage(displayed);
  context->concatCTM(pdfkit::pdfPageDrawingTransform(form.bbox, 90, displayed, 0, true));
  context->drawForm(form);
  context->close();
  expectAcceptedEverywhere(output, 1);
  const auto pages = runProgram("pdfinfo", {"-box", output.string()});
  EXPECT_EQ(pages.stdoutText.find("Rotate:         90"), std::string::npos);

  const std::string expected = rendered(source, scratch / "source");
  const std::string actual = rendered(output, scratch / "copy");
  ASSERT_EQ(actual.size(), expected.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    differing += std::abs(static_cast<int>(static_cast<unsigned char>(actual[i])) -
                          static_cast<unsigned char>(expected[i])) > 40;
  }
  EXPECT_LT(differing, actual.size() / 100);
}

// A page added from another PDF is that page: its content with its resources (its text still
// found), its group and the boxes given; a page still open ends first.
TEST(PdfContext, AddedImportedPageIsTheSourcePage) {
  ScratchDir scratch;
  pdfkit::testing::FixturePage page;
  page.mediaBox[2] = 400;
  page.mediaBox[3] = 600;
  page.entries = "/CropBox [20 40 380 500] /Group << /S /Transparency /CS /DeviceRGB >>";
  page.content = "0 g 30 50 100 40 re f 250 420 100 60 re f BT /F1 24 Tf 60 300 Td (Added page) Tj ET";
  const auto source = scratch / "source.pdf";
  testing::writeFile(source, pdfkit::testing::makePdf({page}));

  const auto output = scratch / "copy.pdf";
  auto context = PdfContext::createWithFile(output, {});
  context->beginPage({0, 0, 100, 100});
  context->addImportedPage(source, 0, {0, 0, 400, 600}, {base::Rect{20, 40, 360, 460}, {}, {}, {}}, nullptr);
  EXPECT_FALSE(context->isInPage());
  EXPECT_THROW(context->addImportedPage(source, 1, {0, 0, 400, 600}, {}, nullptr), std::runtime_error);
  context->close();

  const auto check = runProgram("qpdf", {"--check", output.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
  const auto added = pdfkit::EditableDocument::open(output).page(1);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->box(pdfkit::PageBox::crop), (base::Rect{20, 40, 360, 460}));
  EXPECT_TRUE(added->dictionary().getKey("/Group").isDictionary());
  const auto text = runProgram("pdftotext", {"-f", "2", "-l", "2", output.string(), "-"});
  EXPECT_NE(text.stdoutText.find("Added page"), std::string::npos) << text.stdoutText;
  const auto only = scratch / "only.pdf";
  runProgram("qpdf", {output.string(), "--pages", ".", "2", "--", only.string()});
  EXPECT_EQ(rendered(only, scratch / "copy"), rendered(source, scratch / "source"));
}

}  // namespace
}  // namespace zyvocr::platform::quartz
