// The pipeline's triage stage over a real document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/error/error.h"
#include "quorrel/stages/page_complexity.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::stages {
namespace {

// Page numbers count from 1. The PageText overload and the one taking the parse's record are each
// run once, both with no text items, so the reasons must come from the page itself.
TEST(PageComplexityStage, TriagesThePageOfTheGivenNumber) {
  const auto library = pdfium::Library::init();
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(2);
  // Page 2 holds a page-sized image and nothing else: a scan.
  pdf.stream(7, "", "q 612 0 0 792 0 0 cm /Im Do Q");
  // The MediaBox matches the scale in the content stream, so the image covers the page edge to
  // edge.
  pdf.raw(6, "6 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R "
             "/Resources << /XObject << /Im 20 0 R >> >> >>\nendobj\n");
  // One pixel of 8-bit gray needs exactly one byte of data.
  pdf.stream(20, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string(1, '\x80'));
  // PDFium reads an in-memory document from its buffer while it is open; as a named local declared
  // before the document, the buffer is destroyed after it.
  const std::string bytes = pdf.build();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const std::vector<types::TextItem> none;

  const ocr_merge::PageComplexityStats first = page_complexity(document, ocr_merge::PageText{1, 612, 792, none});
  EXPECT_EQ(first.pageNumber, 1u);
  EXPECT_EQ(first.reasons, std::vector{ocr_merge::ComplexityReason::NoText});
  types::Page record;  // the parse's page record
  record.pageNum = 2;
  record.width = 612;
  record.height = 792;
  const ocr_merge::PageComplexityStats second = page_complexity(document, record);
  EXPECT_EQ(second.pageNumber, 2u);
  EXPECT_EQ(second.reasons, std::vector{ocr_merge::ComplexityReason::Scanned});

  // 0 lies below the first page and 3 just past the last of two; 2^40 would become 0 if cut to 32
  // bits.
  for (const std::uint64_t missing : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{1} << 40}) {
    try {
      (void)page_complexity(document, ocr_merge::PageText{missing, 612, 792, none});
      // Reached only when the call returns, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error for page " << missing;
    } catch (const error::QuorrelError& e) {
      EXPECT_STREQ(e.what(), "PDF error: page not found") << missing;
    }
  }
}

}  // namespace
}  // namespace quorrel::stages
