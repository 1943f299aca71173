/*
 * Reads a ToUnicode CMap into a table from two-byte codes to Unicode text, accepting one strict
 * shape of the format and giving nothing for the rest. tokenize() turns the bytes into tokens
 * under fixed limits, and parseCMap() walks them once, without stepping back, through prologue,
 * definitions, code ranges, mappings and epilogue. Destinations pass through unicodeString(), and
 * incremented() produces the later ones of a range. A failure at any point discards the whole map,
 * so callers never get a partial one.
 */
#include "ZyvOCRHelper/pdf-writer/tounicode_cmap.h"
#include "base/numeric/numeric.h"

#include <set>
#include <utility>

#include "base/unicode/convert.h"

namespace zyvocr::ZyvOCRTrueTypeUnicodeMap {
namespace {

using Kind = Token::Kind;

// PDF counts NUL as white space, beside tab, line feed, form feed, carriage return and space.
bool isSpace(unsigned char byte) {
  return byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

bool isDelimiter(unsigned char byte) {
  if (isSpace(byte)) return true;
  switch (byte) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}


// Names and words are text: ill-formed UTF-8 reads as U+FFFD, so it can never equal a keyword.
std::string decodedText(std::string_view bytes) { return base::unicode::wellFormedUTF8(std::string(bytes)); }

// The run of non-delimiter bytes at `position`, 1 to `limit` of them.
std::optional<std::string> regularRun(std::string_view bytes, std::size_t& position, std::size_t limit) {
  // The position ends behind the whole run even when it is too long. The limit counts raw bytes,
  // before ill-formed ones are turned into replacement characters.
  const std::size_t start = position;
  while (position < bytes.size() && !isDelimiter(static_cast<unsigned char>(bytes[position]))) ++position;
  const std::size_t length = position - start;
  if (length == 0 || length > limit) return std::nullopt;
  return decodedText(bytes.substr(start, length));
}

// A cursor over the tokens; every read consumes one token, also when it fails.
class CMapParser {
 public:
  explicit CMapParser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  const Token* take() {
    if (position_ >= tokens_.size()) {
      // The position moves on past the end as well, which is why atEnd() compares with >= and not
      // with ==.
      ++position_;
      return nullptr;
    }
    return &tokens_[position_++];
  }
  bool atEnd() const { return position_ >= tokens_.size(); }

  bool takeWord(std::string_view word) {
    const Token* token = take();
    return token != nullptr && token->kind == Kind::word && token->text == word;
  }
  bool takeName(std::string_view name) {
    const Token* token = take();
    return token != nullptr && token->kind == Kind::name && token->text == name;
  }

  std::optional<std::int64_t> integer() {
    const Token* token = take();
    if (token == nullptr) return std::nullopt;
    return integerValue(*token);
  }

  // Accepts unsigned decimal digits only; a sign or a point makes the word no integer.
  static std::optional<std::int64_t> integerValue(const Token& token) {
    if (token.kind != Kind::word || token.text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char digit : token.text) {
      if (digit < '0' || digit > '9') return std::nullopt;
      value = value * 10 + (digit - '0');
      // The limit is tested after each digit, so a long run of digits stops here before the value
      // can overflow.
      if (value > CMapLimits::integer) return std::nullopt;
    }
    return value;
  }

  std::optional<std::uint16_t> code() {
    const Token* token = take();
    if (token == nullptr) return std::nullopt;
    return codeValue(*token);
  }

  // Codes are exactly two bytes, high byte first: <0041> is 0x41, while <41> and <000041> are
  // refused.
  static std::optional<std::uint16_t> codeValue(const Token& token) {
    if (token.kind != Kind::hex || token.text.size() != 2) return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(token.text[0]) << 8U |
                                      static_cast<unsigned char>(token.text[1]));
  }

  bool metadataDictionary() {
    const Token* start = take();
    if (start == nullptr || start->kind != Kind::dictionaryStart) return false;
    std::set<std::string> seen;
    while (true) {
      const Token* key = take();
      if (key == nullptr) return false;
      // Keys are limited to the three known names and a repeated one is refused, so a count of
      // three means that each was present, in whatever order.
      if (key->kind == Kind::dictionaryEnd) return seen.size() == 3;
      if (key->kind != Kind::name || !seen.insert(key->text).second) return false;
      if (key->text == "Registry" || key->text == "Ordering") {
        const Token* value = take();
        if (value == nullptr || (value->kind != Kind::hex && value->kind != Kind::literalString)) return false;
      } else if (key->text == "Supplement") {
        if (!integer()) return false;
      } else {
        return false;
      }
    }
  }

 private:
  // Held by reference, and take() returns pointers into it, so the vector must outlive the parser
  // and stay unchanged meanwhile.
  const std::vector<Token>& tokens_;
  std::size_t position_ = 0;
};

// At most one point and at least one digit: "1", "1.0" and ".5" pass, while "." and the empty
// string do not. Signs are refused.
bool isDecimalNumber(std::string_view text) {
  bool point = false;
  bool digit = false;
  for (const char byte : text) {
    if (byte == '.') {
      if (point) return false;
      point = true;
    } else if (byte >= '0' && byte <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

std::optional<std::vector<Token>> tokenize(std::string_view bytes) {
  std::vector<Token> tokens;
  std::size_t position = 0;
  while (position < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[position]);
    if (isSpace(byte)) {
      ++position;
      continue;
    }
    if (byte == '%') {
      while (position < bytes.size() && bytes[position] != '\r' && bytes[position] != '\n') ++position;
      continue;
    }
    // Tested after white space and comments are skipped, so these may still follow the last
    // permitted token.
    if (tokens.size() == CMapLimits::tokens) return std::nullopt;
    if (byte == '/') {
      ++position;
      auto text = regularRun(bytes, position, CMapLimits::nameBytes);
      if (!text) return std::nullopt;
      tokens.push_back(Token::make(Kind::name, std::move(*text)));
    } else if (byte == '<') {
      // The double bracket has to be looked for first, or a dictionary start would be read as a
      // hex string with a bad digit.
      if (position + 1 < bytes.size() && bytes[position + 1] == '<') {
        position += 2;
        tokens.push_back(Token::make(Kind::dictionaryStart));
        continue;
      }
      ++position;
      std::string digits;
      while (true) {
        if (position >= bytes.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(bytes[position++]);
        if (next == '>') break;
        // White space inside a hex string is ignored, so <00 4A> gives the two bytes 0x00 and
        // 0x4A.
        if (isSpace(next)) continue;
        if (base::numeric::hexDigitValue(next) < 0 || digits.size() == CMapLimits::hexDigits) return std::nullopt;
        digits.push_back(static_cast<char>(next));
      }
      // PDF would pad an odd last digit with zero; here the string is refused. An empty <> passes
      // as a token and fails later where a code or destination is needed.
      if (digits.size() % 2 != 0) return std::nullopt;
      std::string value;
      for (std::size_t index = 0; index < digits.size(); index += 2) {
        value.push_back(static_cast<char>(base::numeric::hexDigitValue(static_cast<unsigned char>(digits[index])) * 16 +
                                          base::numeric::hexDigitValue(static_cast<unsigned char>(digits[index + 1]))));
      }
      tokens.push_back(Token::make(Kind::hex, std::move(value)));
    } else if (byte == '>') {
      if (position + 1 >= bytes.size() || bytes[position + 1] != '>') return std::nullopt;
      position += 2;
      tokens.push_back(Token::make(Kind::dictionaryEnd));
    } else if (byte == '(') {
      const std::size_t start = position++;
      int depth = 1;
      while (depth > 0) {
        // The limit covers the string with both its parentheses. It is tested before each byte is
        // read, so an unclosed string ends in failure and not in a read past the end.
        if (position >= bytes.size() || position - start >= CMapLimits::literalStringBytes) return std::nullopt;
        const char next = bytes[position++];
        // The byte after a backslash is skipped unseen, so an escaped parenthesis does not change
        // the depth.
        if (next == '\\') {
          if (position >= bytes.size() || position - start >= CMapLimits::literalStringBytes) return std::nullopt;
          ++position;
        } else if (next == '(') {
          if (depth == CMapLimits::literalStringDepth) return std::nullopt;
          ++depth;
        } else if (next == ')') {
          --depth;
        }
      }
      // The contents are dropped, since the parser asks only whether a literal string is present.
      tokens.push_back(Token::make(Kind::literalString));
    } else if (byte == '[') {
      ++position;
      tokens.push_back(Token::make(Kind::arrayStart));
    } else if (byte == ']') {
      ++position;
      tokens.push_back(Token::make(Kind::arrayEnd));
    } else {
      // A stray ")", "{" or "}" also arrives here; as a delimiter it gives a run of length zero,
      // and the input is refused.
      auto text = regularRun(bytes, position, CMapLimits::wordBytes);
      if (!text) return std::nullopt;
      tokens.push_back(Token::make(Kind::word, std::move(*text)));
    }
  }
  return tokens;
}

std::optional<std::vector<char32_t>> unicodeString(std::string_view bytes) {
  // The even length makes index + 1 a valid position throughout the loop, and index + 3 once a
  // second unit is known to follow.
  if (bytes.size() < 2 || bytes.size() > CMapLimits::destinationBytes || bytes.size() % 2 != 0) return std::nullopt;
  std::vector<char32_t> scalars;
  for (std::size_t index = 0; index < bytes.size(); index += 2) {
    const auto unit = static_cast<char32_t>(static_cast<unsigned char>(bytes[index]) << 8U |
                                            static_cast<unsigned char>(bytes[index + 1]));
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (index + 2 >= bytes.size()) return std::nullopt;
      const auto low = static_cast<char32_t>(static_cast<unsigned char>(bytes[index + 2]) << 8U |
                                             static_cast<unsigned char>(bytes[index + 3]));
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Each half of a surrogate pair gives ten bits: D83D DE00 becomes 0x3D * 0x400 + 0x200 +
      // 0x10000 = 0x1F600. The extra step of 2 below skips the low half.
      scalars.push_back((unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000);
      index += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A low surrogate without a high one before it is no character, so the whole string is
      // refused.
      return std::nullopt;
    } else {
      scalars.push_back(unit);
    }
  }
  return scalars;
}

// Treats the bytes as one big-endian number and adds to it from the last byte: 00FF plus 1 leaves
// 00 and carries 1, giving 0100. A carry out of the first byte, as with FFFF plus 1, gives
// nothing, so the length never changes.
std::optional<std::string> incremented(std::string_view bytes, std::uint64_t amount) {
  std::string result(bytes);
  std::uint64_t carry = amount;
  for (std::size_t index = result.size(); index-- > 0 && carry != 0;) {
    const std::uint64_t sum = static_cast<unsigned char>(result[index]) + (carry & 0xFFU);
    result[index] = static_cast<char>(sum & 0xFFU);
    carry = (carry >> 8U) + (sum >> 8U);
  }
  if (carry != 0) return std::nullopt;
  return result;
}

std::optional<CodeMap> parseCMap(const std::vector<Token>& tokens) {
  CMapParser parser(tokens);
  if (!parser.takeName("CIDInit") || !parser.takeName("ProcSet") || !parser.takeWord("findresource") ||
      !parser.takeWord("begin")) {
    return std::nullopt;
  }
  const auto dictionarySize = parser.integer();
  // A dictionary size below 3 could not hold the three definitions that are required at the end.
  if (!dictionarySize || *dictionarySize < 3 || !parser.takeWord("dict") || !parser.takeWord("begin") ||
      !parser.takeWord("begincmap")) {
    return std::nullopt;
  }

  CodeMap map;
  std::set<std::string> defined;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> codespaces;
  const auto mapCode = [&map](std::uint16_t code, std::vector<char32_t> scalars) {
    // emplace keeps the first entry and reports false for a code that is already mapped, which the
    // callers turn into failure.
    return map.emplace(code, std::move(scalars)).second;
  };

  while (true) {
    const Token* token = parser.take();
    if (token == nullptr) return std::nullopt;
    if (token->kind == Kind::word && token->text == "endcmap") break;
    if (token->kind == Kind::name) {
      // Definitions must come before the first mapping, and a name may be defined only once.
      if (!map.empty() || !defined.insert(token->text).second) return std::nullopt;
      if (token->text == "CIDSystemInfo") {
        if (!parser.metadataDictionary()) return std::nullopt;
      } else if (token->text == "CMapName") {
        const Token* value = parser.take();
        if (value == nullptr || value->kind != Kind::name) return std::nullopt;
      } else if (token->text == "CMapType") {
        // An empty optional also differs from 2, so a missing or malformed number is refused by
        // the same test. The WMode check below works alike.
        if (parser.integer() != 2) return std::nullopt;
      } else if (token->text == "WMode") {
        if (parser.integer() != 0) return std::nullopt;
      } else if (token->text == "CMapVersion") {
        const Token* value = parser.take();
        if (value == nullptr || value->kind != Kind::word || !isDecimalNumber(value->text)) return std::nullopt;
      } else {
        return std::nullopt;
      }
      if (!parser.takeWord("def")) return std::nullopt;
      continue;
    }

    // What is neither a name nor endcmap must be a block's entry count, as in "2 beginbfchar".
    // Zero is refused, and the end keyword must follow after exactly that many entries.
    const auto count = CMapParser::integerValue(*token);
    if (!count || *count < 1) return std::nullopt;
    const auto n = static_cast<std::size_t>(*count);
    const Token* keyword = parser.take();
    if (keyword == nullptr || keyword->kind != Kind::word) return std::nullopt;
    if (keyword->text == "begincodespacerange") {
      // Code ranges may be spread over several blocks, but none may follow a mapping, and the
      // limit holds for their sum.
      if (!map.empty() || codespaces.size() + n > CMapLimits::codespaceRanges) return std::nullopt;
      for (std::size_t index = 0; index < n; ++index) {
        const auto low = parser.code();
        const auto high = parser.code();
        if (!low || !high || *low > *high) return std::nullopt;
        for (const auto& [otherLow, otherHigh] : codespaces) {
          // Both ends belong to a range, so 0000-00FF and 00FF-01FF overlap and are refused.
          if (*low <= otherHigh && otherLow <= *high) return std::nullopt;
        }
        codespaces.emplace_back(*low, *high);
      }
      if (!parser.takeWord("endcodespacerange")) return std::nullopt;
    } else if (keyword->text == "beginbfchar") {
      if (map.size() + n > CMapLimits::mappedCodes) return std::nullopt;
      for (std::size_t index = 0; index < n; ++index) {
        const auto code = parser.code();
        const Token* destination = parser.take();
        if (!code || destination == nullptr || destination->kind != Kind::hex) return std::nullopt;
        auto scalars = unicodeString(destination->text);
        if (!scalars || !mapCode(*code, std::move(*scalars))) return std::nullopt;
      }
      if (!parser.takeWord("endbfchar")) return std::nullopt;
    } else if (keyword->text == "beginbfrange") {
      for (std::size_t index = 0; index < n; ++index) {
        const auto low = parser.code();
        const auto high = parser.code();
        if (!low || !high || *low > *high) return std::nullopt;
        // The subtraction is done in int, so the full range 0000 to FFFF gives 65536 without
        // wrapping. The size is held against the limit before any entry is made.
        const std::size_t span = static_cast<std::size_t>(*high - *low) + 1;
        if (map.size() + span > CMapLimits::mappedCodes) return std::nullopt;
        const Token* destination = parser.take();
        if (destination == nullptr) return std::nullopt;
        if (destination->kind == Kind::hex) {
          // With one destination the code and the text advance together: <0010> <0012> <0041> maps
          // 0x10 to A, 0x11 to B and 0x12 to C. A step that overflows or lands on a lone surrogate
          // refuses the map.
          for (std::size_t step = 0; step < span; ++step) {
            const auto bytes = incremented(destination->text, step);
            if (!bytes) return std::nullopt;
            auto scalars = unicodeString(*bytes);
            if (!scalars || !mapCode(static_cast<std::uint16_t>(*low + step), std::move(*scalars))) {
              return std::nullopt;
            }
          }
        } else if (destination->kind == Kind::arrayStart) {
          // An array gives one destination for each code, so it must have exactly span elements
          // before its closing bracket.
          for (std::size_t step = 0; step < span; ++step) {
            const Token* element = parser.take();
            if (element == nullptr || element->kind != Kind::hex) return std::nullopt;
            auto scalars = unicodeString(element->text);
            if (!scalars || !mapCode(static_cast<std::uint16_t>(*low + step), std::move(*scalars))) {
              return std::nullopt;
            }
          }
          const Token* end = parser.take();
          if (end == nullptr || end->kind != Kind::arrayEnd) return std::nullopt;
        } else {
          return std::nullopt;
        }
      }
      if (!parser.takeWord("endbfrange")) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }

  // WMode and CMapVersion may be left out; the other three definitions, a code range and a mapping
  // may not.
  if (!defined.contains("CIDSystemInfo") || !defined.contains("CMapName") || !defined.contains("CMapType") ||
      codespaces.empty() || map.empty()) {
    return std::nullopt;
  }
  // Range blocks precede the mappings, but membership is tested here in one pass: a mapped code
  // outside every declared range refuses the map.
  for (const auto& [code, scalars] : map) {
    bool inside = false;
    for (const auto& [low, high] : codespaces) inside = inside || (code >= low && code <= high);
    if (!inside) return std::nullopt;
  }
  // The epilogue is matched word by word. The two "end" words close the two "begin" words of the
  // prologue, and a token after them refuses the map.
  if (!parser.takeWord("CMapName") || !parser.takeWord("currentdict") || !parser.takeName("CMap") ||
      !parser.takeWord("defineresource") || !parser.takeWord("pop") || !parser.takeWord("end") ||
      !parser.takeWord("end") || !parser.atEnd()) {
    return std::nullopt;
  }
  return map;
}

}  // namespace zyvocr::ZyvOCRTrueTypeUnicodeMap
