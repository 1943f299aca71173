// The reading side of the ToUnicode repair: a strict parser for the one plain CMap shape with
// two-byte codes (codespace ranges, bfchar and bfrange blocks, a few optional definitions). Every
// other CMap (one pulling in another by name, one-byte codes, missing definitions, any extra or
// unknown token) is refused with an absent result; the repair rewrites only maps read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::ZyvOCRTrueTypeUnicodeMap {

// Bounds on one CMap; a hostile map meets one of these long before it costs real time or memory.
struct CMapLimits {
  static constexpr std::size_t tokens = 262'144;
  static constexpr std::size_t nameBytes = 256;
  static constexpr std::size_t wordBytes = 128;
  static constexpr std::size_t hexDigits = 256;
  static constexpr std::size_t literalStringBytes = 4'097;  // both parentheses included
  static constexpr int literalStringDepth = 8;
  static constexpr std::int64_t integer = 65'535;
  static constexpr std::size_t codespaceRanges = 64;
  static constexpr std::size_t mappedCodes = 65'535;
  static constexpr std::size_t destinationBytes = 128;  // 2 to 128, so 1 to 64 UTF-16 units
};

// One lexical unit of CMap text.
struct Token {
  enum class Kind { name, word, hex, literalString, arrayStart, arrayEnd, dictionaryStart, dictionaryEnd };
  Kind kind = Kind::word;
  // The text of a name (after the slash) or word, or the bytes of a hex string.
  std::string text;

  static Token make(Kind kind, std::string text = {}) { return Token{kind, std::move(text)}; }
  // Equal cases, and for name, word and hex equal texts.
  friend bool operator==(const Token& left, const Token& right) {
    if (left.kind != right.kind) return false;
    switch (left.kind) {
      case Kind::name: case Kind::word: case Kind::hex:
        return left.text == right.text;
      default:
        return true;
    }
  }
};

// Character code to its destination string as Unicode scalars (never empty).
using CodeMap = std::map<std::uint16_t, std::vector<char32_t>>;

// The tokens of CMap bytes, or nothing when the bytes break a lexical rule or a bound.
std::optional<std::vector<Token>> tokenize(std::string_view bytes);
// The code map the tokens describe, or nothing when they are not the accepted CMap shape.
std::optional<CodeMap> parseCMap(const std::vector<Token>& tokens);
// UTF-16BE destination bytes (2 to 128, even) as scalars; nothing for an unpaired surrogate.
std::optional<std::vector<char32_t>> unicodeString(std::string_view bytes);
// The bytes plus `amount` as a big-endian number of the same length; nothing on a carry out.
std::optional<std::string> incremented(std::string_view bytes, std::uint64_t amount);

}  // namespace zyvocr::ZyvOCRTrueTypeUnicodeMap
