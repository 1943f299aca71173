/*
 * Checks how a single replacement page is built from a source page. Covered are the content stream
 * that draws only a scan's image, the copy that keeps the page's content while turning it, the
 * choice between the replacement kinds, and the transfer of annotations. Most tests write a small
 * PDF into a scratch folder, build the page, and then read its boxes, its objects or the text that
 * pdftotext finds. Inputs that cannot be carried over faithfully have to end in an empty result or
 * an exact error message.
 */
#include "ZyvOCRHelper/export/replacement_page.h"

#include <gtest/gtest.h>

#include <qpdf/QPDFObjectHandle.hh>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "platform/pdfkit/testing/object_checks.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using platform::pdfkit::EditableDocument;
using platform::pdfkit::PageBox;
using platform::pdfkit::testing::FixturePage;
using platform::pdfkit::testing::makePdf;
using platform::pdfkit::testing::expectNumbers;
using platform::pdfkit::testing::expectRect;
using platform::pdfkit::testing::numbersOf;
using platform::pdfkit::testing::pageWithAnnotations;

TEST(ScanImageContent, DrawsTheImageAloneWithSeventeenDecimals) {
  // An image fills the unit square, so the matrix 612 0 0 792 0 0 stretches it over a page of that
  // size. The q and Q pair keeps the matrix from affecting whatever is drawn later.
  EXPECT_EQ(scanImageContent("Im0", {612, 0, 0, 792, 0, 0}),
            "q\n612.00000000000000000 0.00000000000000000 0.00000000000000000 792.00000000000000000 "
            "0.00000000000000000 0.00000000000000000 cm\n/Im0 Do\nQ\n");
  // A name with delimiters is escaped; a negative zero keeps its sign.
  EXPECT_EQ(scanImageContent("I m/0", {0.5, -0.0, 0, 1, 99999999.5, -3}),
            "q\n0.50000000000000000 -0.00000000000000000 0.00000000000000000 1.00000000000000000 "
            "99999999.50000000000000000 -3.00000000000000000 cm\n/I#20m#2F0 Do\nQ\n");
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Refused {
    const char* name;
    platform::imageio::AffineTransform transform;
  };
  // Refusal is an empty result, not an exception. The size limit is tight: 99999999.5 was accepted
  // above, while 100000000 is refused here, and so is a large negative offset.
  for (const Refused& r : {Refused{"Im\xC3\xA9", {1, 0, 0, 1, 0, 0}},
                           Refused{"Im0", {nan, 0, 0, 1, 0, 0}}, Refused{"Im0", {1, 0, 0, inf, 0, 0}},
                           Refused{"Im0", {1, 0, 0, 1, 100'000'000, 0}}, Refused{"Im0", {1, 0, 0, 1, 0, -1e9}}}) {
    EXPECT_FALSE(scanImageContent(r.name, r.transform)) << r.name;
  }
}

class ReplacementPages : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    zyvocr::testing::writeFile(path, bytes);
    return path;
  }
  zyvocr::testing::ScratchDir dir_;
};

// Only the height varies, so that two lines on one page do not cover each other.
ObservationPayload line(std::string text, double y) { return {std::move(text), RectPayload{0.2, y, 0.5, 0.05}, {}}; }

TEST_F(ReplacementPages, PreservedContentTurnsWithItsBoxesAndCarriesItsLines) {
  FixturePage turned;
  turned.entries = "/CropBox [10 20 600 700]";
  turned.content = platform::pdfkit::testing::orientationMark(0, 0, 612, 792);
  FixturePage plain;
  const auto source = SourcePdf::open(write("source.pdf", makePdf({turned, plain})));
  ExportDocumentPayload document;
  document.path = source.path().string();
  document.kind = "pdf";
  // One angle per page: page 0 is turned by 90 degrees and page 1 stays upright, so one source
  // serves both checks.
  document.rotations = std::vector<double>{90, 0};
  const std::vector<ObservationPayload> lines{line("Alpha beta", 0.6), line("Gamma delta", 0.4)};

  auto page = preservedContentReplacementPdfPage(document, source, 0, lines);
  ASSERT_EQ(page.numberOfPages(), 1);
  // A quarter turn clockwise: (x, y) goes to (y, 612 - x).
  expectRect(page.page(0)->box(PageBox::media), {0, 0, 792, 612});
  // The crop box runs from x 10 to 600 and y 20 to 700. Turned, x runs from 20 to 700, and y from
  // 612 - 600 = 12 to 612 - 10 = 602. As origin and size that is 20, 12, 680, 590.
  expectRect(page.page(0)->box(PageBox::crop), {20, 12, 680, 590});
  // The turn is already in the content and the boxes. A rotation entry on top of it would make a
  // viewer turn the page a second time.
  EXPECT_EQ(page.page(0)->rotationAngle(), 0);
  const auto written = dir_ / "page.pdf";
  page.write(written);
  // With "-" as the output name the program prints the text, which shows that the added lines can
  // be extracted from the written file.
  const auto text = zyvocr::testing::runProgram("/usr/bin/pdftotext", {written.string(), "-"});
  EXPECT_NE(text.stdoutText.find("Alpha beta"), std::string::npos) << text.stdoutText;
  EXPECT_NE(text.stdoutText.find("Gamma delta"), std::string::npos) << text.stdoutText;

  // A page with only a media box has that rectangle as each of its five boxes.
  auto onlyMedia = preservedContentReplacementPdfPage(document, source, 1, {});
  for (PageBox which : platform::pdfkit::allPageBoxes) expectRect(onlyMedia.page(0)->box(which), {0, 0, 612, 792});

  // The index is zero-based and the message counts from one: index 2 is the first one past the two
  // pages and is reported as page 3.
  EXPECT_EQ(zyvocr::testing::errorOf([&] { preservedContentReplacementPdfPage(document, source, 2, lines); }),
            "No PDF page 3 in " + document.path + ".");
}

// pdftotext's reading of a written page.
std::string pdftotext(const EditableDocument& page, const std::filesystem::path& path) {
  page.write(path);
  return zyvocr::testing::runProgram("/usr/bin/pdftotext", {path.string(), "-"}).stdoutText;
}

TEST_F(ReplacementPages, EachKindIsOnePageWithTheNewLinesInPlaceOfTheOldLayer) {
  using zyvocr::testing::documentOf;
  using zyvocr::testing::textContent;
  // Both pages carry "Wrong words", the first as a text page and the second on top of a scan, so
  // leftovers of the old text can be recognised in each case.
  const auto source = SourcePdf::open(write(
      "pages.pdf", documentOf({{textContent("Wrong words", 72, 700), "", {}, {}},
                               zyvocr::testing::scanPage(textContent("Wrong words", 72, 700, 3))})));
  ExportDocumentPayload document;
  document.path = source.path().string();
  // The scan kind has to be given the image found on the page, so the lookup must succeed before
  // the cases are built.
  const auto image = fullPagePdfImage(source.page(1)->objects.dictionary());
  ASSERT_TRUE(image);
  struct Case {
    std::int64_t page;
    PdfPageReplacement replacement;
  };
  // The first three kinds all work on the text page. The scan kind runs on page 1, because that is
  // where its image comes from.
  const Case cases[] = {{0, PdfPageReplacement::rasterizedScan({1.5})},
                        {0, PdfPageReplacement::repairedTextLayer({1})},
                        {0, PdfPageReplacement::preservedContent()},
                        {1, PdfPageReplacement::scan(*image)}};
  const std::vector<ObservationPayload> lines{line("Right words", 0.6)};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.replacement.kind()));
    auto page = replacementPdfPage(document, source, c.page, c.replacement, lines, SettingsPayload{});
    ASSERT_EQ(page.numberOfPages(), 1);
    // The page size has to stay the same for each kind, whether the content is copied or drawn
    // anew.
    expectRect(page.page(0)->box(PageBox::media), {0, 0, 612, 792});
    const std::string text = pdftotext(page, dir_ / "page.pdf");
    EXPECT_NE(text.find("Right words"), std::string::npos) << text;
    // Only the vector copy keeps the page's own text.
    const bool keepsOwnText = c.replacement.kind() == PdfPageReplacement::Kind::preservedContent;
    // Comparing two booleans checks both directions: the old words must be there for preserved
    // content and must be gone for the other kinds.
    EXPECT_EQ(text.find("Wrong") != std::string::npos, keepsOwnText) << text;
  }
}

TEST_F(ReplacementPages, PreservedScanContentIsTheImageAloneOrNothing) {
  using zyvocr::testing::scanPage;
  // Builds a one-page PDF, with optional entries for its catalog, and returns the content offered
  // for page 0. The page is taken by value, so the constant cases below are copied and not
  // consumed.
  const auto contentOf = [&](zyvocr::testing::TestPage page, const std::string& catalog = "") {
    const auto source = SourcePdf::open(write("scan.pdf", zyvocr::testing::documentOf({std::move(page)}, catalog)));
    return preservedScanSourceContent(*source.page(0));
  };
  // The old text is dropped without a refusal: the result holds the image and nothing else.
  EXPECT_EQ(contentOf(scanPage(zyvocr::testing::textContent("Old layer", 72, 700, 3))),
            "q\n612.00000000000000000 0.00000000000000000 0.00000000000000000 792.00000000000000000 "
            "0.00000000000000000 0.00000000000000000 cm\n/Im0 Do\nQ\n");
  struct Case {
    const char* what;
    zyvocr::testing::TestPage page;
    std::string catalog;
  };
  const auto withImageEntry = [&](const std::string& entry) {
    auto page = scanPage();
    page.images[0].dictionary += " " + entry;
    return page;
  };
  // The name is changed in the image and in the drawing command together. Changing just one would
  // leave the page without a matching image, and the refusal would not show that the name caused
  // it.
  auto nonAscii = scanPage();
  nonAscii.images[0].name = "Im\xC3\xA9";
  nonAscii.content = zyvocr::testing::fullPageDraw("Im\xC3\xA9");
  // Each case spoils a scan page that would otherwise be accepted in one way. Structure tree and
  // form sit in the catalog, so a page can be refused for something outside itself. The lone "q"
  // is a save without its restore.
  const Case refused[] = {
      {"image mask", withImageEntry("/ImageMask true"), ""},
      {"optional content", withImageEntry("/OC << /Type /OCG /Name (layer) >>"), ""},
      {"external file", withImageEntry("/F (scan.jpg)"), ""},
      {"non-ASCII name", nonAscii, ""},
      {"structure tree", scanPage(), "/StructTreeRoot << /Type /StructTreeRoot >>"},
      {"form", scanPage(), "/AcroForm << /Fields [] >>"},
      {"unbalanced content", scanPage("q"), ""},
      {"more than the image", scanPage("0 0 1 rg 0 0 10 10 re f"), ""},
  };
  for (const Case& c : refused) EXPECT_FALSE(contentOf(c.page, c.catalog)) << c.what;
}

TEST(CarryPageAnnotations, MoveWithTheTurnedPageAndStopAtInternalLinks) {
  // A link can name its target page directly through /Dest or through a GoTo action. Both point at
  // an object of the source file, and both have to be refused.
  const std::string internalLinks[] = {"<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest [4 0 R /Fit] >>",
                                       "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D [4 0 R /Fit] >> >>"};
  for (const std::string& internal : internalLinks) {
    SCOPED_TRACE(internal);
    const auto source = EditableDocument::openData(
        pageWithAnnotations({
            "<< /Type /Annot /Subtype /Highlight /Rect [10 20 110 40] /QuadPoints [10 40 110 40 10 20 110 20] >>",
            "<< /Type /Annot /Subtype /Line /Rect [0 0 50 50] /L [5 5 45 45] >>",
            "<< /Type /Annot /Subtype /Ink /Rect [0 0 50 50] /InkList [[1 2 3 4]] >>",
            "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (https://example.org/) >> >>",
            internal,
            "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>",
        }),
        "source");
    // The target already has the turned size, 792 by 612, as the page would after a quarter turn.
    FixturePage landscape;
    landscape.mediaBox[2] = 792;
    landscape.mediaBox[3] = 612;
    auto target = EditableDocument::openData(makePdf({landscape}), "target");
    auto page = *target.page(0);
    // The failure comes midway: annotations before the link are already on the target page and
    // stay there, while the square after it is not reached.
    EXPECT_EQ(zyvocr::testing::errorOf([&] { carryPageAnnotations(*source.page(0), page, 90); }),
              "This PDF has internal annotation links that cannot be safely moved while adding searchable text. "
              "Export a flattened copy instead.");

    // Reading the written bytes again shows that the annotations are part of the saved file, not
    // only of the page object in memory.
    const auto reread = EditableDocument::openData(target.data(), "written");
    QPDFObjectHandle annots = reread.page(0)->dictionary().getKey("/Annots");
    ASSERT_EQ(annots.getArrayNItems(), 4);  // those before the internal link
    // (x, y) goes to (y, 612 - x).
    expectNumbers(numbersOf(annots.getArrayItem(0).getKey("/QuadPoints")), {40, 602, 40, 502, 20, 602, 20, 502});
    // The corners (10, 20) and (110, 40) land on (20, 602) and (40, 502). A rectangle is then put
    // in order, lower values first, whereas the points above keep their sequence.
    expectNumbers(numbersOf(annots.getArrayItem(0).getKey("/Rect")), {20, 502, 40, 602});
    expectNumbers(numbersOf(annots.getArrayItem(1).getKey("/L")), {5, 607, 45, 567});
    // Ink is a list of strokes, so the points are one level deeper: (1, 2) becomes (2, 611) and
    // (3, 4) becomes (4, 609).
    expectNumbers(numbersOf(annots.getArrayItem(2).getKey("/InkList").getArrayItem(0)), {2, 611, 4, 609});
    EXPECT_EQ(annots.getArrayItem(3).getKey("/A").getKey("/URI").getStringValue(), "https://example.org/");
  }
}

}  // namespace
}  // namespace zyvocr
