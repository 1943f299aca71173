// `QuorrelError`: the one error the parsing library reports. Each variant carries the cause and
// displays as a fixed prefix followed by the cause's text; `Message` displays its text alone.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "pdfium/error.h"

namespace quorrel::error {

class QuorrelError : public std::runtime_error {
 public:
  // In this order.
  enum class Kind { Pdf, Io, Json, Image, Ocr, Conversion, InvalidConfig, Message };

  // "PDF error: {}" with the PDFium error's text.
  explicit QuorrelError(const pdfium::PdfiumError& error);
  // A system input/output error: "IO error: {}" with the system's text for the code followed by
  // " (os error N)" when it is an errno value.
  explicit QuorrelError(const std::error_code& code);
  // Any variant from the text of its cause (for Pdf, the PDFium error's display text).
  QuorrelError(Kind kind, std::string detail);

  Kind kind() const { return kind_; }
  // The cause's text, without the variant's prefix.
  const std::string& detail() const { return detail_; }
  // The PDFium error a Pdf variant carries.
  const std::optional<pdfium::PdfiumError>& pdfium_error() const { return pdfiumError_; }
  // The system error an Io variant made from one carries.
  const std::optional<std::error_code>& io_error_code() const { return ioCode_; }

  // The display text of a variant with `detail` as its cause.
  static std::string display(Kind kind, std::string_view detail);

 private:
  Kind kind_;
  std::string detail_;
  std::optional<pdfium::PdfiumError> pdfiumError_;
  std::optional<std::error_code> ioCode_;
};

}  // namespace quorrel::error
