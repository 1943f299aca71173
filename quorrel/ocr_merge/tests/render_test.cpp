// Rendering the pages that need OCR: the resolution cap, pixel formats, batches, the facts each
// raster carries for the merge, form fields, and failures.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "pdfium/tests/interactive_fixture.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/text_pass.h"
#include "quorrel/ocr_merge/render.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::ocr_merge {
namespace {

// A document's pages as extraction leaves them: number, viewport size and text items.
class ExtractedPages {
 public:
  explicit ExtractedPages(const pdfium::Document& document) {
    const int count = document.page_count();
    items_.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
      const pdfium::Page page = document.page(index);
      const pdfium::Edges viewBox = page.view_box_or_size();
      const pdfium::Size size = page.viewport_size(viewBox);
      items_.push_back(extract::text_pass(page, viewBox, page.path_objects(viewBox), nullptr, false, false));
      pages_.push_back({static_cast<std::uint64_t>(index) + 1, size.width, size.height, items_.back()});
    }
  }
  std::span<const PageText> pages() const { return pages_; }

 private:
  std::vector<std::vector<types::TextItem>> items_;
  std::vector<PageText> pages_;
};

// A PDF opened from its bytes, and its pages as extraction leaves them. Holds the PDFium lock: one
// at a time.
struct OpenedPdf {
  explicit OpenedPdf(std::string pdf)
      : bytes(std::move(pdf)), document(library.load_document_from_bytes(bytes)), extracted(document) {}
  static OpenedPdf shared(const std::string& file) {
    return OpenedPdf(zyvocr::testing::readFile(zyvocr::testing::testData(file)));
  }
  OcrRenderBatch render(const OcrRenderOptions& options, std::size_t start = 0, std::uint64_t max = 0) const {
    return render_pages_for_ocr_capped(document, extracted.pages(), start, options, max);
  }

  pdfium::Library library = pdfium::Library::init();
  std::string bytes;
  pdfium::Document document;
  ExtractedPages extracted;
};

OcrRenderOptions greyAt(float dpi) {
  OcrRenderOptions options;
  options.dpi = dpi;
  options.grayscale = true;
  return options;
}

std::vector<std::uint64_t> numbers(const OcrRenderBatch& batch) {
  std::vector<std::uint64_t> out;
  for (const OcrRaster& raster : batch.rasters) out.push_back(raster.page_number);
  return out;
}

// Share of the pixels of a grey raster inside the pixel rectangle that are dark.
double darkShare(const OcrRaster& raster, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  std::size_t dark = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) dark += raster.pixels[std::size_t{y} * raster.width + x] < 128 ? 1u : 0u;
  }
  return static_cast<double>(dark) / static_cast<double>((x1 - x0) * (y1 - y0));
}

TEST(OcrRender, ResolutionIsCappedAtAFourThousandPixelSide) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float dpi, width, height, expected;
  };
  for (const Case& c : {
           Case{150, 612, 792, 150},
           Case{600, 612, 792, 294912.0f / 792},
           Case{600, 792, 612, 294912.0f / 792},
           Case{150, 2160, 2160, 294912.0f / 2160},
           Case{150, nan, 2160, 294912.0f / 2160},  // a NaN width counts as the height
           Case{150, 0, 0, 150},
           Case{150, -5000, -5000, 150},
       }) {
    EXPECT_EQ(ocr_render_dpi(c.dpi, c.width, c.height), c.expected) << c.dpi << " " << c.width << " " << c.height;
  }
}

TEST(OcrRender, AScanIsReadAtItsOwnResolutionWithinBounds) {
  struct Case {
    float dpi;
    std::optional<double> scan;
    float expected;
  };
  for (const Case& c : {
           Case{150, std::nullopt, 150},  // no scan
           Case{150, 300, 300},
           Case{150, 1000, 600},
           Case{150, 96, 150},  // never below the configured resolution
           Case{900, 600, 900},
           Case{150, std::numeric_limits<double>::quiet_NaN(), 150},
           Case{150, 0, 150},
       }) {
    EXPECT_EQ(ocr_scan_dpi(c.dpi, c.scan), c.expected) << c.dpi << " " << c.scan.value_or(-1);
  }
}

TEST(OcrRender, LargePagesComeOutAtMostFourThousandPixelsLong) {
  struct Case {
    const char* mediaBox;
    float dpi;
    float expectedDpi;
    std::uint32_t width, height;
  };
  for (const Case& c : {
           Case{"[0 0 612 792]", 150, 150, 1275, 1650},
           Case{"[0 0 612 792]", 600, 294912.0f / 792, 3165, 4096},  // 612 / 792 of 4096
           // A user unit of 10 makes the page 7920 points long: still 4096 pixels.
           Case{"[0 0 612 792] /UserUnit 10", 150, 294912.0f / 7920, 3165, 4096},
       }) {
    // "Page 1" alone is too little text: the page needs OCR.
    const OpenedPdf letter(zyvocr::testing::textDocument(1, c.mediaBox).build());
    const OcrRenderBatch batch = letter.render(greyAt(c.dpi));
    ASSERT_EQ(batch.rasters.size(), 1u) << c.mediaBox;
    EXPECT_EQ(batch.rasters[0].dpi, c.expectedDpi) << c.mediaBox << " at " << c.dpi;
    EXPECT_EQ(batch.rasters[0].width, c.width) << c.mediaBox << " at " << c.dpi;
    EXPECT_EQ(batch.rasters[0].height, c.height) << c.mediaBox << " at " << c.dpi;
  }
}

TEST(OcrRender, SquarePageOfMultipageAtDefaultResolution) {
  const OpenedPdf multipage = OpenedPdf::shared("ocrmypdf/multipage.pdf");
  const OcrRenderBatch batch = multipage.render(greyAt(150), 1, 1);
  ASSERT_EQ(numbers(batch), std::vector<std::uint64_t>{2});
  EXPECT_EQ(batch.resume, 2u);
  const OcrRaster& raster = batch.rasters[0];
  EXPECT_EQ(raster.dpi, 294912.0f / 2160);
  EXPECT_EQ(raster.width, 4096u);
  EXPECT_EQ(raster.height, 4096u);
  EXPECT_EQ(raster.pixels.size(), 4096u * 4096u);
  EXPECT_FALSE(raster.supplementary);  // scanned
  EXPECT_FALSE(raster.invisible_text_layer);
}

TEST(OcrRender, GreyAndColourPixelsAndTheTextOnThePage) {
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(1, "[0 0 200 100]");
  pdf.stream(5, "", "BT /F1 40 Tf 10 40 Td (Word) Tj ET");
  const OpenedPdf word(pdf.build());
  OcrRenderOptions options = greyAt(72);
  for (const bool grey : {true, false}) {
    options.grayscale = grey;
    const OcrRenderBatch batch = word.render(options);
    ASSERT_EQ(batch.rasters.size(), 1u);
    const OcrRaster& raster = batch.rasters[0];
    EXPECT_EQ(raster.width, 200u);
    EXPECT_EQ(raster.height, 100u);
    EXPECT_EQ(raster.dpi, 72.0f);
    const std::size_t channels = grey ? 1 : 3;
    ASSERT_EQ(raster.pixels.size(), 200u * 100u * channels);
    // The word is drawn in the lower half of the page (rows from the top), the top rows are white.
    std::size_t darkBelow = 0;
    for (std::size_t i = 30 * 200 * channels; i < raster.pixels.size(); ++i) darkBelow += raster.pixels[i] < 64 ? 1u : 0u;
    EXPECT_GT(darkBelow, 100u);
    for (std::size_t i = 0; i < 10 * 200 * channels; ++i) ASSERT_EQ(raster.pixels[i], 255) << i;
    EXPECT_FALSE(raster.supplementary);  // no text to speak of
  }
}

TEST(OcrRender, BatchesResumeWhereTheyStopped) {
  const OpenedPdf five(zyvocr::testing::textDocument(5, "[0 0 100 100]").build());
  const OcrRenderOptions options = greyAt(36);
  OcrRenderBatch batch = five.render(options, 0, 2);
  EXPECT_EQ(numbers(batch), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(batch.resume, 2u);
  batch = five.render(options, batch.resume, 2);
  EXPECT_EQ(numbers(batch), (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(batch.resume, 4u);
  batch = five.render(options, batch.resume, 2);
  EXPECT_EQ(numbers(batch), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(batch.resume, 5u);
  batch = five.render(options);
  EXPECT_EQ(numbers(batch), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(batch.resume, 5u);
}

TEST(OcrRender, RasterFactsForTheMerge) {
  struct Case {
    const char* file;
    std::vector<std::uint64_t> pages;
    bool supplementary;
    bool invisible;
  };
  for (const Case& c : {
           // Sparse text only: OCR supplements the text layer.
           Case{"ocrmypdf/tagged.pdf", {1, 2}, true, false},
           // A scan under an invisible OCR layer.
           Case{"ocrmypdf/graph_ocred.pdf", {1}, false, true},
           // Nothing needs OCR: no raster, and the batch ends after the last page.
           Case{"camelot/m27.pdf", {}, false, false},
       }) {
    const OpenedPdf pdf = OpenedPdf::shared(c.file);
    const OcrRenderBatch batch = pdf.render(greyAt(20));
    EXPECT_EQ(numbers(batch), c.pages) << c.file;
    EXPECT_EQ(batch.resume, pdf.extracted.pages().size()) << c.file;
    for (const OcrRaster& raster : batch.rasters) {
      EXPECT_EQ(raster.supplementary, c.supplementary) << c.file << " page " << raster.page_number;
      EXPECT_EQ(raster.invisible_text_layer, c.invisible) << c.file << " page " << raster.page_number;
    }
  }
}

// A 200 × 300 page with a filled text field that has no appearance of its own: only a form
// environment draws its value. Field box: x 20 to 180, y 200 to 240 (from the bottom).
std::string unpaintedFieldPage() {
  pdfium::testing::InteractivePage fixture;
  fixture.annots = "10 0 R";
  fixture.catalogEntries = "/AcroForm << /Fields [10 0 R] /DA (/F1 0 Tf 0 g) /DR << /Font << /F1 5 0 R >> >> >>";
  fixture.extra = [](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (HELLO HELLO) /DA (/F1 24 Tf 0 g) /F 4 "
                   "/Rect [20 200 180 240] /P 3 0 R >>");
  };
  return fixture.build();
}

TEST(OcrRender, FormFieldsAreDrawnWhenAsked) {
  const OpenedPdf field(unpaintedFieldPage());
  OcrRenderOptions options = greyAt(72);
  for (const bool drawFields : {false, true}) {
    options.render_form_fields = drawFields;
    const OcrRenderBatch batch = field.render(options);
    ASSERT_EQ(batch.rasters.size(), 1u);
    // Rows 60 to 100 from the top hold the field.
    const double inField = darkShare(batch.rasters[0], 20, 60, 180, 100);
    if (drawFields) {
      EXPECT_GT(inField, 0.03);
    } else {
      EXPECT_EQ(inField, 0.0);
    }
  }
}

// A widget that is not printable: rendering for OCR (as printing) leaves it out, while flattening
// for display draws it into the page. Its appearance is a black box at x 20 to 120, y 200 to 250.
std::string screenOnlyWidgetPage() {
  pdfium::testing::InteractivePage fixture;
  fixture.annots = "10 0 R";
  fixture.catalogEntries = "/AcroForm << /Fields [10 0 R] >>";
  fixture.extra = [](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (box) /F 0 /Rect [20 200 120 250] /P 3 0 R "
                   "/AP << /N 11 0 R >> >>");
    pdf.object(11, pdfium::testing::appearance("0 0 100 50", "0 g 0 0 100 50 re f"));
  };
  return fixture.build();
}

TEST(OcrRender, FlattenedPagesComeFromTheCompanionCopy) {
  const OpenedPdf widget(screenOnlyWidgetPage());
  OcrRenderOptions options = greyAt(72);
  const OcrRenderBatch plain = widget.render(options);
  ASSERT_EQ(plain.rasters.size(), 1u);
  EXPECT_EQ(darkShare(plain.rasters[0], 30, 60, 110, 90), 0.0);
  EXPECT_EQ(widget.document.companion(), nullptr);

  options.flatten_pages = {1};
  // Twice over the same document: the second time the companion's page is flattened already.
  for (int pass = 0; pass < 2; ++pass) {
    const OcrRenderBatch flattened = widget.render(options);
    ASSERT_EQ(flattened.rasters.size(), 1u);
    EXPECT_EQ(darkShare(flattened.rasters[0], 30, 60, 110, 90), 1.0) << "pass " << pass;
    EXPECT_NE(widget.document.companion(), nullptr);
  }
  // With the form environment asked for too, the companion's page is drawn without it.
  options.render_form_fields = true;
  const OcrRenderBatch both = widget.render(options);
  ASSERT_EQ(both.rasters.size(), 1u);
  EXPECT_EQ(darkShare(both.rasters[0], 30, 60, 110, 90), 1.0);
}

TEST(OcrRender, PageFailures) {
  const OpenedPdf three(zyvocr::testing::textDocument(3, "[0 0 100 100]").build());
  const pdfium::Document& document = three.document;
  // The parse's page records; the third names a page the document does not have.
  std::vector<types::Page> pages(4);
  const std::uint32_t pageNumbers[] = {1, 2, 9, 3};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i].pageNum = pageNumbers[i];
    pages[i].width = 100;
    pages[i].height = 100;
  }
  OcrRenderOptions options = greyAt(36);
  options.continue_on_page_error = true;
  ::testing::internal::CaptureStderr();
  const OcrRenderBatch kept = render_pages_for_ocr_capped(document, pages, 0, options, 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(numbers(kept), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(kept.resume, 4u);
  EXPECT_EQ(log,
            "[ocr] render failed for page 9: PDF error: page not found — keeping native text without OCR "
            "(continue_on_page_error)\n");

  options.continue_on_page_error = false;
  try {
    (void)render_pages_for_ocr_capped(document, pages, 0, options, 0);
    ADD_FAILURE() << "no error";
  } catch (const error::QuorrelError& e) {
    EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Pdf);
    EXPECT_STREQ(e.what(), "PDF error: page not found");
  }
  // A batch that stops before the bad page is unaffected.
  EXPECT_EQ(numbers(render_pages_for_ocr_capped(document, pages, 0, options, 2)), (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace quorrel::ocr_merge
