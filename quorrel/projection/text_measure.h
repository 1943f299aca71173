// Measures of texts and grid rows in characters (Unicode scalar values), as the grid counts its
// columns, and the end trims that the grid rows take (by the Unicode White_Space property).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quorrel/types/text_item.h"

namespace quorrel::projection {

// Number of characters; an ill-formed UTF-8 sequence counts as one.
std::size_t character_count(std::string_view text);

// The first `count` characters of the text (the whole text when it is shorter).
std::string_view first_characters(std::string_view text, std::size_t count);

std::optional<char32_t> first_character(std::string_view text);
std::optional<char32_t> last_character(std::string_view text);

// Number of White_Space characters at the end of the text.
std::size_t trailing_whitespace_count(std::string_view text);

// Cuts the row after its last character that is not White_Space (an all-whitespace row becomes
// empty).
void trim_row_end(std::string& row);

// The text is not empty and its last byte is a space (U+0020).
bool ends_with_space(std::string_view text);

// Where the item's box ends on the right, in 32-bit arithmetic as every projection step reads it.
inline float right_edge(const types::TextItem& item) { return item.x + item.width; }

}  // namespace quorrel::projection
