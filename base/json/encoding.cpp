// Detection and conversion of the Unicode encodings a JSON text may arrive in.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/json/json.h"
#include "base/unicode/convert.h"

namespace zyvocr::base::json {
namespace {

// Goes through unsigned char because a signed char would turn 0xFF into a huge number. The index
// must be in range.
unsigned byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

bool startsWith(std::string_view bytes, std::initializer_list<unsigned> prefix) {
  if (bytes.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (const unsigned b : prefix) {
    if (byteAt(bytes, i++) != b) return false;
  }
  return true;
}

// Joins byte pairs into 16-bit units, checks the surrogates and only then converts. A byte order
// mark is kept and becomes EF BB BF, which the JSON parser skips.
std::string utf8FromUTF16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) detail::throwFormat("");
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // The high byte comes first only in big-endian text: 7B 00 read as little-endian gives hi 00
    // and lo 7B, the unit 0x007B.
    const unsigned hi = byteAt(bytes, bigEndian ? i : i + 1);
    const unsigned lo = byteAt(bytes, bigEndian ? i + 1 : i);
    units.push_back(static_cast<char16_t>((hi << 8) | lo));
  }
  // An unpaired surrogate is not text; the conversion below would hide it as U+FFFD.
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate must be followed at once by a low one, as in D83D DE00. The pair is then
      // stepped over, so a low surrogate met by the loop itself has no partner.
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) detail::throwFormat("");
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      detail::throwFormat("");
    }
  }
  return unicode::toUTF8(units);
}

std::string utf8FromUTF32(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 4 != 0) detail::throwFormat("");
  std::u32string codePoints;
  codePoints.reserve(bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t c = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Bytes are taken from the most significant down, so for little-endian text k = 0 reads the
      // last of the four.
      c = (c << 8) | byteAt(bytes, bigEndian ? i + k : i + 3 - k);
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) detail::throwFormat("");
    codePoints.push_back(static_cast<char32_t>(c));
  }
  return unicode::fromCodePoints(codePoints);
}

}  // namespace

// Looks for a byte order mark first and otherwise judges by where the zero bytes fall, which works
// because JSON text starts with an ASCII character. The 32-bit little-endian mark FF FE 00 00
// begins with the 16-bit one, so it has to be tested earlier.
TextEncoding detectEncoding(std::string_view bytes) {
  if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) return TextEncoding::utf8;
  if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return TextEncoding::utf32BigEndian;
  if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return TextEncoding::utf32LittleEndian;
  if (startsWith(bytes, {0xFE, 0xFF})) return TextEncoding::utf16BigEndian;
  if (startsWith(bytes, {0xFF, 0xFE})) return TextEncoding::utf16LittleEndian;
  if (bytes.size() >= 4) {
    // The four-byte patterns come before the two-byte ones, since 00 00 00 7B would also pass as
    // big-endian UTF-16.
    if (byteAt(bytes, 0) == 0 && byteAt(bytes, 1) == 0 && byteAt(bytes, 2) == 0) return TextEncoding::utf32BigEndian;
    if (byteAt(bytes, 1) == 0 && byteAt(bytes, 2) == 0 && byteAt(bytes, 3) == 0) return TextEncoding::utf32LittleEndian;
  }
  if (bytes.size() >= 2) {
    if (byteAt(bytes, 0) == 0) return TextEncoding::utf16BigEndian;
    if (byteAt(bytes, 1) == 0) return TextEncoding::utf16LittleEndian;
  }
  // Empty input and a single non-zero byte end up here too, leaving the parser to judge them.
  return TextEncoding::utf8;
}

Value parseDetectingEncoding(std::string_view bytes) {
  switch (detectEncoding(bytes)) {
    case TextEncoding::utf8: return parse(bytes);
    case TextEncoding::utf16BigEndian: return parse(utf8FromUTF16(bytes, true));
    case TextEncoding::utf16LittleEndian: return parse(utf8FromUTF16(bytes, false));
    case TextEncoding::utf32BigEndian: return parse(utf8FromUTF32(bytes, true));
    case TextEncoding::utf32LittleEndian: return parse(utf8FromUTF32(bytes, false));
  }
  detail::throwFormat("");
}

}  // namespace zyvocr::base::json
