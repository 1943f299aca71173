// The document loop and the order of work on one page, over small PDFs.
#include "quorrel/extract/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "pdfium/tests/interactive_fixture.h"
#include "quorrel/error/error.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

using pdfium::testing::appearance;
using pdfium::testing::InteractivePage;

// Keeps the items in their stored order, so comparing the result checks reading order and item
// count as well as the wording.
std::vector<std::string> texts(const types::Page& page) {
  std::vector<std::string> out;
  for (const types::TextItem& item : page.textItems) out.push_back(item.text);
  return out;
}

// Reports the page numbers in result order, so one comparison shows both which pages were chosen
// and how they were sorted.
std::vector<std::uint32_t> numbers(const std::vector<types::Page>& pages) {
  std::vector<std::uint32_t> out;
  for (const types::Page& page : pages) out.push_back(page.pageNum);
  return out;
}

TEST(ExtractPages, TargetPagesInPageOrderOutOfRangeOnesIgnored) {
  const auto library = pdfium::Library::init();
  const std::string bytes = zyvocr::testing::textDocument(10).build();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const ExtractedPages result = extract_pages_and_images(document, std::vector<std::uint32_t>{5, 2, 2, 99}, 1000,
                                                         false, nullptr, ExtractOptions{});
  // The request 5, 2, 2, 99 on a ten-page document comes down to 2, 5: the repeated 2 gives one
  // page and 99 gives none. This is an ASSERT because the lines below index both pages.
  ASSERT_EQ(numbers(result.pages), (std::vector<std::uint32_t>{2, 5}));
  // Index 1 is the position in the result, not a page number; the text proves that page number 5
  // carries the content of the fifth page.
  EXPECT_EQ(texts(result.pages[1]), (std::vector<std::string>{"Page 5"}));
  const types::Page& page = result.pages[0];
  EXPECT_EQ(page.width, 612);
  EXPECT_EQ(page.height, 792);
  // Nothing asked for beyond the defaults.
  EXPECT_FALSE(page.annotations || page.formFields || page.structureTree || page.vectorGraphics ||
               page.contentBounds || page.ocrSkew || page.pageLabel);
  // The out-of-range target 99 leaves no error entry either.
  EXPECT_TRUE(result.page_errors.empty());
  EXPECT_FALSE(result.any_flattened);

  // The limit counts attempted pages; without targets every page is wanted.
  const ExtractedPages limited = extract_pages_and_images(document, std::nullopt, 3, false, nullptr, ExtractOptions{});
  EXPECT_EQ(numbers(limited.pages), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(ExtractPages, FailedPagesAreRecordedOrEndTheExtraction) {
  const auto library = pdfium::Library::init();
  const std::string bytes = zyvocr::testing::pageTreeWithBadKids().build();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  ASSERT_EQ(document.page_count(), 4);

  ExtractOptions options;
  options.continue_on_page_error = true;
  // The limit of 3 is used up by pages 1 and 2, which fail, and page 3, which succeeds. If only
  // successes counted, page 4 would be attempted too and would add a page or an error.
  const ExtractedPages result = extract_pages_and_images(document, std::nullopt, 3, false, nullptr, options);
  EXPECT_EQ(numbers(result.pages), (std::vector<std::uint32_t>{3}));
  // The page reading "Page 1" has number 3, because numbering follows the position in the document
  // and failed pages keep their numbers.
  EXPECT_EQ(texts(result.pages[0]), (std::vector<std::string>{"Page 1"}));
  EXPECT_EQ(result.page_errors, (std::vector<types::PageError>{{1, "PDF error: page not found"},
                                                               {2, "PDF error: page not found"}}));

  // With default options the first bad page throws, so the caller gets no partial result. The
  // ADD_FAILURE after the call is needed because a call that returned normally would otherwise
  // pass unnoticed.
  try {
    (void)extract_pages_and_images(document, std::nullopt, 3, false, nullptr, ExtractOptions{});
    ADD_FAILURE() << "no error";
  } catch (const error::QuorrelError& e) {
    EXPECT_STREQ(e.what(), "PDF error: page not found");
  }
}

// "Go" under a web link and "Crossed" with a rule through it; a line and a filled box.
std::string linkedPage() {
  InteractivePage fixture;
  // The rule at y 203.5 runs from x 18 to 60, 3.5 units above the baseline of "Crossed", so it
  // cuts through the letters. The box covers x 20 to 70 and y 20 to 50, clear of both words.
  fixture.content =
      "BT /F1 10 Tf 20 250 Td (Go) Tj ET BT /F1 10 Tf 20 200 Td (Crossed) Tj ET "
      "1 w 18 203.5 m 60 203.5 l S 0 0 1 rg 20 20 50 30 re f";
  fixture.annots = "10 0 R";
  fixture.extra = [](auto& pdf) {
    // The rectangle spans y 245 to 260, which takes in the baseline of "Go" at 250 but not that of
    // "Crossed" at 200, so only one item may receive the link.
    pdf.object(10, "<< /Type /Annot /Subtype /Link /Rect [15 245 60 260] /A << /S /URI /URI (https://go.example) >> >>");
  };
  return fixture.build();
}

TEST(ExtractPages, EverySwitchOnAPageWithALinkAndAStruckWord) {
  const auto library = pdfium::Library::init();
  const std::string bytes = linkedPage();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  // The values are positional, so a switch added to the options needs another true here before
  // this test covers it.
  const ExtractOptions options{true, true, true, true, true, true, true, true, true};
  const ExtractedPages result = extract_pages_and_images(document, std::nullopt, 1000, true, nullptr, options);
  ASSERT_EQ(result.pages.size(), 1u);
  const types::Page& page = result.pages[0];
  ASSERT_EQ(texts(page), (std::vector<std::string>{"Go", "Crossed"}));
  EXPECT_EQ(page.textItems[0].linkUrl, "https://go.example");
  EXPECT_FALSE(page.textItems[0].strikethrough);
  EXPECT_EQ(page.textItems[1].linkUrl, std::nullopt);
  EXPECT_TRUE(page.textItems[1].strikethrough);
  EXPECT_FALSE(page.textItems[0].words.empty());  // word boxes
  EXPECT_FALSE(page.textItems[0].charCodes.empty());  // text metadata
  ASSERT_TRUE(page.annotations);
  ASSERT_EQ(page.annotations->size(), 1u);
  EXPECT_EQ((*page.annotations)[0].uri, "https://go.example");
  // A switch that is on yields a present but possibly empty list; an absent one means the data was
  // not asked for.
  ASSERT_TRUE(page.formFields);
  EXPECT_TRUE(page.formFields->empty());  // no form environment
  ASSERT_TRUE(page.structureTree);
  EXPECT_TRUE(page.structureTree->roots.empty());
  ASSERT_TRUE(page.vectorGraphics);
  ASSERT_TRUE(page.contentBounds);
  // The rule still counts as a graphic although it also marks a word as struck, so the rule and
  // the box make 2.
  EXPECT_EQ(page.graphics.size(), 2u);
  EXPECT_FALSE(result.any_flattened);

  // Without markdown links no item gets a target.
  const ExtractedPages plain = extract_pages_and_images(document, std::nullopt, 1000, false, nullptr, options);
  // The options are the same as before, so the boolean argument alone decides whether items carry
  // link targets.
  EXPECT_EQ(plain.pages[0].textItems[0].linkUrl, std::nullopt);
}

// Page text "Printed" overlapped by a text field whose appearance shows "Zebra" lower in its box.
std::string formPage(bool withAcroForm) {
  InteractivePage fixture;
  fixture.content = "BT /F1 10 Tf 15 250 Td (Printed) Tj ET";
  fixture.annots = "10 0 R";
  // This catalog entry is the only difference between the two variants; the widget annotation is
  // on the page in both.
  if (withAcroForm) fixture.catalogEntries = "/AcroForm << /Fields [10 0 R] >>";
  fixture.extra = [](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /V (Zebra) /Rect [10 200 110 265] "
                   "/AP << /N 20 0 R >> >>");
    // The appearance box is 100 by 65, the same size as the widget's rectangle, so it is only
    // shifted by (10, 200). "Zebra" therefore lands at (15, 205), below "Printed" at y 250, which
    // also lies inside the rectangle.
    pdf.object(20, appearance("0 0 100 65", "/Tx BMC BT /F1 10 Tf 5 5 Td (Zebra) Tj ET EMC"));
  };
  return fixture.build();
}

TEST(ExtractPages, WidgetTextIsReadFromTheFlattenedPageOnlyWithAForm) {
  const auto library = pdfium::Library::init();
  // Both blocks share these options, so any difference in their results comes from the document.
  ExtractOptions options;
  options.form_fields = true;
  {
    const std::string bytes = formPage(true);
    const pdfium::Document document = library.load_document_from_bytes(bytes);
    const ExtractedPages result = extract_pages_and_images(document, std::nullopt, 1000, false, nullptr, options);
    ASSERT_EQ(result.pages.size(), 1u);
    // "Printed" was read before flattening too; it is not added again.
    EXPECT_EQ(texts(result.pages[0]), (std::vector<std::string>{"Printed", "Zebra"}));
    EXPECT_EQ(result.flattened_pages, (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(result.any_flattened);
    ASSERT_TRUE(result.pages[0].formFields);
    ASSERT_EQ(result.pages[0].formFields->size(), 1u);
    const types::FormField& field = (*result.pages[0].formFields)[0];
    EXPECT_EQ(field.id, "field");
    EXPECT_EQ(field.value, "Zebra");
    // The rectangle is measured from the top left of a page 300 high: PDF y 265 becomes 300 - 265
    // = 35, the width is 110 - 10 = 100 and the height 265 - 200 = 65.
    EXPECT_EQ(field.rect, (types::Rect{10, 35, 100, 65}));
    // The document itself keeps its widget.
    EXPECT_EQ(document.page(0).annotations(pdfium::Edges{0, 300, 200, 0}).size(), 1u);
  }
  {
    // The same widget in a document without a form: nothing is flattened and no field is listed.
    const std::string bytes = formPage(false);
    const pdfium::Document document = library.load_document_from_bytes(bytes);
    const ExtractedPages result = extract_pages_and_images(document, std::nullopt, 1000, false, nullptr, options);
    EXPECT_EQ(texts(result.pages[0]), (std::vector<std::string>{"Printed"}));
    EXPECT_TRUE(result.flattened_pages.empty());
    // Checked after the extraction, so it shows that the call itself created no companion.
    EXPECT_EQ(document.companion(), nullptr);
    ASSERT_TRUE(result.pages[0].formFields);
    EXPECT_TRUE(result.pages[0].formFields->empty());
  }
}

TEST(ExtractPages, EverySharedPdfOpensOrFailsAndExtractsWithEverySwitch) {
  const auto library = pdfium::Library::init();
  const ExtractOptions options{true, true, true, true, true, true, true, true, true};
  int extracted = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(zyvocr::testing::testData(""))) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().string());
    // A document that cannot be opened is accepted if its error has a message. Exceptions not
    // derived from PdfiumError are not caught here and fail the test.
    try {
      const pdfium::Document document = library.load_document(entry.path().string());
      const ExtractedPages result = extract_pages_and_images(document, std::nullopt, 1000, true, nullptr, options);
      // Each page must end up as a result or as an error, never vanish. The equality holds only
      // for documents of at most 1000 pages, the limit passed above.
      EXPECT_EQ(result.pages.size() + result.page_errors.size(), static_cast<std::size_t>(document.page_count()));
      ++extracted;
    } catch (const pdfium::PdfiumError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
  // Guards against an empty folder or a library that rejects everything, where the loop would pass
  // without checking an extraction; at least 21 documents must get through.
  EXPECT_GT(extracted, 20);
}

}  // namespace
}  // namespace quorrel::extract
