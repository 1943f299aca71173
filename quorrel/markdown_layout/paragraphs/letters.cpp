/*
 * Classifies single code points and reads the code point at either end of a UTF-8 text. Both
 * readers give nothing on bad bytes, so callers must test the result before using it.
 */
#include "quorrel/markdown_layout/paragraphs/letters.h"

#include <cstddef>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::markdown_layout::paragraphs {

namespace unicode = zyvocr::base::unicode;

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return unicode::isAlphabetic(c) || unicode::isNumber(c);
}

bool is_lowercase_start(char32_t c) { return (c >= 'a' && c <= 'z') || unicode::isLowercase(c); }

std::optional<char32_t> first_char(std::string_view text) {
  std::size_t i = 0;
  if (text.empty()) return std::nullopt;
  return unicode::decodeUTF8(text, i);
}

std::optional<char32_t> last_char(std::string_view text) {
  // A UTF-8 sequence is at most four bytes: step back over continuation bytes to its lead.
  std::size_t start = text.size();
  for (int back = 0; back < 4 && start > 0; ++back) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  // True only for an empty text, since the loop otherwise steps back at least once.
  if (start == text.size()) return std::nullopt;
  std::size_t i = start;
  const auto c = unicode::decodeUTF8(text, i);
  // The sequence must end exactly at the end of the text; a stray continuation byte after a
  // complete character gives nothing.
  if (i != text.size()) return std::nullopt;
  return c;
}

}  // namespace quorrel::markdown_layout::paragraphs
