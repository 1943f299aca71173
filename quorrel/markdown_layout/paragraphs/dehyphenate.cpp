/*
 * Decides how two lines of text are joined by looking at the characters on either side of the
 * break. The hyphen tests share one helper that finds the character before a final "-", and the
 * join picks between dropping the hyphen, keeping it and adding a space. The sentence test works
 * on its own, walking back from the end of the text.
 */
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"

#include <optional>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"

namespace quorrel::markdown_layout::paragraphs {
namespace {

namespace unicode = zyvocr::base::unicode;

// The character before a final "-" of a text at least 2 bytes long.
std::optional<char32_t> char_before_final_hyphen(std::string_view text) {
  const std::string_view trimmed = unicode::trimTrailing(text, unicode::isWhiteSpace);
  // A lone "-" has no character before it, so it is never an open hyphen.
  if (trimmed.size() < 2 || trimmed.back() != '-') return std::nullopt;
  return last_char(trimmed.substr(0, trimmed.size() - 1));
}

bool is_alphabetic(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && unicode::isAlphabetic(c));
}

void trim_trailing_white_space(std::string& text) {
  text.resize(unicode::trimTrailing(text, unicode::isWhiteSpace).size());
}

}  // namespace

bool ends_open_hyphen(std::string_view text) {
  const auto before = char_before_final_hyphen(text);
  return before && is_alphanumeric(*before);
}

bool ends_broken_word(std::string_view text) {
  const auto letter = char_before_final_hyphen(text);
  return letter && is_alphabetic(*letter);
}

bool is_soft_hyphen_break(std::string_view before, std::string_view after) {
  if (!ends_broken_word(before)) return false;
  const auto start = first_char(unicode::trimLeading(after, unicode::isWhiteSpace));
  return start && is_lowercase_start(*start);
}

bool ends_sentence_final(std::string_view text) {
  std::string_view rest = unicode::trimTrailing(text, unicode::isWhiteSpace);
  while (true) {
    const auto c = last_char(rest);
    // Each pass removes one closing character, so a text made only of them ends here. White space
    // was trimmed just once: "Done. )" stops at the inner space and is not final.
    if (!c) return false;
    if (*c == U'.' || *c == U'!' || *c == U'?') return true;
    const bool closing = *c == U'\u2019' || *c == U'\u201D' || *c == U'"' || *c == U'\'' || *c == U')' ||
                         *c == U']' || *c == U'\u00BB';
    if (!closing) return false;
    // The UTF-8 length of the character just read: 1 byte for ")", 2 for U+00BB, 3 for U+2019.
    rest.remove_suffix(*c < 0x80 ? 1 : *c < 0x800 ? 2 : 3);
  }
}

void dehyphenate_join(std::string& target, std::string_view next_plain, std::string_view next_piece) {
  if (next_plain.empty()) return;
  if (target.empty()) {
    target.append(next_piece);
    return;
  }
  // This test must come before the open hyphen test, which also accepts a letter before the hyphen
  // and would keep it in "co-" + "operate".
  if (is_soft_hyphen_break(target, next_plain)) {
    trim_trailing_white_space(target);
    // The hyphen is the last byte only because the white space after it has just been trimmed.
    target.pop_back();
    target.append(unicode::trimLeading(next_piece, unicode::isWhiteSpace));
  } else if (ends_open_hyphen(target)) {
    trim_trailing_white_space(target);
    target.append(unicode::trimLeading(next_piece, unicode::isWhiteSpace));
  } else {
    target += ' ';
    target.append(next_piece);
  }
}

}  // namespace quorrel::markdown_layout::paragraphs
