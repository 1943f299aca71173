#include "base/unicode/properties.h"

#include <optional>

#include <unicode/uchar.h>

#include "base/unicode/convert.h"

namespace zyvocr::base::unicode {
namespace {

UChar32 cp(char32_t c) { return static_cast<UChar32>(c); }
bool inCategories(char32_t c, uint32_t mask) { return (U_GET_GC_MASK(cp(c)) & mask) != 0; }

}  // namespace

bool isWhiteSpace(char32_t c) {
  // Text is mostly ASCII, whose white space is TAB to CR and SPACE: no table lookup for it.
  if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(cp(c), UCHAR_WHITE_SPACE) != 0;
}
bool isHorizontalWhitespace(char32_t c) { return c == U'\t' || u_charType(cp(c)) == U_SPACE_SEPARATOR; }
bool isWhitespaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || inCategories(c, U_GC_Z_MASK);
}
bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isLetter(char32_t c) { return inCategories(c, U_GC_L_MASK); }
bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_ALPHABETIC) != 0; }
bool isUppercaseLetter(char32_t c) { return u_charType(cp(c)) == U_UPPERCASE_LETTER; }
bool isLowercaseLetter(char32_t c) { return u_charType(cp(c)) == U_LOWERCASE_LETTER; }
bool isLowercase(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_LOWERCASE) != 0; }
bool isUppercase(char32_t c) { return u_hasBinaryProperty(cp(c), UCHAR_UPPERCASE) != 0; }
bool isDecimalDigit(char32_t c) { return u_charType(cp(c)) == U_DECIMAL_DIGIT_NUMBER; }
bool isNumber(char32_t c) { return inCategories(c, U_GC_N_MASK); }
bool isPunctuation(char32_t c) { return inCategories(c, U_GC_P_MASK); }
bool isSymbol(char32_t c) { return inCategories(c, U_GC_S_MASK); }
bool isMark(char32_t c) { return inCategories(c, U_GC_M_MASK); }
bool isAlphanumeric(char32_t c) { return inCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK); }
bool isControl(char32_t c) { return u_charType(cp(c)) == U_CONTROL_CHAR; }

std::string_view trimLeading(std::string_view utf8, CodePointPredicate inSet) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t start = i;
    const auto c = decodeUTF8(utf8, i);
    if (!c || !inSet(*c)) return utf8.substr(start);
  }
  return utf8.substr(utf8.size());
}

std::string_view trimTrailing(std::string_view utf8, CodePointPredicate inSet) {
  std::size_t end = utf8.size();
  while (end > 0) {
    // Step back over continuation bytes to a possible start, then decode forward: the code point
    // counts only when it is well formed and ends exactly at `end`.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    const auto c = decodeUTF8(utf8.substr(0, end), next);
    if (!c || next != end || !inSet(*c)) break;
    end = start;
  }
  return utf8.substr(0, end);
}

std::string_view trim(std::string_view utf8, CodePointPredicate inSet) {
  return trimTrailing(trimLeading(utf8, inSet), inSet);
}

std::u16string_view trim(std::u16string_view utf16, CodePointPredicate inSet) {
  std::size_t begin = 0;
  while (const auto c = codePointAt(utf16, begin)) {
    if (!inSet(*c)) break;
    begin += *c > 0xFFFF ? 2u : 1u;
  }
  // Measured from `begin`, so a pair is never read across it.
  const std::u16string_view rest = utf16.substr(begin);
  std::size_t end = rest.size();
  while (const auto c = codePointBefore(rest, end)) {
    if (!inSet(*c)) break;
    end -= *c > 0xFFFF ? 2u : 1u;
  }
  return rest.substr(0, end);
}

namespace {

// Whether some code point of the text meets `found`, which sees nothing for each ill-formed
// sequence.
template <typename Found>
bool someCodePoint(std::string_view utf8, Found found) {
  std::size_t i = 0;
  while (i < utf8.size())
    if (found(decodeUTF8(utf8, i))) return true;
  return false;
}

}  // namespace

bool allOf(std::string_view utf8, CodePointPredicate inSet) {
  return !someCodePoint(utf8, [inSet](std::optional<char32_t> c) { return !c || !inSet(*c); });
}

bool anyOf(std::string_view utf8, CodePointPredicate inSet) {
  return someCodePoint(utf8, [inSet](std::optional<char32_t> c) { return c && inSet(*c); });
}

}  // namespace zyvocr::base::unicode
