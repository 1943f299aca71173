// Text checking for typographic quotes: finds straight quotes (U+0022, U+0027) and proposes curly
// ones, as check results over UTF-16 ranges. The rules are fixed and need no dictionary:
// - a quote opens (“ or ‘) at the start of the text or after white space, an opening bracket or
//   quote, or a dash, when a character other than white space follows it;
// - every other quote closes (” or ’), so an apostrophe inside a word becomes ’;
// - a single quote in opening position before a digit is an elision ('90s → ’90s).
// The checker keeps no state; it may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::platform::appkit {

// Result types, as bit values of a checking-types mask.
inline constexpr std::uint64_t kTextCheckingTypeQuote = 64;
inline constexpr std::uint64_t kTextCheckingAllTypes = 0xFFFFFFFFu;

struct TextCheckingResult {
  std::uint64_t resultType = 0;
  std::size_t location = 0;  // UTF-16 code units
  std::size_t length = 0;
  std::optional<std::u16string> replacementString;
};

// The results of the requested types over the whole text, in text order.
std::vector<TextCheckingResult> checkString(std::u16string_view text, std::uint64_t checkingTypes);

}  // namespace zyvocr::platform::appkit
