/*
 * Fixes an error's text at construction: the PDFium and system error constructors first delegate
 * to the one taking a kind and a detail, which gives the prefixed text to std::runtime_error and
 * keeps the bare cause, and only then store the original error beside it.
 */
#include "quorrel/error/error.h"

#include <string>

namespace quorrel::error {

namespace {

std::string_view prefix(QuorrelError::Kind kind) {
  switch (kind) {
    case QuorrelError::Kind::Pdf: return "PDF error: ";
    case QuorrelError::Kind::Io: return "IO error: ";
    case QuorrelError::Kind::Json: return "JSON error: ";
    case QuorrelError::Kind::Image: return "image error: ";
    case QuorrelError::Kind::Ocr: return "OCR failed: ";
    case QuorrelError::Kind::Conversion: return "conversion error: ";
    case QuorrelError::Kind::InvalidConfig: return "invalid config: ";
    case QuorrelError::Kind::Message: return "";
  }
  // Reached only by a value outside the enumerators, which then displays its cause alone.
  return "";
}

std::string io_text(const std::error_code& code) {
  // In other categories the value need not be an operating system error number, so the message
  // stands alone.
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    return code.message() + " (os error " + std::to_string(code.value()) + ")";
  }
  return code.message();
}

}  // namespace

std::string QuorrelError::display(Kind kind, std::string_view detail) {
  std::string text(prefix(kind));
  text += detail;
  return text;
}

// The base is initialised before the members, so display reads detail before it is moved into
// detail_.
QuorrelError::QuorrelError(Kind kind, std::string detail)
    : std::runtime_error(display(kind, detail)), kind_(kind), detail_(std::move(detail)) {}

QuorrelError::QuorrelError(const pdfium::PdfiumError& error) : QuorrelError(Kind::Pdf, error.what()) {
  pdfiumError_ = error;
}

QuorrelError::QuorrelError(const std::error_code& code) : QuorrelError(Kind::Io, io_text(code)) { ioCode_ = code; }

}  // namespace quorrel::error
