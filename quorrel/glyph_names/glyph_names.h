// glyph_names: text from PostScript glyph names (uni00E9, u1F600, f_f_i, Aacute.sc), for fonts
// whose characters carry no usable Unicode value, and the expansion of the Latin ligature
// characters into their letters, which every source of glyph text applies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorrel::glyph_names {

// The letters of U+FB00..U+FB06 ("ff", "fi", "fl", "ffi", "ffl", "st", "st"); nothing for any
// other code point.
std::optional<std::string_view> ligature_expansion(char32_t code_point);

// Appends `code_point` to `text` as UTF-8, a ligature as its letters. The code point must be a
// Unicode scalar value.
void append_expanded(std::string& text, char32_t code_point);

// The text a glyph name stands for: the name up to its first ".", split at "_" into components,
// each "uni" with groups of four upper-case hex digits, "u" with four to six, or an Adobe Glyph
// List name. Nothing when any component fails, a code is not a scalar value, or nothing is left.
std::optional<std::string> resolve_glyph_name(std::string_view name);

}  // namespace quorrel::glyph_names
