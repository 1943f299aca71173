// The standard single-byte encodings of PDF fonts (StandardEncoding, WinAnsiEncoding and
// MacRomanEncoding): the glyph name each code stands for, and the code point of those names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorrel::pdfium::encodings {

// The glyph name `encoding` (its PDF name without the slash, e.g. "WinAnsiEncoding") gives `code`;
// none for a code the encoding leaves empty, a code above 255, or an encoding not listed above.
// Unused codes of WinAnsiEncoding from 0x7F up read as "bullet", as PDF readers draw them.
std::optional<std::string_view> glyph_name(std::string_view encoding, std::uint32_t code);

// The code point of a glyph name of those encodings, or of a "uniXXXX" / "uXXXX"-"uXXXXXX" name;
// none otherwise.
std::optional<char32_t> code_point_of(std::string_view glyphName);

}  // namespace quorrel::pdfium::encodings
