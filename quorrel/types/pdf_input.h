// `PdfInput`: the document a parse opens, a file path or the document's own bytes.
#pragma once

#include <string>
#include <variant>

namespace quorrel::types {

struct PdfPath {
  std::string path;
};

struct PdfBytes {
  std::string bytes;
};

using PdfInput = std::variant<PdfPath, PdfBytes>;

}  // namespace quorrel::types
