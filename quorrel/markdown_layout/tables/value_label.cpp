/*
 * Classifies cell text by its code points: is_value_like looks for marks of a figure, while
 * is_alpha_dominant weighs letters against digits using is_letter.
 */
#include "quorrel/markdown_layout/tables/value_label.h"

#include <cstddef>
#include <string>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_dash(char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; }

}  // namespace

bool is_value_like(std::string_view text) {
  // Only outer white space is ignored; "- -" has an inner space and so is not all dashes.
  const std::u32string t = unicode::toCodePoints(unicode::trimWhiteSpace(text));
  if (t.empty()) return false;
  bool all_dashes = true;
  for (const char32_t c : t) {
    if (c == U'$' || c == U'%' || c == U'\u00B1') return true;
    all_dashes = all_dashes && is_dash(c);
  }
  if (all_dashes) return true;
  // Adding to i rather than subtracting from the size keeps texts under three characters from
  // wrapping around. ".5" has no digit before the point and does not match.
  for (std::size_t i = 0; i + 2 < t.size(); ++i) {
    if (is_ascii_digit(t[i]) && (t[i + 1] == U'.' || t[i + 1] == U',') && is_ascii_digit(t[i + 2])) return true;
  }
  return false;
}

bool is_letter(char32_t c) { return is_ascii_letter(c) || (c >= U'\u00AA' && unicode::isAlphabetic(c)); }

bool is_alpha_dominant(std::string_view text) {
  std::size_t letters = 0;
  std::size_t digits = 0;
  for (const char32_t c : unicode::toCodePoints(text)) {
    if (is_letter(c)) {
      ++letters;
    } else if (is_ascii_digit(c)) {
      ++digits;
    }
  }
  // A tie is not dominance: "A1" and an empty text both give false.
  return letters > digits;
}

}  // namespace quorrel::markdown_layout::tables
