/*
 * Checks what a caller can read from an error: the displayed text for each kind, the kind and bare
 * cause given back unchanged, and, for errors built from a PDFium or system error, the text
 * derived from it.
 */
#include "quorrel/error/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace quorrel::error {
namespace {

// Callers and JavaScript see only the display text: each variant's prefix must be exact.
TEST(QuorrelError, EachVariantDisplaysItsPrefixAndCause) {
  using Kind = QuorrelError::Kind;
  struct Case {
    Kind kind;
    std::string cause;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {Kind::Pdf, "page not found", "PDF error: page not found"},
      {Kind::Io, "disk full", "IO error: disk full"},
      {Kind::Json, "expected value at line 1 column 1", "JSON error: expected value at line 1 column 1"},
      {Kind::Image, "bad size", "image error: bad size"},
      {Kind::Ocr, "engine gone", "OCR failed: engine gone"},
      {Kind::Conversion, "soffice failed", "conversion error: soffice failed"},
      {Kind::InvalidConfig, "no directory", "invalid config: no directory"},
      {Kind::Message, "invalid --target-pages: x", "invalid --target-pages: x"},
  };
  for (const Case& c : cases) {
    const QuorrelError error(c.kind, c.cause);
    // One side is a std::string, so this compares contents, not pointers.
    EXPECT_EQ(error.what(), c.shown);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.detail(), c.cause);
  }
  // The variants keep their order.
  EXPECT_EQ(static_cast<int>(Kind::Pdf), 0);
  // With Pdf at 0, a variant added or removed anywhere before Message moves this value off 7.
  EXPECT_EQ(static_cast<int>(Kind::Message), 7);
}

TEST(QuorrelError, CarriesThePdfiumErrorAndSystemErrors) {
  const QuorrelError pdf(pdfium::PdfiumError(pdfium::PdfiumError::Kind::PasswordRequired));
  // Both sides are character pointers here, so comparing the texts takes EXPECT_STREQ.
  EXPECT_STREQ(pdf.what(), "PDF error: password required");
  ASSERT_TRUE(pdf.pdfium_error());
  EXPECT_EQ(pdf.pdfium_error()->kind(), pdfium::PdfiumError::Kind::PasswordRequired);

  // The system category brings the numbered suffix: ENOENT has the value 2, hence "(os error 2)"
  // after the system's message.
  const QuorrelError io(std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(io.kind(), QuorrelError::Kind::Io);
  EXPECT_STREQ(io.what(), "IO error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorrel::error
