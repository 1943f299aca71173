/*
 * Measures and cuts UTF-8 text by decoding whole characters, so that byte offsets move only from
 * one character to the next.
 */
#include "quorrel/projection/text_measure.h"

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::projection {

namespace uni = zyvocr::base::unicode;

std::size_t character_count(std::string_view text) { return uni::codePointCount(text); }

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) uni::decodeUTF8(text, at);
  return text.substr(0, at);
}

std::optional<char32_t> first_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t at = 0;
  return uni::decodeUTF8(text, at);
}

std::optional<char32_t> last_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Steps back over continuation bytes (10xxxxxx), at most three since a sequence has up to four
  // bytes: for C3 A9 it moves from A9 to C3 and decodes there.
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return uni::decodeUTF8(text, start);
}

std::size_t trailing_whitespace_count(std::string_view text) {
  // Counts the tail in characters, so a multi-byte space adds one.
  return character_count(text.substr(uni::trimTrailing(text, uni::isWhiteSpace).size()));
}

void trim_row_end(std::string& row) { row.resize(uni::trimTrailing(row, uni::isWhiteSpace).size()); }

bool ends_with_space(std::string_view text) { return !text.empty() && text.back() == ' '; }

}  // namespace quorrel::projection
