// Character tests of the paragraph and inline text rules, over ICU properties.
#pragma once

#include <optional>
#include <string_view>

namespace quorrel::markdown_layout::paragraphs {

// Letters and numerals: ASCII letters and digits, beyond ASCII the Alphabetic property or a
// numeric category (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// An ASCII letter a to z or a character with the Lowercase property.
bool is_lowercase_start(char32_t c);

// The first and the last code point of a text; nothing when the text is empty or the bytes there
// are not well-formed UTF-8.
std::optional<char32_t> first_char(std::string_view text);
std::optional<char32_t> last_char(std::string_view text);

}  // namespace quorrel::markdown_layout::paragraphs
