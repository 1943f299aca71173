// Tests that tell figure text from label text in a cell.
#pragma once

#include <string_view>

namespace quorrel::markdown_layout::tables {

// Looks like a figure: dashes only, a '$', '%' or '±' anywhere, or a digit, '.' or ',' and a digit
// in a row (1.5, 3,000). A plain integer such as 2024 is not value-like.
bool is_value_like(std::string_view text);

// A letter as the table tests count one: ASCII, or Unicode Alphabetic from U+00AA on.
bool is_letter(char32_t c);

// More letters (ASCII, or Unicode Alphabetic from U+00AA on) than ASCII digits.
bool is_alpha_dominant(std::string_view text);

}  // namespace quorrel::markdown_layout::tables
