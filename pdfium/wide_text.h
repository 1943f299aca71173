// PDFium's UTF-16LE texts: the two-call read (size query, then a copy into a zero-filled buffer)
// and the decoding of what it wrote, unpaired surrogates replaced by U+FFFD.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium::wide_text {

// `units` code units of `buffer` (at most its size) as UTF-8: one trailing 0 unit dropped, or,
// with `dropAllTerminators`, every trailing 0 unit.
std::string decode(const std::vector<FPDF_WCHAR>& buffer, std::size_t units, bool dropAllTerminators = false);

struct ReadRule {
  // Either call reporting fewer bytes than this gives none.
  unsigned long minimum = 2;
  // An odd byte count is rounded up to whole units for the buffer (down otherwise).
  bool roundUp = false;
  bool dropAllTerminators = false;
};

// `read(buffer, byteLength)` reports the bytes of the text, terminator included.
template <class Read>
std::optional<std::string> read(Read read, ReadRule rule = {}) {
  const unsigned long needed = read(nullptr, 0);
  if (needed < rule.minimum) return std::nullopt;
  std::vector<FPDF_WCHAR> buffer(rule.roundUp ? (needed + 1) / 2 : needed / 2, 0);
  const unsigned long written = read(buffer.data(), static_cast<unsigned long>(buffer.size() * 2));
  if (written < rule.minimum) return std::nullopt;
  return decode(buffer, std::min<std::size_t>(buffer.size(), written / 2), rule.dropAllTerminators);
}

}  // namespace quorrel::pdfium::wide_text
