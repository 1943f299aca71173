// Screenshots: the resolution rule, the solid-fill test and the rectangle search over pixels made
// here, and the stage over small built PDFs (sizes, page errors and their "[render]" line, solid
// pages, shapes drawn on a page found again in page units).
#include "quorrel/screenshots/screenshots.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/library.h"
#include "quorrel/error/error.h"
#include "quorrel/parser/quorrel.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::screenshots {
namespace {

using zyvocr::testing::PdfFixtureBuilder;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A white, opaque bitmap to draw test shapes on. It owns its bytes, and fill() returns the canvas
// itself so that calls can be chained, later blocks painting over earlier ones.
struct Canvas {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;

  Canvas(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 0xFF) {}
  // Fills a w × h block at (x, y) with colour 0xRRGGBB (alpha stays opaque).
  Canvas& fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t rgb) {
    // Nothing clips the block: it has to lie inside the canvas, or the index leaves the buffer or
    // runs into the next row.
    for (std::uint32_t row = y; row < y + h; ++row) {
      for (std::uint32_t column = x; column < x + w; ++column) {
        std::uint8_t* pixel = &rgba[(std::size_t{row} * width + column) * 4];
        pixel[0] = static_cast<std::uint8_t>(rgb >> 16);
        pixel[1] = static_cast<std::uint8_t>(rgb >> 8);
        pixel[2] = static_cast<std::uint8_t>(rgb);
      }
    }
    return *this;
  }
  // Shapes in pixels: the page is as many units as the canvas has pixels.
  std::vector<ScreenshotRect> rects() const {
    return find_solid_rects(rgba, width, height, static_cast<float>(width), static_cast<float>(height));
  }
};

TEST(Screenshots, ResolutionKeepsTheLongerSideWithin30000Pixels) {
  struct Case {
    float width, height, dpi, expected;
  };
  // 2160000 / 20000 is exactly 108 in floats, so plain equality works. The NaN rows show that a
  // NaN side is ignored and that a NaN dpi yields the cap; the 0 x 0 row shows that a page without
  // extent keeps the dpi as asked.
  for (const Case& c : std::vector<Case>{
           {612, 792, 150, 150},
           {612, 20000, 150, 108},
           {20000, 612, 300, 108},
           {kNaN, 20000, 150, 108},
           {0, 0, 150, 150},
           {612, 20000, kNaN, 108},
       }) {
    EXPECT_EQ(screenshot_dpi(c.width, c.height, c.dpi), c.expected) << c.width << " x " << c.height << " @ " << c.dpi;
  }
}

TEST(Screenshots, SolidFillComparesColourOnly) {
  Canvas blank(40, 30);
  EXPECT_TRUE(is_solid_fill(blank.rgba, 40, 30));
  Canvas faint = blank;
  faint.rgba[4 * 17 + 3] = 0;  // alpha alone differs
  EXPECT_TRUE(is_solid_fill(faint.rgba, 40, 30));
  // The very last pixel differs by one step of red, which catches a loop that stops early or
  // compares loosely.
  EXPECT_FALSE(is_solid_fill(Canvas(40, 30).fill(39, 29, 1, 1, 0xFEFFFF).rgba, 40, 30));
  // The buffer holds 40 x 30 = 1200 pixels, and 40 x 31 would need 1240.
  EXPECT_FALSE(is_solid_fill(blank.rgba, 40, 31));  // fewer bytes than pixels
  EXPECT_FALSE(is_solid_fill(blank.rgba, 0, 30));
}

// With 1000 rows both probes look 4 pixels away. The 3 x 3 square misses both and is dropped; the
// 30 x 20 block hits both and is a box. Around the white hole, the first shape starts at (0, 0)
// and runs down all 1000 rows, but rows 100 to 149 are only 100 pixels wide, so it becomes 100 x
// 1000. The rest is then taken up from (100, 0), (150, 100) and (100, 150), which is also the
// expected order.
TEST(Screenshots, RectangleSearch) {
  struct Case {
    std::string name;
    Canvas canvas;
    std::vector<std::string> expected;  // "color x y w h line|box"
  };
  // 1000 pixels high: the shortest side a shape needs is 5 pixels.
  const std::vector<Case> cases{
      {"a 3 x 400 bar is a line", Canvas(500, 1000).fill(10, 20, 400, 3, 0x000000), {"ff000000 10 20 400 3 line"}},
      {"a 3 x 3 square is nothing", Canvas(500, 1000).fill(10, 20, 3, 3, 0x000000), {}},
      {"a filled box", Canvas(500, 1000).fill(50, 60, 30, 20, 0x12AB3C), {"ff12ab3c 50 60 30 20 box"}},
      {"a white hole is never reported; the black around it is cut into boxes",
       Canvas(500, 1000).fill(0, 0, 500, 1000, 0x000000).fill(100, 100, 50, 50, 0xFFFFFF),
       {"ff000000 0 0 100 1000 box", "ff000000 100 0 400 100 box", "ff000000 150 100 350 900 box",
        "ff000000 100 150 50 850 box"}},
      {"a vertical line below 600 pixels needs 2", Canvas(300, 400).fill(7, 9, 1, 2, 0x0000FF),
       {"ff0000ff 7 9 1 2 line"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const ScreenshotRect& rect : c.canvas.rects()) {
      // Shapes are compared as text so that a failure prints them readably; the casts drop any
      // fraction left by the scaling.
      found.push_back(rect.color + " " + std::to_string(static_cast<int>(rect.x)) + " " +
                      std::to_string(static_cast<int>(rect.y)) + " " + std::to_string(static_cast<int>(rect.width)) +
                      " " + std::to_string(static_cast<int>(rect.height)) + (rect.is_line ? " line" : " box"));
    }
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

// Eight Letter pages; the first shows a black bar and a red box, the last is 20000 points high and
// 10 wide.
std::string eight_pages() {
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 10 + 2i and its content stream the number after it, so the pages take 10 to
  // 24 and the streams 11 to 25, clear of the catalog and the page tree.
  for (int i = 0; i < 8; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 8 >>");
  for (int i = 0; i < 8; ++i) {
    const int page = 10 + 2 * i;
    const std::string box = i == 7 ? "[0 0 10 20000]" : "[0 0 612 792]";
    pdf.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents " + std::to_string(page + 1) + " 0 R >>");
    // PDF coordinates start at the bottom left. The bar covers heights 692 to 694.4 and the red
    // box 72 to 168. At 150 dpi the page is 1650 pixels high and a shape's shortest side 8 pixels:
    // the bar is about 5 thick and counts as a line, the box about 300 x 200. The other pages have
    // empty streams and stay blank.
    pdf.stream(page + 1, "", i == 0 ? "0 g 72 692 288 2.4 re f 1 0 0 rg 72 72 144 96 re f" : "");
  }
  return pdf.build();
}

std::vector<ScreenshotResult> shots(const std::optional<std::vector<std::uint32_t>>& pages, ScreenshotOptions options) {
  // The bytes are declared first and so destroyed last, after the document that was loaded from a
  // view of them; the library likewise outlives the document. The results own their data and can
  // be returned.
  const std::string bytes = eight_pages();
  const pdfium::Library library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(std::string_view(bytes));
  return screenshots(document, pages, options);
}

TEST(Screenshots, PagesRenderedWithWhatIsOnThem) {
  // The list is out of order and names page 2 twice, to show that the order is kept and
  // repetitions are rendered again. The options are given by position: dpi, detect_rects,
  // render_form_fields, continue_on_page_error.
  const auto results = shots(std::vector<std::uint32_t>{2, 8, 1, 2}, {150, true, false, false});
  ASSERT_EQ(results.size(), 4U);
  EXPECT_EQ(results[0].page_num, 2U);
  // 612 x 150 / 72 = 1275 and 792 x 150 / 72 = 1650.
  EXPECT_EQ(results[0].width, 1275U);
  EXPECT_EQ(results[0].height, 1650U);
  EXPECT_TRUE(results[0].is_solid_fill);
  EXPECT_TRUE(results[0].rects.empty());
  EXPECT_EQ(results[0].image.size(), results[3].image.size());
  // The eight bytes that begin a PNG file.
  EXPECT_EQ(std::string(results[0].image.begin(), results[0].image.begin() + 8), "\x89PNG\r\n\x1a\n");
  // 108 dpi: 20000 points become 30000 pixels.
  EXPECT_EQ(results[1].width, 15U);
  // The width follows the same lowered resolution: 10 x 108 / 72 = 15.
  EXPECT_EQ(results[1].height, 30000U);

  const ScreenshotResult& first = results[2];
  EXPECT_FALSE(first.is_solid_fill);
  // The bar comes first because the scan runs from the top row and the bar lies higher on the
  // page.
  ASSERT_EQ(first.rects.size(), 2U);
  EXPECT_EQ(first.rects[0].color, "ff000000");
  EXPECT_TRUE(first.rects[0].is_line);
  // A pixel is 0.48 units wide at 150 dpi, so a tolerance of 1 allows about two pixels of edge
  // rounding.
  EXPECT_NEAR(first.rects[0].x, 72, 1);
  // Results count from the top, so the bar's upper edge at 694.4 becomes 97.6.
  EXPECT_NEAR(first.rects[0].y, 792 - 694.4, 1);
  EXPECT_NEAR(first.rects[0].width, 288, 1);
  EXPECT_EQ(first.rects[1].color, "ffff0000");
  EXPECT_FALSE(first.rects[1].is_line);
  EXPECT_NEAR(first.rects[1].y, 792 - 168, 1);
  EXPECT_NEAR(first.rects[1].height, 96, 1);
  // Without the switch no shapes are searched.
  EXPECT_TRUE(shots(std::vector<std::uint32_t>{1}, {150, false, false, false})[0].rects.empty());
}

TEST(Screenshots, PagesOutOfRange) {
  // The numbers just outside the valid range of 1 to 8, on either side.
  for (const std::uint32_t page : {0U, 9U}) {
    const std::string message = "page " + std::to_string(page) + " out of range (document has 8 pages)";
    try {
      // Page 1 is valid and comes first, yet the call still ends with the error and its picture is
      // not returned.
      shots(std::vector<std::uint32_t>{1, page}, {72, false, false, false});
      ADD_FAILURE() << "page " << page << " rendered";
    } catch (const error::QuorrelError& e) {
      EXPECT_EQ(e.what(), message);
    }
    ::testing::internal::CaptureStderr();
    // The bad page comes first here, so page 3 is reached only if the loop goes on after the
    // failure.
    const auto results = shots(std::vector<std::uint32_t>{page, 3}, {72, false, false, true});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[render] page " + std::to_string(page) + " failed: " + message +
                  " \u2014 skipping its screenshot (continue_on_page_error)\n");
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].page_num, 3U);
  }
  // An absent list means the whole document, and asking for form fields does no harm in one that
  // has none. Even at 10 dpi the narrow last page keeps a pixel: 10 x 10 / 72 = 1.39 rounds to 1.
  EXPECT_EQ(shots(std::nullopt, {10, false, true, false}).size(), 8U);
}

TEST(Screenshots, ParseTakesOneOfEveryExtractedPage) {
  // A form whose text widget extraction draws into the page: the screenshots come from a second
  // opening of the document, with the form's fields drawn.
  PdfFixtureBuilder form = zyvocr::testing::onePageDocument("/MediaBox [0 0 612 792] /Annots [5 0 R]", "");
  form.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 7 0 R >> >> >> >>");
  // Field and widget share one dictionary, which both the page's /Annots and the form's /Fields
  // refer to. The rectangle is 200 x 30, the same size as the appearance's /BBox, so the text is
  // drawn unscaled.
  form.object(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /F 4 /Rect [100 600 300 630] /P 3 0 R "
                 "/AP << /N 6 0 R >> >>");
  form.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 7 0 R >> >>",
              "/Tx BMC BT /Helv 20 Tf 2 8 Td (Ada) Tj ET EMC");
  form.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");

  config::QuorrelConfig config;
  config.ocr_enabled = false;
  config.quiet = true;
  config.extract_screenshots = true;
  config.dpi = 36;
  config.target_pages = "2,4";
  const auto numbers = [](const parser::ParseResult& result) {
    std::vector<std::uint32_t> pages;
    for (const auto& shot : result.screenshots) pages.push_back(shot.page_num);
    return pages;
  };
  EXPECT_EQ(numbers(parser::Quorrel(config).parse(types::PdfBytes{eight_pages()})), (std::vector<std::uint32_t>{2, 4}));

  // The form document has a single page, so the earlier selection of pages 2 and 4 must not carry
  // over.
  config.target_pages.reset();
  config.render_form_fields = true;
  config.extract_form_fields = true;
  const parser::ParseResult result = parser::Quorrel(config).parse(types::PdfBytes{form.build()});
  ASSERT_EQ(result.screenshots.size(), 1U);
  // The page's own content is empty, so a picture that is not one colour shows that the field was
  // drawn.
  EXPECT_FALSE(result.screenshots[0].is_solid_fill);
  ASSERT_EQ(result.pages.size(), 1U);
  // The value also has to reach the extracted text, which checks the extraction side of the same
  // parse.
  EXPECT_NE(result.pages[0].text.find("Ada"), std::string::npos);
}

}  // namespace
}  // namespace quorrel::screenshots
