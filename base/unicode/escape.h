// Text shown to a reader with the characters it must not take as they are (controls a terminal
// acts on, invisible format characters) written as escapes: one walk over the UTF-8 text, with the
// caller choosing which code points are escaped and how an escape reads.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode/properties.h"

namespace zyvocr::base::unicode {

struct EscapeStyle {
  // The code points written as escapes.
  CodePointPredicate escaped = nullptr;
  // Appends the escape of such a code point.
  void (*appendEscape)(std::string& out, char32_t c) = nullptr;
  // Bytes that are no UTF-8 are written as they are; otherwise each ill-formed sequence is read as
  // U+FFFD (and escaped only when `escaped` says so).
  bool keepIllFormedBytes = true;
};

// `utf8` with every code point `style.escaped` accepts written as `style.appendEscape` spells it;
// every other character is written as it stands.
std::string escapeCharacters(std::string_view utf8, const EscapeStyle& style);

// "\u{1b}": the code point in lower-case hexadecimal, unpadded, in braces.
void appendBracedHexEscape(std::string& out, char32_t c);

}  // namespace zyvocr::base::unicode
