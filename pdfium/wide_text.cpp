/*
 * Converts UTF-16 code units to UTF-8, trimming trailing zero units first so that a terminator
 * does not become part of the text.
 */
#include "pdfium/wide_text.h"

#include "base/unicode/convert.h"

namespace quorrel::pdfium::wide_text {

std::string decode(const std::vector<FPDF_WCHAR>& buffer, std::size_t units, bool dropAllTerminators) {
  units = std::min(units, buffer.size());
  if (dropAllTerminators) {
    while (units > 0 && buffer[units - 1] == 0) --units;
  } else if (units > 0 && buffer[units - 1] == 0) {
    // Only one goes: A, 0, 0 becomes A, 0.
    --units;
  }
  std::u16string text(units, u'\0');
  for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(buffer[i]);
  return zyvocr::base::unicode::toUTF8(text);
}

}  // namespace quorrel::pdfium::wide_text
