/*
 * Gives each error kind two texts, a sentence for what() and the variant's own name, and maps
 * PDFium's last-error codes to kinds. An error built from a kind alone takes the sentence as its
 * message; one built with text carries that text instead, with the kind still readable beside it.
 * A new kind needs a case in both switches.
 */
#include "pdfium/error.h"

#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

PdfiumError::PdfiumError(Kind kind) : std::runtime_error(std::string(displayText(kind))), kind_(kind) {}
PdfiumError::PdfiumError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}

std::string_view PdfiumError::displayText(Kind kind) {
  switch (kind) {
    case Kind::Unknown: return "unknown pdfium error";
    case Kind::FileNotFound: return "file not found";
    case Kind::InvalidFormat: return "invalid PDF format";
    case Kind::PasswordRequired: return "password required";
    case Kind::IncorrectPassword: return "incorrect password";
    case Kind::UnsupportedSecurity: return "unsupported security handler";
    case Kind::PageNotFound: return "page not found";
    case Kind::OperationFailed: return "operation failed";
    case Kind::LibraryUnavailable: return "pdfium shared library unavailable";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "unknown pdfium error";
}

std::string_view PdfiumError::name(Kind kind) {
  switch (kind) {
    case Kind::Unknown: return "Unknown";
    case Kind::FileNotFound: return "FileNotFound";
    case Kind::InvalidFormat: return "InvalidFormat";
    case Kind::PasswordRequired: return "PasswordRequired";
    case Kind::IncorrectPassword: return "IncorrectPassword";
    case Kind::UnsupportedSecurity: return "UnsupportedSecurity";
    case Kind::PageNotFound: return "PageNotFound";
    case Kind::OperationFailed: return "OperationFailed";
    case Kind::LibraryUnavailable: return "LibraryUnavailable";
  }
  return "Unknown";
}

// A code without a case, success included, becomes Unknown. IncorrectPassword is not produced
// here, so a caller that supplied a password has to turn PasswordRequired into it.
PdfiumError::Kind PdfiumError::fromLastError(unsigned long code) {
  switch (code) {
    case pdfium_sys::FPDF_ERR_FILE: return Kind::FileNotFound;
    case pdfium_sys::FPDF_ERR_FORMAT: return Kind::InvalidFormat;
    case pdfium_sys::FPDF_ERR_PASSWORD: return Kind::PasswordRequired;
    case pdfium_sys::FPDF_ERR_SECURITY: return Kind::UnsupportedSecurity;
    case pdfium_sys::FPDF_ERR_PAGE: return Kind::PageNotFound;
    default: return Kind::Unknown;
  }
}

}  // namespace quorrel::pdfium
