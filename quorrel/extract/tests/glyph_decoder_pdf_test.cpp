#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "quorrel/extract/glyph_decoder.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::extract {
namespace {

// A Helvetica whose /Differences give codes 65 and 66 the glyph names uni00E9 and Delta, with
// neither a ToUnicode map nor a base encoding: the font is untrusted, and the decoder reads the
// names through PDFium.
std::string differences_pdf() {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R >>");
  pdf.stream(4, "", "BT /F1 12 Tf 72 700 Td (AB) Tj ET");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                "/Encoding << /Type /Encoding /Differences [65 /uni00E9 /Delta] >> >>");
  return pdf.build();
}

TEST(GlyphDecoderFromPdf, DecodesGlyphNamesOfAnUntrustedFont) {
  const std::string bytes = differences_pdf();
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const pdfium::Page page = document.page(0);
  const pdfium::TextPage text = page.text();
  ASSERT_GE(text.char_count(), 2);
  GlyphDecoder decoder({}, nullptr, false);
  std::string decoded;
  for (const pdfium::TextChar c : text.chars()) {
    if (!c.text_object()) {
      continue;
    }
    const pdfium::CharRef ref{std::nullopt, c};
    // Whatever PDFium made of the names, a private-use value forces the decoder to answer.
    const auto piece = decoder.decode(ref, 0xE000);
    ASSERT_TRUE(piece) << c.char_code();
    decoded += *piece;
  }
  EXPECT_EQ(decoded, "\u00E9\u0394");
}

}  // namespace
}  // namespace quorrel::extract
