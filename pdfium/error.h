// The one error of the PDFium wrapper.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorrel::pdfium {

// What went wrong in a PDFium operation; what() is the display text.
class PdfiumError : public std::runtime_error {
 public:
  enum class Kind {
    Unknown,
    FileNotFound,
    InvalidFormat,
    PasswordRequired,
    // A password was given and the document refused it (PDFium reports both as a password error).
    IncorrectPassword,
    UnsupportedSecurity,
    PageNotFound,
    OperationFailed,
    LibraryUnavailable,
  };
  explicit PdfiumError(Kind kind);
  // An error of `kind` that says more than the kind's display text.
  PdfiumError(Kind kind, const std::string& text);
  Kind kind() const { return kind_; }
  static std::string_view displayText(Kind kind);
  // The variant's name ("LibraryUnavailable"), the error's debug form.
  static std::string_view name(Kind kind);
  // FPDF_GetLastError code to kind.
  static Kind fromLastError(unsigned long code);

 private:
  Kind kind_;
};

}  // namespace quorrel::pdfium
