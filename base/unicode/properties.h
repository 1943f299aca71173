// Code-point classes from ICU properties (never the C library's locale-dependent ones) and
// trimming by a class. Several callers need different white-space sets, so each has a name.
#pragma once

#include <string_view>

namespace zyvocr::base::unicode {

// Unicode White_Space property (TAB, LF, VT, FF, CR, space, U+0085, NBSP, U+1680, U+2000–200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool isWhiteSpace(char32_t c);
// Space separators (Zs) and TAB.
bool isHorizontalWhitespace(char32_t c);
// Separators (Zs, Zl, Zp), U+0009–000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
// U+000A–000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
// General category L* (any letter).
bool isLetter(char32_t c);
// Unicode Alphabetic property (letters, letter numbers and the marks and signs Other_Alphabetic
// adds, such as U+0345 or the Devanagari vowel signs).
bool isAlphabetic(char32_t c);
// General category Lu / Ll.
bool isUppercaseLetter(char32_t c);
bool isLowercaseLetter(char32_t c);
// Unicode Lowercase / Uppercase properties: the letters of Ll / Lu plus the ones Other_Lowercase
// and Other_Uppercase add (ª, º, modifier letters, circled letters).
bool isLowercase(char32_t c);
bool isUppercase(char32_t c);
// General category Nd (decimal digit, any script).
bool isDecimalDigit(char32_t c);
// General category N* (any number).
bool isNumber(char32_t c);
// General category P* (punctuation).
bool isPunctuation(char32_t c);
// General category S* (symbols).
bool isSymbol(char32_t c);
// General category M* (combining marks).
bool isMark(char32_t c);
// General categories L*, M* or N* (letters with their marks, and numbers).
bool isAlphanumeric(char32_t c);
// General category Cc (control).
bool isControl(char32_t c);

using CodePointPredicate = bool (*)(char32_t);

// The text without leading/trailing code points of the class; a view into the argument. An
// ill-formed UTF-8 sequence is never trimmed.
std::string_view trim(std::string_view utf8, CodePointPredicate inSet);
std::string_view trimLeading(std::string_view utf8, CodePointPredicate inSet);
std::string_view trimTrailing(std::string_view utf8, CodePointPredicate inSet);
std::u16string_view trim(std::u16string_view utf16, CodePointPredicate inSet);

// trim by the White_Space property.
inline std::string_view trimWhiteSpace(std::string_view utf8) { return trim(utf8, isWhiteSpace); }

// True when every code point is in the class (true for an empty text).
bool allOf(std::string_view utf8, CodePointPredicate inSet);
bool anyOf(std::string_view utf8, CodePointPredicate inSet);

}  // namespace zyvocr::base::unicode
