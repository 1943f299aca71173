// The XMP metadata of a PDF: the catalog's /Metadata stream read with qpdf, warnings off.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorrel::document_metadata {

// The most of the stream kept as text.
inline constexpr std::size_t kMaxXmpBytes = 65536;

struct CatalogXmp {
  std::string text;  // the first kMaxXmpBytes bytes as UTF-8, ill-formed sequences as U+FFFD
  bool truncated = false;  // the stream holds more than kMaxXmpBytes bytes
};

// The catalog's /Metadata stream decoded (its raw bytes when its filters fail). At most one byte
// beyond kMaxXmpBytes is ever decoded, so a small stream that inflates without end costs nothing.
// Nothing when the file does not load, there is no such stream, or it is empty or white space.
std::optional<CatalogXmp> catalog_xmp(std::string_view pdf);

}  // namespace quorrel::document_metadata
