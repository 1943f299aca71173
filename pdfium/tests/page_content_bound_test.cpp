// A page whose content streams, with the forms and Type3 glyph procedures they draw, decode past
// the bound is refused before PDFium reads it, with a message naming the page; pages at the bound,
// and pages whose raw size alone cannot show they are within it, load. A form counts as often as
// it is drawn.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "pdfium/pdfium.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::pdfium {
namespace {

using zyvocr::testing::deflate;
using zyvocr::testing::PdfFixtureBuilder;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2 + 1);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xF]);
  }
  return out + ">";
}

// Text that deflates to about a third of its size: the raw sizes of a few such streams, times the
// most deflate can inflate, pass the bound although their content is small.
std::string variedContent(int seed) {
  std::string text;
  unsigned state = 2166136261U + static_cast<unsigned>(seed);
  while (text.size() < 120'000) {
    state = state * 16777619U + 0x9E3779B9U;
    text += "% " + std::to_string(state) + " " + std::to_string(state >> 7) + "\n";
  }
  return text;
}

// Pages `refused` (0-based) are refused before loading, with the message naming them; the pages
// `loads` load.
void expectPages(const Document& document, std::initializer_list<int> refused, std::initializer_list<int> loads) {
  for (const int index : refused) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(document.page_content_too_large(index));
    try {
      (void)document.page(index);
      ADD_FAILURE() << "the page loaded";
    } catch (const PdfiumError& e) {
      EXPECT_EQ(e.kind(), PdfiumError::Kind::PageNotFound);
      EXPECT_EQ(std::string(e.what()),
                "The content of page " + std::to_string(index + 1) + " is larger than the limit of 64 MiB.");
    }
  }
  for (const int index : loads) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(document.page_content_too_large(index));
    EXPECT_NO_THROW((void)document.page(index));
  }
}

TEST(PdfiumPageContentBound, PagesPastTheBoundAreRefusedByNumberAndTheOthersLoad) {
  const auto library = Library::init();
  const std::size_t bound = kMaxPageContentBytes;
  PdfFixtureBuilder pdf = zyvocr::testing::textDocument(5);
  const std::string half = deflate(std::string(bound / 2 + 1, ' '));
  // Page 2: two streams that pass the bound only together.
  pdf.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [20 0 R 21 0 R] >>");
  pdf.stream(20, "/Filter /FlateDecode", half).stream(21, "/Filter /FlateDecode", half);
  // Page 3: exactly the bound, behind a filter chain that is decoded to be counted.
  pdf.stream(9, "/Filter [/ASCIIHexDecode /FlateDecode]", hex(deflate(std::string(bound, ' '))));
  // Page 4: one byte past it.
  pdf.stream(11, "/Filter /FlateDecode", deflate(std::string(bound + 1, ' ')));
  // Page 5: three streams whose raw sizes cannot bound them, decoded and counted.
  pdf.object(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                 "/Contents [22 0 R 23 0 R 13 0 R] >>");
  pdf.stream(22, "/Filter /FlateDecode", deflate(variedContent(1)))
      .stream(23, "/Filter /FlateDecode", deflate(variedContent(2)));
  ASSERT_GT(deflate(variedContent(1)).size() * 3 * 1032, bound);
  const std::string bytes = pdf.build();
  const Document document = library.load_document_from_bytes(bytes);

  expectPages(document, {1, 3}, {0, 2, 4});
  EXPECT_EQ(page_content_too_large_message(3, "/tmp/a.pdf"),
            "The content of page 4 in /tmp/a.pdf is larger than the limit of 64 MiB.");
}

TEST(PdfiumPageContentBound, FormsAndGlyphProceduresCountWithThePageThatDrawsThem) {
  const auto library = Library::init();
  const std::size_t bound = kMaxPageContentBytes;
  PdfFixtureBuilder pdf = zyvocr::testing::textDocument(6);
  const auto page = [&](int number, const std::string& resources, const std::string& content) {
    pdf.object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + resources +
                           " >> /Contents " + std::to_string(number + 1) + " 0 R >>");
    pdf.stream(number + 1, "", content);
  };
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";
  pdf.stream(30, form + "/Filter /FlateDecode", deflate(std::string(bound + 1, ' ')));
  const std::string half = deflate(std::string(bound / 2 + 1, ' '));
  pdf.stream(33, form + "/Filter /FlateDecode", half).stream(34, form + "/Filter /FlateDecode", half);
  // Page 1: one form past the bound.
  page(4, "/XObject << /Fm0 30 0 R >>", "q /Fm0 Do Q");
  // Page 2: a chain of forms whose last two pass the bound together.
  pdf.stream(31, form + "/Resources << /XObject << /B 32 0 R >> >>", "/B Do");
  pdf.stream(32, form + "/Resources << /XObject << /C 33 0 R /D 34 0 R >> >>", "/C Do /D Do");
  page(6, "/XObject << /A 31 0 R >>", "/A Do");
  // Page 3: one form of half the bound drawn twice: PDFium reads it twice.
  page(8, "/XObject << /H 33 0 R >>", "/H Do /H Do");
  // Page 4: a form past the bound that the page holds but never draws.
  page(10, "/XObject << /Fm0 30 0 R /H 33 0 R >>", "/H Do");
  // Page 5: a Type3 font whose one glyph procedure is past the bound, selected by the page.
  pdf.object(40, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << /a 30 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                 "/FirstChar 97 /LastChar 97 /Widths [1000] >>");
  page(12, "/Font << /T3 40 0 R >>", "BT /T3 12 Tf (a) Tj ET");
  // Page 6: a form that draws itself, and the bomb behind it.
  pdf.stream(35, form + "/Resources << /XObject << /Self 35 0 R /Fm0 30 0 R >> >>", "/Self Do /Fm0 Do");
  page(14, "/XObject << /Loop 35 0 R >>", "/Loop Do");
  const std::string bytes = pdf.build();
  const Document document = library.load_document_from_bytes(bytes);

  expectPages(document, {0, 1, 2, 4, 5}, {3});
}

}  // namespace
}  // namespace quorrel::pdfium
