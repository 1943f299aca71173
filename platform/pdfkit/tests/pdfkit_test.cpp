#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/pdfkit/pdfkit.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "platform/pdfkit/tests/orientation_probe.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::pdfkit {
namespace {

using imageio::AffineTransform;
using testing::FixturePage;
using testing::makePdf;

struct TransformCase {
  base::Rect media;
  int pageRotation;
  base::Rect rect;
  int rotate;
  // Where the media box's lower-left and upper-right corners land.
  base::Point lowerLeft;
  base::Point upperRight;
};

TEST(PdfPageDrawingTransform, TurnsClockwiseCentresAndNeverEnlarges) {
  const TransformCase cases[] = {
      // Identity placement, also for a media box away from the origin.
      {{0, 0, 612, 792}, 0, {0, 0, 612, 792}, 0, {0, 0}, {612, 792}},
      {{100, 200, 300, 400}, 0, {0, 0, 300, 400}, 0, {0, 0}, {300, 400}},
      // One clockwise quarter turn: the lower-left corner goes to the top left.
      {{0, 0, 612, 792}, 0, {0, 0, 792, 612}, 90, {0, 612}, {792, 0}},
      {{0, 0, 612, 792}, 90, {0, 0, 792, 612}, 0, {0, 612}, {792, 0}},
      {{0, 0, 612, 792}, 180, {0, 0, 612, 792}, 0, {612, 792}, {0, 0}},
      {{0, 0, 612, 792}, 90, {0, 0, 612, 792}, 90, {612, 792}, {0, 0}},
      {{0, 0, 612, 792}, 0, {0, 0, 792, 612}, 270, {792, 0}, {0, 612}},
      {{0, 0, 612, 792}, 0, {0, 0, 792, 612}, -90, {792, 0}, {0, 612}},
      {{0, 0, 612, 792}, 0, {0, 0, 792, 612}, 450, {0, 612}, {792, 0}},
      // A larger rectangle: not enlarged, centred.
      {{0, 0, 100, 100}, 0, {0, 0, 300, 200}, 0, {100, 50}, {200, 150}},
      // A smaller one: reduced to fit, aspect kept, centred.
      {{0, 0, 200, 100}, 0, {0, 0, 100, 100}, 0, {0, 25}, {100, 75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::formatNumber(c.pageRotation) + "+" + testing::formatNumber(c.rotate));
    const AffineTransform t = pdfPageDrawingTransform(c.media, c.pageRotation, c.rect, c.rotate, true);
    const base::Point ll = t.apply({c.media.minX(), c.media.minY()});
    const base::Point ur = t.apply({c.media.maxX(), c.media.maxY()});
    EXPECT_NEAR(ll.x, c.lowerLeft.x, 1e-9);
    EXPECT_NEAR(ll.y, c.lowerLeft.y, 1e-9);
    EXPECT_NEAR(ur.x, c.upperRight.x, 1e-9);
    EXPECT_NEAR(ur.y, c.upperRight.y, 1e-9);
  }
}

class PdfkitFiles : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    auto path = dir_ / name;
    zyvocr::testing::writeFile(path, bytes);
    return path;
  }
  zyvocr::testing::ScratchDir dir_;
};

TEST_F(PdfkitFiles, OpenFailuresCarryTheirKind) {
  struct Case {
    const char* name;
    std::string bytes;
    OpenError::Kind kind;
  };
  const Case cases[] = {
      {"text.pdf", "just some text, not a PDF\n", OpenError::Kind::invalidFormat},
      {"empty.pdf", "", OpenError::Kind::invalidFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Document::open(write(c.name, c.bytes));
      ADD_FAILURE() << "opened";
    } catch (const OpenError& e) {
      EXPECT_EQ(e.kind(), c.kind);
    }
  }
  try {
    Document::open(dir_ / "missing.pdf");
    ADD_FAILURE() << "opened";
  } catch (const OpenError& e) {
    EXPECT_EQ(e.kind(), OpenError::Kind::fileNotFound);
  }
}

TEST_F(PdfkitFiles, EncryptedFileNeedsItsPassword) {
  try {
    Document::open(zyvocr::testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf"));
    ADD_FAILURE() << "opened";
  } catch (const OpenError& e) {
    EXPECT_EQ(e.kind(), OpenError::Kind::passwordRequired);
  }
}

TEST_F(PdfkitFiles, PagesAreNumberedFromOneWithStandardisedBoxes) {
  FixturePage reversed;  // corners given in reverse order
  reversed.mediaBox[0] = 400;
  reversed.mediaBox[1] = 500;
  reversed.mediaBox[2] = 100;
  reversed.mediaBox[3] = 100;
  FixturePage rotated;
  rotated.rotate = -90;
  const auto doc = Document::open(write("two.pdf", makePdf({reversed, rotated})));
  EXPECT_EQ(doc.numberOfPages(), 2);
  EXPECT_FALSE(doc.page(0));
  EXPECT_FALSE(doc.page(3));
  EXPECT_FALSE(doc.pageLoads(0));
  EXPECT_FALSE(doc.pageLoads(3));
  EXPECT_TRUE(doc.pageLoads(1) && doc.pageLoads(2));
  const auto first = doc.page(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mediaBox(), (base::Rect{100, 100, 300, 400}));
  EXPECT_EQ(first->rotationAngle(), 0);
  EXPECT_EQ(doc.page(2)->rotationAngle(), 270);
}

// Draws a page the way page rendering does: white ground, page placed by the drawing transform.
imageio::Bitmap drawPage(const Page& page, int rotate, bool printableAnnotations = false) {
  const int total = normalizedRotation(page.rotationAngle() + rotate);
  const bool swap = total == 90 || total == 270;
  const double w = swap ? page.mediaBox().height : page.mediaBox().width;
  const double h = swap ? page.mediaBox().width : page.mediaBox().height;
  auto bitmap = imageio::Bitmap::create(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h));
  imageio::Context context(*bitmap);
  context.setFillColor(1, 1, 1, 1);
  context.fill({0, 0, w, h});
  context.concatenate(pdfPageDrawingTransform(page.mediaBox(), page.rotationAngle(), {0, 0, w, h}, rotate, true));
  page.draw(context, printableAnnotations);
  return std::move(*bitmap);
}

// The media box is the one the page has or inherits from its page tree, with its numbers as
// written, and in the form it is drawn in: corners in order, an empty box a Letter page.
TEST_F(PdfkitFiles, MediaBoxesAreInheritedWrittenAndNormalised) {
  struct Case {
    const char* name;
    FixturePage page;
    base::Rect expected;
  };
  const auto page = [](double l, double b, double r, double t, bool inherited = false, std::string entries = {}) {
    FixturePage p;
    p.mediaBox[0] = l;
    p.mediaBox[1] = b;
    p.mediaBox[2] = r;
    p.mediaBox[3] = t;
    p.mediaBoxOnPageTree = inherited;
    p.entries = std::move(entries);
    return p;
  };
  const Case cases[] = {
      {"decimals as written", page(0, 0, 470.88, 300.1), {0, 0, 470.88, 300.1}},
      {"inherited with its own crop box", page(0, 0, 600, 800, true, "/CropBox [50 50 350 450]"), {0, 0, 600, 800}},
      {"inherited decimals", page(10.3, 0, 470.88, 300.1, true), {10.3, 0, 470.88 - 10.3, 300.1}},
      {"inverted corners", page(612, 792, 0, 0), {0, 0, 612, 792}},
      {"inverted inherited", page(500, 0, 100, 400, true), {100, 0, 400, 400}},
      {"empty", page(0, 0, 0, 0), {0, 0, 612, 792}},
      {"no height", page(0, 100, 300, 100), {0, 0, 612, 792}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = Document::open(write("box.pdf", makePdf({c.page})));
    const auto first = doc.page(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mediaBox(), c.expected);
  }
}

// A page whose media box is inherited draws exactly like the same page holding its own, its crop
// box clipping both.
TEST_F(PdfkitFiles, AnInheritedMediaBoxDrawsLikeThePagesOwn) {
  FixturePage own;
  own.mediaBox[2] = 300;
  own.mediaBox[3] = 200;
  own.entries = "/CropBox [20 20 200 150]";
  own.content = testing::filledRect(0, 0, 300, 200, 0.5) + testing::filledRect(100, 100, 150, 80);
  FixturePage inherited = own;
  inherited.mediaBoxOnPageTree = true;
  const auto a = Document::open(write("own.pdf", makePdf({own}))).page(1);
  const auto b = Document::open(write("inherited.pdf", makePdf({inherited}))).page(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->mediaBox(), a->mediaBox());
  const imageio::Bitmap drawnA = drawPage(*a, 0);
  const imageio::Bitmap drawnB = drawPage(*b, 0);
  ASSERT_EQ(drawnA.width(), 300);
  ASSERT_EQ(drawnB.height(), drawnA.height());
  EXPECT_TRUE(std::equal(drawnA.bytes().begin(), drawnA.bytes().end(), drawnB.bytes().begin()));
  // Outside the crop box the page stays white.
  EXPECT_EQ(drawnB.bytes()[0], 255);
}

TEST_F(PdfkitFiles, PagesTurnClockwiseWithOwnAndExtraRotation) {
  // The mark sits in a media box away from the origin, so a wrong origin shows as a blank page.
  const char* expected[4] = {"big@TL small@BL", "big@TR small@TL", "big@BR small@TR", "big@BL small@BR"};
  for (int own : {0, 90, 180, 270}) {
    FixturePage p;
    p.mediaBox[0] = 50;
    p.mediaBox[1] = 80;
    p.mediaBox[2] = 250;
    p.mediaBox[3] = 380;
    p.rotate = own;
    p.content = testing::orientationMark(50, 80, 200, 300);
    const auto doc = Document::open(write("mark.pdf", makePdf({p})));
    for (int extra : {0, 90, 180, 270}) {
      SCOPED_TRACE("own " + std::to_string(own) + " extra " + std::to_string(extra));
      const auto bitmap = drawPage(*doc.page(1), extra);
      EXPECT_EQ(platform::testing::markLayout(bitmap), expected[((own + extra) / 90) % 4]);
    }
  }
}

// Only the crop box's content is drawn, wherever the page's rotation puts it, and annotation
// appearances are left out.
TEST_F(PdfkitFiles, DrawingShowsTheCropBoxWithoutAnnotations) {
  struct Case {
    int rotate;
    int blackX, blackY, whiteX, whiteY;  // a pixel inside the cropped half and one outside it
  };
  const Case cases[] = {{0, 50, 100, 150, 100}, {90, 100, 150, 100, 50}, {180, 150, 100, 50, 100},
                        {270, 100, 50, 100, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    FixturePage p;
    p.mediaBox[2] = 200;
    p.mediaBox[3] = 200;
    p.rotate = c.rotate;
    p.entries = "/CropBox [0 0 100 200]";  // the left half
    p.content = testing::filledRect(0, 0, 200, 200);
    const auto doc = Document::open(write("crop.pdf", makePdf({p})));
    const auto bitmap = drawPage(*doc.page(1), 0);
    EXPECT_EQ(bitmap.pixel(c.blackX, c.blackY)[0], 0);
    EXPECT_EQ(bitmap.pixel(c.whiteX, c.whiteY)[0], 255);
  }

  FixturePage annotated;
  annotated.mediaBox[2] = 200;
  annotated.mediaBox[3] = 200;
  const std::size_t annotation = testing::firstExtraObject(1);
  annotated.entries = "/Annots [" + std::to_string(annotation) + " 0 R]";
  const std::string appearance = "0 g 0 0 200 200 re f";
  const auto doc = Document::open(write(
      "annotated.pdf",
      makePdf({annotated}, {},
              {"<< /Type /Annot /Subtype /Square /Rect [0 0 200 200] /F 4 /AP << /N " +
                   std::to_string(annotation + 1) + " 0 R >> >>",
               "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length " + std::to_string(appearance.size()) +
                   " >>\nstream\n" + appearance + "\nendstream"})));
  const auto bitmap = drawPage(*doc.page(1), 0);
  EXPECT_EQ(bitmap.pixel(100, 100)[0], 255);
}

// Pages drawn with their printable annotations share one flattening load of the file: each page,
// also one drawn a second time, shows its own annotations and content, as when it is drawn from a
// document opened for it alone.
TEST_F(PdfkitFiles, PrintableAnnotationsOfSeveralPagesDrawAsEachPageAlone) {
  constexpr std::size_t kPages = 3;
  std::vector<FixturePage> pages(kPages);
  std::vector<std::string> extra;
  const std::size_t first = testing::firstExtraObject(kPages);
  for (std::size_t i = 0; i < kPages; ++i) {
    const double x = 20.0 + 50.0 * static_cast<double>(i);
    pages[i].mediaBox[2] = 200;
    pages[i].mediaBox[3] = 200;
    pages[i].content = testing::filledRect(x, 150, 20, 20);
    const std::size_t widget = first + 3 * i;
    pages[i].entries = "/Annots [" + std::to_string(widget) + " 0 R " + std::to_string(widget + 1) + " 0 R]";
    const std::string appearance = testing::filledRect(0, 0, 20, 20);
    // A text field, drawn only from flattened content, and a square drawn as an annotation.
    extra.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) + ") /V (x) /F 4 /Rect [" +
                    testing::formatNumber(x) + " 100 " + testing::formatNumber(x + 20) + " 120] /AP << /N " +
                    std::to_string(widget + 2) + " 0 R >> >>");
    extra.push_back("<< /Type /Annot /Subtype /Square /F 4 /Rect [" + testing::formatNumber(x) + " 50 " +
                    testing::formatNumber(x + 20) + " 70] /AP << /N " + std::to_string(widget + 2) + " 0 R >> >>");
    extra.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " + std::to_string(appearance.size()) +
                    " >>\nstream\n" + appearance + "\nendstream");
  }
  const auto path = write("annotated.pdf", makePdf(pages, {}, extra));
  const auto doc = Document::open(path);
  for (const std::int64_t number : {1, 2, 1, 3, 3}) {
    SCOPED_TRACE(number);
    const auto drawn = drawPage(*doc.page(number), 0, true);
    const auto alone = drawPage(*Document::open(path).page(number), 0, true);
    ASSERT_EQ(drawn.bytes().size(), alone.bytes().size());
    EXPECT_TRUE(std::equal(drawn.bytes().begin(), drawn.bytes().end(), alone.bytes().begin()));
    // Content, field and square of this page (rows counted from the bottom), and nothing of the
    // others.
    const int x = 30 + 50 * static_cast<int>(number - 1);
    for (const int y : {60, 110, 160}) EXPECT_EQ(drawn.pixel(x, y)[0], 0) << y;
    const int other = number == 1 ? 80 : 30;
    for (const int y : {60, 110, 160}) EXPECT_EQ(drawn.pixel(other, y)[0], 255) << y;
  }
}

TEST_F(PdfkitFiles, DrawingOverTransparencyPremultiplies) {
  FixturePage p;
  p.mediaBox[2] = 20;
  p.mediaBox[3] = 20;
  p.content = "1 0 0 rg 0 0 10 20 re f\n";
  const auto doc = Document::open(write("red.pdf", makePdf({p})));
  auto bitmap = imageio::Bitmap::create(20, 20);
  imageio::Context context(*bitmap);
  doc.page(1)->draw(context);
  const auto* red = bitmap->pixel(2, 10);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[3], 255);
  EXPECT_EQ(bitmap->pixel(17, 10)[3], 0);  // the unpainted half stays clear
}

TEST_F(PdfkitFiles, PageStringIsThePagesTextInReadingOrder) {
  FixturePage twoLines;
  twoLines.content = "BT /F1 12 Tf 72 700 Td (Hello World) Tj 0 -20 Td (Second line) Tj ET\n";
  FixturePage blank;
  const auto doc = Document::open(write("text.pdf", makePdf({twoLines, blank})));
  EXPECT_EQ(doc.page(1)->string(), "Hello World\nSecond line");
  EXPECT_EQ(doc.page(2)->string(), "");

  // Characters beyond the Basic Multilingual Plane and outside ASCII come through whole.
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "2 beginbfchar <41> <D83DDE00> <42> <00E9> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  FixturePage mapped;
  mapped.content = "BT /F1 12 Tf 72 700 Td (AB) Tj ET\n";
  const auto astral = Document::open(write("astral.pdf", makePdf({mapped}, cmap)));
  EXPECT_EQ(astral.page(1)->string(), "\xF0\x9F\x98\x80\xC3\xA9");
}

// A long walk through the pages reads them through fresh loads of the file now and then, so that
// PDFium's objects of the pages already read are let go: every page still reads as itself, in any
// order, and a page kept from an earlier load stays usable. Each page's content carries a 300 KB
// comment, so that the walk reads many times what one load may read before it is replaced.
TEST_F(PdfkitFiles, PagesReadAfterManyOthersAreStillTheirOwn) {
  std::vector<FixturePage> pages(70);
  const std::string padding = "%" + std::string(300 * 1024, 'x') + "\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i].content = padding + "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
    pages[i].mediaBox[2] = 600 + static_cast<double>(i);
  }
  const auto doc = Document::open(write("long.pdf", makePdf(pages)));
  const auto first = doc.page(1);
  ASSERT_TRUE(first);
  for (std::int64_t number : {2, 70, 3, 40, 69, 1, 35}) {
    for (int pass = 0; pass < 9; ++pass) {
      const auto page = doc.page(number);
      ASSERT_TRUE(page) << number;
      EXPECT_EQ(page->string(), "Page " + std::to_string(number));
      EXPECT_EQ(page->mediaBox().width, 599 + static_cast<double>(number));
    }
  }
  EXPECT_EQ(doc.numberOfPages(), 70);
  EXPECT_EQ(first->string(), "Page 1");
  EXPECT_FALSE(doc.page(71));
}

// A scanned page reports its image's own density, also when the image is placed turned; a page
// whose text or art is drawn, or whose image covers only part of it, is no scan.
TEST(PageScanResolution, IsTheDensityOfTheImageCoveringThePage) {
  struct Case {
    const char* file;
    std::int64_t page;
    std::optional<double> expected;
  };
  for (const Case& c : {Case{"ocrmypdf/linn.pdf", 1, 300}, Case{"ocrmypdf/ccitt.pdf", 1, 300},
                        Case{"ocrmypdf/rotated_skew.pdf", 1, 300}, Case{"ocrmypdf/2400dpi.pdf", 1, 2400},
                        Case{"ocrmypdf/c02-22.pdf", 1, 150}, Case{"ocrmypdf/multipage.pdf", 5, 72},
                        Case{"ocrmypdf/vector.pdf", 1, std::nullopt},
                        Case{"ocrmypdf/tagged.pdf", 1, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
    const auto found = Document::open(zyvocr::testing::testData(c.file)).page(c.page)->scanResolution();
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_NEAR(*found, *c.expected, *c.expected * 0.05);
    }
  }
}

}  // namespace
}  // namespace zyvocr::platform::pdfkit
