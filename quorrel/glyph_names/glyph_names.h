// glyph_names: text from PostScript glyph names (uni00E9, u1F600, f_f_i, Aacute.sc), for fonts
// whose characters carry no usable Unicode value, and the expansion of the Latin ligature
// characters into their letters, which every source of glyph text applies.
#pragma once

#include <cstdint>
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

// pdfTeX embeds TeX's bitmap fonts as Type3 fonts without a ToUnicode map and names each glyph
// "a" and its code in decimal ("a27"): the code is in the TeX font's own encoding. The text of
// such a name and code: in the Cork encoding of the EC fonts, codes 0x1B to 0x1F are the
// ligatures ff, fi, fl, ffi and ffl (PDFium gives them as control characters); the letters, the
// digits and the punctuation that Cork and TeX's original text encoding both put where ASCII has
// them (! % & ( ) * + , - . / : ; = ? @ [ ]) are themselves. Nothing for any other name or code:
// the two encodings differ there (quotes, dashes, $ or a pound sign, accents).
std::optional<std::string_view> tex_bitmap_glyph_text(std::string_view glyphName, std::uint32_t code);

}  // namespace quorrel::glyph_names
