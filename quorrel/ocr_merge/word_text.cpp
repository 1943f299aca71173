/*
 * Normalises the text of a recognised word and tells words from traces of ruling lines. Cleaning
 * strips wrappers only when what they enclose looks numeric, while the artifact test combines the
 * characters with the box's proportions. The two functions share no state and each trims its own
 * input.
 */
#include "quorrel/ocr_merge/word_text.h"

#include <string>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::ocr_merge {
namespace {

namespace unicode = zyvocr::base::unicode;

bool is_wrapper(char32_t c) {
  switch (c) {
    case U'[': case U']': case U'(': case U')': case U'{': case U'}': case U'|':
      return true;
    default:
      return false;
  }
}

bool is_number_part(char32_t c) {
  if (c >= U'0' && c <= U'9') return true;
  switch (c) {
    case U'*': case U'+': case U',': case U'-': case U'.': case U'/': case U'%': case U' ':
      return true;
    default:
      return false;
  }
}

// An empty text could pass the all-characters test, so the caller rules that out first. A lone "-"
// counts as numeric.
bool numeric_like(std::string_view text) {
  return text == "Z" || text == "N/A" || unicode::allOf(text, is_number_part);
}

bool is_letter_or_digit(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
  return unicode::isAlphabetic(c) || unicode::isNumber(c);
}

bool is_bar_like(char32_t c) {
  switch (c) {
    case U'!': case U'(': case U')': case U'/': case U'1': case U'I': case U'[': case U'\\': case U']':
    case U'i': case U'j': case U'l': case U'{': case U'|': case U'}':
      return true;
    default:
      return false;
  }
}

constexpr float kMaxBarWidthToHeight = 0.35f;

}  // namespace

std::optional<std::string> clean_ocr_text(std::string_view raw) {
  const std::string_view trimmed = unicode::trimWhiteSpace(raw);
  if (trimmed.empty()) return std::nullopt;
  const std::string_view core = unicode::trimWhiteSpace(unicode::trim(trimmed, is_wrapper));
  // Text made only of wrappers, such as "[]", leaves an empty core and is returned as trimmed.
  if (core.empty() || !numeric_like(core)) return std::string(trimmed);
  std::string parenthesised = "(";
  parenthesised.append(core);
  parenthesised += ')';
  // "|(12.50)|" yields "(12.50)", but "( 12.50 )" yields "12.50" because the parentheses must
  // touch the core.
  if (trimmed.find(parenthesised) != std::string_view::npos) return parenthesised;
  return std::string(core);
}

bool is_rule_artifact(std::string_view text, float width, float height) {
  const std::string_view trimmed = unicode::trimWhiteSpace(text);
  // Blank text also ends here as an artifact.
  if (!unicode::anyOf(trimmed, is_letter_or_digit)) return true;
  const std::u32string characters = unicode::toCodePoints(trimmed);
  // Brackets, slashes and bars have already returned above, so this decides only for 1, I, i, j
  // and l. At height 10, an "I" 3 wide is a rule and one 4 wide is kept.
  return characters.size() == 1 && is_bar_like(characters[0]) && height > 0 &&
         width < kMaxBarWidthToHeight * height;
}

}  // namespace quorrel::ocr_merge
