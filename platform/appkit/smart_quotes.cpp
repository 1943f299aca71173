/*
 * Walks the text once and proposes a curly replacement for each straight quote, judged only by the
 * characters on either side. Earlier replacements are written to a working copy, which supplies
 * the character before; the character after comes from the original text.
 */
#include "platform/appkit/smart_quotes.h"

#include <unicode/uchar.h>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::platform::appkit {

namespace {

constexpr char16_t kLeftDouble = u'\u201C';
constexpr char16_t kRightDouble = u'\u201D';
constexpr char16_t kLeftSingle = u'\u2018';
constexpr char16_t kRightSingle = u'\u2019';

// Initial punctuation includes “ and ‘, which is how a nested quote sees the one just opened
// before it.
bool opensAfter(char32_t c) {
  if (base::unicode::isWhiteSpace(c)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_START_PUNCTUATION || type == U_INITIAL_PUNCTUATION || type == U_DASH_PUNCTUATION;
}

}  // namespace

std::vector<TextCheckingResult> checkString(std::u16string_view text, std::uint64_t checkingTypes) {
  std::vector<TextCheckingResult> results;
  if ((checkingTypes & kTextCheckingTypeQuote) == 0) return results;
  // The character before a quote is read as already substituted, so a quote right after an
  // opening quote opens too ("'a'" → “‘a’”).
  std::u16string substituted(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'"' && c != u'\'') continue;
    const auto before = base::unicode::codePointBefore(substituted, i);
    const auto after = base::unicode::codePointAt(text, i + 1);
    const bool openingPosition = (!before || opensAfter(*before)) && after && !base::unicode::isWhiteSpace(*after);
    char16_t curly;
    if (c == u'"') {
      curly = openingPosition ? kLeftDouble : kRightDouble;
    } else {
      // Only single quotes are tested for a digit, so "5" in double quotes still opens with “.
      const bool elision = after && u_isdigit(static_cast<UChar32>(*after));
      curly = openingPosition && !elision ? kLeftSingle : kRightSingle;
    }
    // One code unit replaces one, so offsets in the copy and in the original stay equal.
    substituted[i] = curly;
    results.push_back({kTextCheckingTypeQuote, i, 1, std::u16string(1, curly)});
  }
  return results;
}

}  // namespace zyvocr::platform::appkit
