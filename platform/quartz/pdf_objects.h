// A source PDF read through its objects (qpdf): its pages' dictionaries, their boxes and
// annotations, stream bytes decoded or exactly as stored, and the check of embedded ICC profiles.
// Reading never changes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/geometry/geometry.h"

class QPDF;
class QPDFObjectHandle;

namespace zyvocr::platform::quartz {

enum class StreamForm {
  // Every filter undone.
  decoded,
  // The bytes as the file stores them, still encoded (decrypted when the file is encrypted).
  stored,
};

// One stream's bytes; nothing when it is not a stream, a filter cannot be undone, or the bytes
// pass maxBytes.
std::optional<std::string> streamBytes(const QPDFObjectHandle& stream, StreamForm form, std::size_t maxBytes);

// The number of colour components of an ICC profile (1 grey, 3 RGB, 4 CMYK, ...); nothing when the
// profile cannot be read as one.
std::optional<int> iccProfileComponentCount(std::string_view profile);

// The page's /MediaBox, its own or inherited through /Parent, standardised; nothing when there is
// none or it is not an array of four finite numbers.
std::optional<base::Rect> pageMediaBox(const QPDFObjectHandle& page);

// The page's annotations: the entries of its /Annots array that are not null.
std::size_t pageAnnotationCount(const QPDFObjectHandle& page);

// A PDF file opened read-only. Not thread-safe: one thread at a time.
class PdfDocument {
 public:
  // Opens a regular file through one descriptor. Throws std::runtime_error when it cannot be read
  // as a PDF (base::fs::FileError when the file cannot be opened).
  static PdfDocument open(const std::filesystem::path& path);
  // Reads PDF bytes held in memory. Throws std::runtime_error.
  static PdfDocument openData(std::string bytes);

  std::int64_t numberOfPages() const;
  // The dictionary of the page at `index` (from 0); nothing outside the range.
  std::optional<QPDFObjectHandle> page(std::int64_t index) const;
  // The document catalog.
  QPDFObjectHandle catalog() const;

 private:
  struct State;
  explicit PdfDocument(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace zyvocr::platform::quartz
