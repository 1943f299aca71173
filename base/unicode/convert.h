// Conversion between UTF-8 (our string type) and UTF-16 (ICU's and the peers' offset unit), and
// offsets between the two encodings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zyvocr::base::unicode {

// Ill-formed input is converted with U+FFFD in place of each bad sequence (never fails).
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

bool isValidUTF8(std::string_view bytes);

// Bytes from outside (a child's output, a reply, a file name) as UTF-8 text: returned as they are
// when well-formed, else with each ill-formed sequence replaced by U+FFFD as toUTF16 reads it.
std::string wellFormedUTF8(std::string bytes);

// Offset conversions over one text. An offset inside a sequence/surrogate pair is rounded down to
// the start of that code point; offsets past the end give the length in the other encoding.
std::size_t utf16OffsetFromUTF8Offset(std::string_view utf8, std::size_t utf8Offset);
std::size_t utf8OffsetFromUTF16Offset(std::string_view utf8, std::size_t utf16Offset);

// Number of UTF-16 code units the UTF-8 text takes.
std::size_t utf16Length(std::string_view utf8);

// Number of code points of the UTF-8 text, each ill-formed sequence counted as one (as decodeUTF8
// passes over it).
std::size_t codePointCount(std::string_view utf8);

// Decodes the code point at byte offset `i` and moves `i` past it; an ill-formed sequence gives
// nothing and is passed over as one unit (the span toUTF16 turns into one U+FFFD).
std::optional<char32_t> decodeUTF8(std::string_view utf8, std::size_t& i);

// The code point starting at UTF-16 offset `at`, or the one ending just before offset `end`: a
// surrogate pair as one code point, a lone surrogate as it stands; nothing outside the text.
std::optional<char32_t> codePointAt(std::u16string_view utf16, std::size_t at);
std::optional<char32_t> codePointBefore(std::u16string_view utf16, std::size_t end);

// Code points of a UTF-8 text (U+FFFD for bad sequences).
std::u32string toCodePoints(std::string_view utf8);
std::string fromCodePoints(std::u32string_view codePoints);
// Appends one code point as fromCodePoints writes it, without a temporary string.
void appendCodePoint(std::string& utf8, char32_t codePoint);

}  // namespace zyvocr::base::unicode
