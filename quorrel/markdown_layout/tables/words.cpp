/*
 * Walks UTF-8 text one character at a time through for_each_char, which hands byte offsets and a
 * blank flag to the two public functions, one cutting words and the other counting.
 */
#include "quorrel/markdown_layout/tables/words.h"

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

// Calls `visit(start, end, blank)` for each character of `text` (byte offsets).
template <typename Visit>
void for_each_char(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto c = unicode::decodeUTF8(text, i);
    if (i == start) ++i;  // never stall on a broken sequence
    // A sequence that does not decode counts as not blank, so it stays inside its word.
    visit(start, i, c && unicode::isWhiteSpace(*c));
  }
}

}  // namespace

std::vector<std::string_view> white_space_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  for_each_char(text, [&](std::size_t start, std::size_t, bool blank) {
    // Only the first blank after a word closes it; further blanks find in_word false.
    if (blank && in_word) words.push_back(text.substr(word_start, start - word_start));
    if (!blank && !in_word) word_start = start;
    in_word = !blank;
  });
  // A word that reaches the end of the text has no blank to close it.
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

std::size_t non_white_space_count(std::string_view text) {
  std::size_t count = 0;
  for_each_char(text, [&](std::size_t, std::size_t, bool blank) {
    if (!blank) ++count;
  });
  return count;
}

}  // namespace quorrel::markdown_layout::tables
