/*
 * Converts between UTF-8, UTF-16 and code points, and maps offsets between the two encodings.
 * Every reader of UTF-8 here ends up in decodeUTF8, so validation, conversion, counting and offset
 * mapping agree on where an ill-formed sequence ends. Writers of UTF-8 share appendUTF8, and their
 * callers replace surrogates before reaching it.
 */
#include "base/unicode/convert.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace zyvocr::base::unicode {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// Decodes one code point at i (advancing i); bad sequences give U+FFFD.
UChar32 nextCodePoint(std::string_view utf8, std::size_t& i) {
  // The index moves forward for a bad sequence too, which is what lets the callers' loops end.
  const auto c = decodeUTF8(utf8, i);
  return c ? static_cast<UChar32>(*c) : kReplacement;
}

// Encodes whatever it is given without checking for surrogates or range, so callers must replace
// those first. Example: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUTF8(std::string& out, UChar32 signedCodePoint) {
  auto c = static_cast<std::uint32_t>(signedCodePoint);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isLeadSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isTrailSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// Needs a real lead and trail. For D83D DE00 it adds 0x10000, 0x3D << 10 = 0xF400 and 0x200,
// giving U+1F600.
char32_t combined(char16_t lead, char16_t trail) {
  return 0x10000u + ((static_cast<char32_t>(lead) - 0xD800u) << 10) + (static_cast<char32_t>(trail) - 0xDC00u);
}

}  // namespace

std::u16string toUTF16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: a sequence of up to three bytes gives one unit and a four-byte one gives
  // two.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    UChar32 c = nextCodePoint(utf8, i);
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 make D83D DE00.
      const int v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::string toUTF8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  std::size_t i = 0;
  while (i < utf16.size()) {
    // The loop condition keeps the offset inside the text, so there is always a value to
    // dereference.
    const char32_t c = *codePointAt(utf16, i);
    i += c > 0xFFFF ? 2u : 1u;
    // A lone surrogate has no UTF-8 form; it took one unit above and is written as U+FFFD.
    appendUTF8(out, c >= 0xD800 && c <= 0xDFFF ? kReplacement : static_cast<UChar32>(c));
  }
  return out;
}

std::optional<char32_t> codePointAt(std::u16string_view utf16, std::size_t at) {
  if (at >= utf16.size()) return std::nullopt;
  const char16_t unit = utf16[at];
  if (isLeadSurrogate(unit) && at + 1 < utf16.size() && isTrailSurrogate(utf16[at + 1])) {
    return combined(unit, utf16[at + 1]);
  }
  return unit;
}

std::optional<char32_t> codePointBefore(std::u16string_view utf16, std::size_t end) {
  if (end == 0 || end > utf16.size()) return std::nullopt;
  const char16_t unit = utf16[end - 1];
  if (isTrailSurrogate(unit) && end >= 2 && isLeadSurrogate(utf16[end - 2])) return combined(utf16[end - 2], unit);
  return unit;
}

std::optional<char32_t> decodeUTF8(std::string_view utf8, std::size_t& i) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  auto index = static_cast<int32_t>(i);
  UChar32 c;
  // Reads a byte before looking at the length, so the index must be inside the text on entry. An
  // ill-formed sequence sets c negative and still advances the index.
  U8_NEXT(s, index, length, c);
  i = static_cast<std::size_t>(index);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

bool isValidUTF8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size())
    if (!decodeUTF8(bytes, i)) return false;
  return true;
}

std::string wellFormedUTF8(std::string bytes) {
  if (isValidUTF8(bytes)) return bytes;
  return toUTF8(toUTF16(bytes));
}

std::size_t utf16OffsetFromUTF8Offset(std::string_view utf8, std::size_t utf8Offset) {
  std::size_t i = 0;
  std::size_t units = 0;
  while (i < utf8.size()) {
    UChar32 c = nextCodePoint(utf8, i);
    // i is now the end of the code point, so an end beyond the offset means the offset lies within
    // it. For "é", offset 1 gives 0 and offset 2 gives 1.
    if (i > utf8Offset) return units;
    units += c > 0xFFFF ? 2u : 1u;
  }
  return units;
}

std::size_t utf8OffsetFromUTF16Offset(std::string_view utf8, std::size_t utf16Offset) {
  std::size_t i = 0;
  std::size_t units = 0;
  while (i < utf8.size()) {
    std::size_t start = i;
    UChar32 c = nextCodePoint(utf8, i);
    units += c > 0xFFFF ? 2u : 1u;
    // With "a" followed by U+1F600, offset 2 falls inside the pair: the units go from 1 to 3, and
    // the pair's start, byte 1, is returned.
    if (units > utf16Offset) return start;
  }
  return utf8.size();
}

// No code point ends beyond the text's size, so the early return is not taken and the whole text
// is counted.
std::size_t utf16Length(std::string_view utf8) { return utf16OffsetFromUTF8Offset(utf8, utf8.size()); }

std::size_t codePointCount(std::string_view utf8) {
  // Counted, not decoded: projection and table detection count every item's text many times over,
  // and nearly all of it is ASCII. Only a byte above 0x7F goes through the decoder, which passes
  // over an ill-formed sequence as one unit.
  std::size_t count = 0;
  // The count rises once per pass, whichever branch moved the index.
  for (std::size_t i = 0; i < utf8.size(); ++count) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
    } else {
      (void)decodeUTF8(utf8, i);
    }
  }
  return count;
}

std::u32string toCodePoints(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) out.push_back(static_cast<char32_t>(nextCodePoint(utf8, i)));
  return out;
}

void appendCodePoint(std::string& utf8, char32_t codePoint) {
  UChar32 c = static_cast<UChar32>(codePoint);
  // Checked on the unsigned value, before anything reaches appendUTF8, which would encode a
  // surrogate or an oversized value as it stands.
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) c = kReplacement;
  appendUTF8(utf8, c);
}

std::string fromCodePoints(std::u32string_view codePoints) {
  std::string out;
  for (char32_t cp : codePoints) appendCodePoint(out, cp);
  return out;
}

}  // namespace zyvocr::base::unicode
