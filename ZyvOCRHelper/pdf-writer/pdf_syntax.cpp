/*
 * Holds PDF objects as values, reads them with a recursive parser and writes them back as text.
 * Parser::value picks a branch from the first byte, and arrays and dictionaries call it again one
 * level deeper; input that breaks the syntax or a limit ends in fail(), while the try methods
 * return nothing instead. Null, booleans, integers and ordinary references live in the Value
 * handle itself, everything else in a constant node that copies share. A long number array read
 * from a shared source stays a byte range, which array(), comparison and serialization parse again
 * when they need its elements.
 */
#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "base/numeric/numeric.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <variant>

#include <zlib.h>

#include "ZyvOCRHelper/pdf-writer/pdf_limits.h"
#include "ZyvOCRHelper/pdf-writer/strict_internal.h"

namespace zyvocr::ZyvOCRPdfSyntax {

namespace {

using Limits = ZyvOCRPdfLimits;

// A real keeps its text rather than a double, so a parsed +1.50 is written back as +1.50 with no
// rounding.
struct RealText {
  std::string text;
};
// Names, strings and reals each get their own wrapper type: the payload lookup goes by type, and
// three plain std::string alternatives could not be told apart.
struct NameBytes {
  std::string bytes;
};
struct StringBytes {
  std::string bytes;
};

// The unsigned result matters where char is signed: bytes above 0x7F would otherwise compare as
// negative. The index is not checked, so callers compare it with the end first.
unsigned char byteAt(std::string_view data, std::size_t index) {
  return static_cast<unsigned char>(data[index]);
}

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }


using pdf_writer::fail;

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// A long array of numbers read from a shared source: its bytes from "[" to just after "]".
struct NumberRange {
  // Shared ownership keeps the bytes alive for as long as a value still reads from them, even
  // after the parser is gone.
  std::shared_ptr<const std::string> source;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The payload of a value that does not fit in the handle. Array and NumberRange both belong to the
// array kind, so code that handles arrays has to expect either; Reference appears here just for
// generations outside 16 bits.
struct Value::Node {
  std::variant<RealText, NameBytes, StringBytes, Value::Array, Value::Dictionary, Reference, NumberRange>
      payload;
};

namespace {

// The elements of a ranged number array, read again from its source. The bytes parsed before, so
// this cannot fail.
Value::Array readNumberRange(const NumberRange& range) {
  // The parser gets a plain view, not the shared pointer. With the pointer it would return another
  // ranged array, whose array() would come back here and recurse without end.
  Parser parser(std::string_view(*range.source), range.begin, range.end);
  auto elements = parser.value(0).array();
  return elements ? std::move(*elements) : Value::Array();
}

}  // namespace

std::size_t ReferenceHash::operator()(const Reference& reference) const noexcept {
  const auto number = static_cast<std::uint64_t>(reference.number);
  const auto generation = static_cast<std::uint64_t>(reference.generation);
  // The product is unsigned, so it wraps on overflow by definition; the generation is then mixed
  // into its low bits.
  return std::hash<std::uint64_t>()(number * 0x9E3779B97F4A7C15ULL ^ generation);
}

// ---- Value ---------------------------------------------------------------------------------------

Value Value::makeBoolean(bool flag) {
  Value value;
  value.kind_ = Kind::boolean;
  value.scalar_ = flag ? 1 : 0;
  return value;
}
Value Value::makeInteger(std::int64_t number) {
  Value value;
  value.kind_ = Kind::integer;
  value.scalar_ = number;
  return value;
}
Value Value::makeReal(std::string text) {
  return Value(Kind::real, std::make_shared<const Node>(Node{RealText{std::move(text)}}));
}
// Qualified because the member realText() would otherwise hide the free function, which also
// refuses infinities and NaN.
Value Value::makeReal(double number) { return makeReal(ZyvOCRPdfSyntax::realText(number)); }
Value Value::makeName(std::string bytes) {
  return Value(Kind::name, std::make_shared<const Node>(Node{NameBytes{std::move(bytes)}}));
}
Value Value::makeString(std::string bytes) {
  return Value(Kind::string, std::make_shared<const Node>(Node{StringBytes{std::move(bytes)}}));
}
Value Value::makeArray(Array elements) {
  return Value(Kind::array, std::make_shared<const Node>(Node{std::move(elements)}));
}
Value Value::makeDictionary(Dictionary entries) {
  return Value(Kind::dictionary, std::make_shared<const Node>(Node{std::move(entries)}));
}
Value Value::makeReference(Reference reference) {
  // The handle stores the generation in 16 bits. One outside 0…65535 goes into a node unchanged;
  // narrowed, 70000 would turn into 4464.
  if (reference.generation < 0 || reference.generation > 0xFFFF) {
    return Value(Kind::reference, std::make_shared<const Node>(Node{reference}));
  }
  Value value;
  value.kind_ = Kind::reference;
  value.scalar_ = reference.number;
  value.generation_ = static_cast<std::uint16_t>(reference.generation);
  return value;
}

template <class T>
const T* Value::payloadAs() const noexcept {
  // Null both for values held in the handle and for a node with another payload, so callers can
  // test the pointer without looking at the kind first.
  return node_ == nullptr ? nullptr : std::get_if<T>(&node_->payload);
}

template <class T>
std::optional<T> Value::payloadCopy() const {
  if (const T* payload = payloadAs<T>()) return *payload;
  return std::nullopt;
}

std::optional<bool> Value::boolean() const {
  return kind_ == Kind::boolean ? std::optional<bool>(scalar_ != 0) : std::nullopt;
}
std::optional<std::int64_t> Value::integer() const {
  return kind_ == Kind::integer ? std::optional<std::int64_t>(scalar_) : std::nullopt;
}
std::optional<Value::Array> Value::array() const {
  // A ranged array is parsed afresh on each call, so a loop should hold on to the result instead
  // of calling array() for every element.
  if (const auto* range = payloadAs<NumberRange>()) return readNumberRange(*range);
  return payloadCopy<Array>();
}
std::optional<Value::Dictionary> Value::dictionary() const { return payloadCopy<Dictionary>(); }
// Lends the shared dictionary without copying it. The pointer is good as long as some Value still
// holds the node, so it must not be kept from a temporary that was the last holder.
const Value::Dictionary* Value::dictionaryView() const noexcept { return payloadAs<Dictionary>(); }
std::optional<Reference> Value::reference() const {
  if (kind_ != Kind::reference) return std::nullopt;
  // The node form comes first: when it is used, scalar_ and generation_ do not carry the
  // reference.
  if (const auto* held = payloadAs<Reference>()) return *held;
  return Reference{scalar_, generation_};
}

std::optional<std::string> Value::realText() const {
  const auto* real = payloadAs<RealText>();
  return real != nullptr ? std::optional<std::string>(real->text) : std::nullopt;
}

std::optional<std::string> Value::name() const {
  const auto* name = payloadAs<NameBytes>();
  return name != nullptr ? std::optional<std::string>(name->bytes) : std::nullopt;
}

std::optional<std::string> Value::string() const {
  const auto* string = payloadAs<StringBytes>();
  return string != nullptr ? std::optional<std::string>(string->bytes) : std::nullopt;
}

bool Value::isName(std::string_view bytes) const {
  const auto* name = payloadAs<NameBytes>();
  return name != nullptr && name->bytes == bytes;
}

std::optional<double> Value::number() const {
  // Integers beyond 2^53 may be rounded by this conversion; use integer() where the exact value
  // matters.
  if (const auto integerValue = integer()) return static_cast<double>(*integerValue);
  if (const auto text = realText()) return parseRealText(*text);
  return std::nullopt;
}

// Equality follows the written form, not the numeric value: integer 1 differs from real 1.0 by
// kind, and 1.0 differs from 1.00 by text.
bool operator==(const Value& left, const Value& right) {
  if (left.isSameObjectAs(right)) return true;
  if (left.kind_ != right.kind_) return false;
  switch (left.kind_) {
    case Value::Kind::null: return true;
    case Value::Kind::boolean:
    case Value::Kind::integer: return left.scalar_ == right.scalar_;
    case Value::Kind::reference: return left.reference() == right.reference();
    // Going through array() expands ranges, so a ranged array equals an ordinary one with the same
    // elements.
    case Value::Kind::array: return left.array() == right.array();
    case Value::Kind::dictionary: return *left.dictionaryView() == *right.dictionaryView();
    case Value::Kind::real: return left.payloadAs<RealText>()->text == right.payloadAs<RealText>()->text;
    case Value::Kind::name: return left.payloadAs<NameBytes>()->bytes == right.payloadAs<NameBytes>()->bytes;
    case Value::Kind::string: return left.payloadAs<StringBytes>()->bytes == right.payloadAs<StringBytes>()->bytes;
  }
  return false;
}

// ---- lexical classes -----------------------------------------------------------------------------

bool isSpace(unsigned char byte) noexcept {
  return byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

bool isDelimiter(unsigned char byte) noexcept {
  switch (byte) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// ---- Parser --------------------------------------------------------------------------------------

Parser::Parser(std::string_view data, std::size_t startPosition, std::optional<std::size_t> end)
    : position(startPosition), data_(data), end_(std::min(end.value_or(data.size()), data.size())) {}

Parser::Parser(std::shared_ptr<const std::string> source, std::size_t startPosition, std::optional<std::size_t> end)
    : Parser(source ? std::string_view(*source) : std::string_view(), startPosition, end) {
  // The view was taken from the string before this move, and moving the pointer leaves the string
  // in place, so data_ stays valid. A source that is set is also what lets arrayValue() keep byte
  // ranges.
  source_ = std::move(source);
}

void Parser::skipSpace() noexcept {
  while (position < end_) {
    const unsigned char byte = byteAt(data_, position);
    if (isSpace(byte)) {
      ++position;
    } else if (byte == '%') {
      // Stops at the line end without consuming it; the next turn of the outer loop skips it as
      // white space.
      while (position < end_ && byteAt(data_, position) != 0x0A && byteAt(data_, position) != 0x0D) {
        ++position;
      }
    } else {
      return;
    }
  }
}

// Returns a view into the data, or nothing at the end, before a delimiter, on a byte above 0x7F or
// when the token is too long. The position is not put back on failure, so a caller that looks
// ahead must save it.
std::optional<std::string_view> Parser::tryToken() noexcept {
  skipSpace();
  const std::size_t start = position;
  while (position < end_) {
    const unsigned char byte = byteAt(data_, position);
    if (isSpace(byte) || isDelimiter(byte)) break;
    // Tested before the byte is accepted: a token of 256 bytes passes and the 257th byte refuses
    // it.
    if (byte > 0x7F || position - start >= Limits::tokenBytes) return std::nullopt;
    ++position;
  }
  if (position == start) return std::nullopt;
  return data_.substr(start, position - start);
}

std::optional<std::int64_t> Parser::tryUnsignedInteger() noexcept {
  const auto word = tryToken();
  if (!word) return std::nullopt;
  // Rejects signs and points up front, because from_chars would accept a leading minus.
  for (const char character : *word) {
    if (!isDigit(static_cast<unsigned char>(character))) return std::nullopt;
  }
  std::int64_t result = 0;
  const auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), result);
  // A run of digits too large for 64 bits is refused here, not wrapped or clamped.
  if (error != std::errc() || end != word->data() + word->size()) return std::nullopt;
  return result;
}

std::string Parser::token() {
  const auto word = tryToken();
  if (!word) fail();
  return std::string(*word);
}

// Compares the whole token, so a word that merely starts with the expected one does not match.
void Parser::expect(std::string_view word) {
  const auto found = tryToken();
  if (!found || *found != word) fail();
}

std::int64_t Parser::unsignedInteger() {
  const auto number = tryUnsignedInteger();
  if (!number) fail();
  return *number;
}

Value Parser::value(int depth) {
  // items_ counts each value begun, including numbers later dropped into a range, and so bounds
  // the work; held_ counts those kept one by one, and arrayValue() lowers it again.
  ++items_;
  ++held_;
  if (depth > Limits::valueDepth || items_ > Limits::valuesPerParser) fail();
  skipSpace();
  if (position >= end_) fail();
  const unsigned char byte = byteAt(data_, position);
  switch (byte) {
    case '(':
      return literalString();
    case '/':
      return Value::makeName(nameBytes());
    case '<':
      // "<" opens both dictionaries and hexadecimal strings, so the second byte has to be checked
      // before choosing.
      if (position + 1 < end_ && byteAt(data_, position + 1) == '<') return dictionaryValue(depth);
      return hexadecimalString();
    case '[':
      return arrayValue(depth);
    default:
      return keywordOrNumber();
  }
}

Value Parser::literalString() {
  ++position;  // "("
  int nesting = 1;
  std::string out;
  const auto put = [&out](unsigned char produced) {
    // Checked before each byte is added, so a string may reach the limit exactly but not pass it.
    if (out.size() > Limits::stringBytes - 1) fail();
    out.push_back(static_cast<char>(produced));
  };
  while (true) {
    if (position >= end_) fail();
    const unsigned char byte = byteAt(data_, position++);
    if (byte == '\\') {
      if (position >= end_) fail();
      const unsigned char escaped = byteAt(data_, position++);
      switch (escaped) {
        // A backslash before a line end joins the two lines and produces nothing; the carriage
        // return case also swallows a following line feed.
        case 0x0A:
          break;
        case 0x0D:
          if (position < end_ && byteAt(data_, position) == 0x0A) ++position;
          break;
        case 'n': put(0x0A); break;
        case 'r': put(0x0D); break;
        case 't': put(0x09); break;
        case 'b': put(0x08); break;
        case 'f': put(0x0C); break;
        default:
          if (escaped >= '0' && escaped <= '7') {
            unsigned value = escaped - '0';
            // At most two more octal digits follow the first. \053 gives 5 * 8 + 3 = 43, a plus
            // sign; \777 gives 511, of which the low byte 255 is kept.
            for (int more = 0; more < 2 && position < end_; ++more) {
              const unsigned char next = byteAt(data_, position);
              if (next < '0' || next > '7') break;
              value = value * 8 + (next - '0');
              ++position;
            }
            put(static_cast<unsigned char>(value & 0xFF));
          } else {
            // Any other escaped byte stands for itself. This is how \( and \) enter the string
            // without touching the nesting count.
            put(escaped);
          }
      }
    } else if (byte == 0x0D) {
      // An unescaped line end becomes one line feed, whether it was CR or CR LF.
      if (position < end_ && byteAt(data_, position) == 0x0A) ++position;
      put(0x0A);
    } else if (byte == '(') {
      if (++nesting > Limits::literalParenthesisDepth) fail();
      put(byte);
    } else if (byte == ')') {
      // The closing parenthesis of the outer pair ends the string and is not stored; inner ones
      // are.
      if (--nesting == 0) return Value::makeString(std::move(out));
      put(byte);
    } else {
      put(byte);
    }
  }
}

Value Parser::hexadecimalString() {
  ++position;  // "<"
  std::string out;
  // The high half of a byte still waiting for its second digit, or -1 when there is none.
  int pending = -1;
  while (true) {
    if (position >= end_) fail();
    const unsigned char byte = byteAt(data_, position++);
    if (isSpace(byte)) continue;
    if (byte == '>') {
      // An odd number of digits is completed with a zero: <4> yields the single byte 0x40.
      if (pending >= 0) out.push_back(static_cast<char>(pending << 4));
      return Value::makeString(std::move(out));
    }
    const int digit = base::numeric::hexDigitValue(byte);
    if (digit < 0) fail();
    if (out.size() > Limits::stringBytes - 1) fail();
    if (pending < 0) {
      pending = digit;
    } else {
      out.push_back(static_cast<char>((pending << 4) | digit));
      pending = -1;
    }
  }
}

std::string Parser::nameBytes() {
  if (position >= end_ || byteAt(data_, position) != '/') fail();
  ++position;
  std::string out;
  while (position < end_) {
    unsigned char byte = byteAt(data_, position);
    // The test sees the raw byte, before # is decoded, so an escaped delimiter belongs to the
    // name: /A#2FB reads as A/B.
    if (isSpace(byte) || isDelimiter(byte)) break;
    if (byte == '#') {
      if (position + 2 >= end_) fail();
      const int high = base::numeric::hexDigitValue(byteAt(data_, position + 1));
      const int low = base::numeric::hexDigitValue(byteAt(data_, position + 2));
      if (high < 0 || low < 0) fail();
      byte = static_cast<unsigned char>((high << 4) | low);
      position += 3;
    } else {
      ++position;
    }
    // A raw zero byte is white space and has already ended the name, so what is refused here is
    // the escape #00.
    if (byte == 0x00) fail();
    if (out.size() >= Limits::nameBytes) fail();
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

Value Parser::dictionaryValue(int depth) {
  position += 2;  // "<<"
  skipSpace();
  Value::Dictionary entries;
  while (true) {
    // Two bytes are needed for ">>" and are read below without another check, so running out of
    // input has to be caught here.
    if (end_ - position < 2) fail();
    if (byteAt(data_, position) == '>' && byteAt(data_, position + 1) == '>') {
      position += 2;
      return Value::makeDictionary(std::move(entries));
    }
    if (entries.size() >= Limits::dictionaryEntries) fail();
    if (byteAt(data_, position) != '/') fail();
    std::string key = nameBytes();
    // A repeated key is refused rather than resolved to either entry. Keys are compared after
    // decoding, so /A and /#41 count as the same key.
    if (entries.count(key) != 0) fail();
    Value entry = value(depth + 1);
    entries.emplace(std::move(key), std::move(entry));
    skipSpace();
  }
}

Value Parser::arrayValue(int depth) {
  const std::size_t begin = position;
  ++position;  // "["
  skipSpace();
  Value::Array elements;
  // Over a shared source, numbers past the first few are only counted while every element is a
  // number, so a long array of them never exists one value per number.
  std::size_t count = 0;
  // Without a shared source there is nothing to keep a range into, and the elements are stored
  // from the start.
  bool onlyNumbers = source_ != nullptr;
  while (true) {
    if (position >= end_) fail();
    if (byteAt(data_, position) == ']') {
      ++position;
      // Sixteen or more numbers become a range covering both brackets, and the fifteen collected
      // so far are dropped. Their count leaves held_ because none of them is kept; the array
      // itself stays counted.
      if (onlyNumbers && count >= Limits::rangedNumberArray) {
        held_ -= count;
        return Value(Value::Kind::array,
                     std::make_shared<const Value::Node>(Value::Node{NumberRange{source_, begin, position}}));
      }
      return Value::makeArray(std::move(elements));
    }
    if (count >= Limits::arrayElements) fail();
    // Marks where this element starts, so a second reading can stop just before it.
    const std::size_t elementBegin = position;
    Value element = value(depth + 1);
    ++count;
    if (onlyNumbers && element.kind() != Value::Kind::integer && element.kind() != Value::Kind::real) {
      onlyNumbers = false;
      // Up to fifteen numbers are stored as they come. If the 20th element is the first that is no
      // number, 15 + 1 < 20 shows that some are missing, and all 19 before it are read again; if
      // it is the 16th, nothing is missing.
      if (elements.size() + 1 < count) {
        // Read the numbers that were only counted, now that the array needs them one by one.
        Parser again(data_, begin + 1, elementBegin);
        // The second reading starts from the first element, so the ones already stored would
        // otherwise appear twice. It runs on its own parser and does not count against this one's
        // limits.
        elements.clear();
        for (std::size_t index = 0; index + 1 < count; ++index) elements.push_back(again.value(depth + 1));
      }
    }
    if (!onlyNumbers || count < Limits::rangedNumberArray) elements.push_back(std::move(element));
    skipSpace();
  }
}

Value Parser::keywordOrNumber() {
  const std::string word = token();
  if (word == "null") return Value::makeNull();
  if (word == "true") return Value::makeBoolean(true);
  if (word == "false") return Value::makeBoolean(false);

  const unsigned char first = static_cast<unsigned char>(word[0]);
  // Any word that is not one of the three keywords must look like a number from its first byte.
  if (!(first == '+' || first == '-' || first == '.' || isDigit(first))) fail();
  int points = 0;
  int digits = 0;
  for (std::size_t index = 0; index < word.size(); ++index) {
    const unsigned char byte = static_cast<unsigned char>(word[index]);
    if (byte == '.') {
      ++points;
    } else if (isDigit(byte)) {
      // A sign is accepted at index 0 alone, so --5 and 1e5 both fail here.
      ++digits;
    } else if (index != 0) {
      fail();
    }
  }
  // Refuses a lone sign or point, while 5. and -.5 pass as reals.
  if (points > 1 || digits == 0) fail();
  if (points == 1) return Value::makeReal(word);

  // from_chars takes "-" but not "+".
  const std::size_t skip = first == '+' ? 1 : 0;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(word.data() + skip, word.data() + word.size(), number);
  // An integer that does not fit 64 bits fails; it is not turned into a real.
  if (error != std::errc() || end != word.data() + word.size()) fail();
  if (number < 0) return Value::makeInteger(number);

  // An integer of 0 or more may begin "N G R"; a lookahead that does not hold gives the integer
  // and consumes nothing.
  const std::size_t remembered = position;
  const auto generation = tryUnsignedInteger();
  if (generation && *generation <= Limits::maximumGeneration) {
    const auto keyword = tryToken();
    if (keyword && *keyword == "R") {
      // Object number 0 cannot be referred to, so 0 0 R is an error and not three separate tokens.
      if (number == 0) fail();
      return Value::makeReference(Reference{number, *generation});
    }
  }
  // Undoes the lookahead, which may have read two tokens: in [1 2 3], reading 1 also passes over 2
  // and 3, and both must still be there for the array.
  position = remembered;
  return Value::makeInteger(number);
}

// ---- serialization -------------------------------------------------------------------------------

namespace {

void appendName(std::string_view bytes, std::string& out) {
  out.push_back('/');
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    // "#" has to be escaped too, since nameBytes() would take it for the start of an escape. A
    // name holding a space, A B, is written /A#20B.
    if (byte < 0x21 || byte >= 0x7F || byte == '#' || isDelimiter(byte)) {
      out.push_back('#');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0F]);
    } else {
      out.push_back(character);
    }
  }
}

}  // namespace

// Appends to out, so one buffer serves the whole recursion through nested containers.
void serialize(const Value& value, std::string& out) {
  switch (value.kind_) {
    case Value::Kind::null: out += "null"; return;
    case Value::Kind::boolean: out += value.scalar_ != 0 ? "true" : "false"; return;
    case Value::Kind::integer: out += std::to_string(value.scalar_); return;
    default: break;
  }
  if (value.node_ == nullptr) {  // a reference held in the handle
    out += std::to_string(value.scalar_);
    out.push_back(' ');
    out += std::to_string(value.generation_);
    out += " R";
    return;
  }
  // Visits the shared payload in place: nested containers are written without being copied.
  std::visit(
      [&out](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, RealText>) {
          out += payload.text;
        } else if constexpr (std::is_same_v<T, NameBytes>) {
          appendName(payload.bytes, out);
        } else if constexpr (std::is_same_v<T, StringBytes>) {
          // Strings are written in hexadecimal whatever form they were read in, so parentheses,
          // backslashes and line ends need no escaping: AB becomes <4142>.
          out.push_back('<');
          for (const char character : payload.bytes) {
            const auto byte = static_cast<unsigned char>(character);
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0x0F]);
          }
          out.push_back('>');
        } else if constexpr (std::is_same_v<T, Value::Array> || std::is_same_v<T, NumberRange>) {
          out.push_back('[');
          const auto write = [&out](const Value::Array& elements) {
            for (const Value& element : elements) {
              serialize(element, out);
              // The space after each element keeps neighbouring numbers apart; the last one gets
              // it too, giving [1 2 ].
              out.push_back(' ');
            }
          };
          // A range is parsed and written element by element instead of copying its source bytes,
          // so comments and odd spacing inside it are not carried over.
          if constexpr (std::is_same_v<T, NumberRange>) write(readNumberRange(payload));
          else write(payload);
          out.push_back(']');
        } else if constexpr (std::is_same_v<T, Value::Dictionary>) {
          out += "<<";
          for (const auto& [key, entry] : payload) {
            out.push_back(' ');
            appendName(key, out);
            out.push_back(' ');
            serialize(entry, out);
          }
          out += " >>";
        } else {
          // What remains is a reference held in a node because its generation does not fit the
          // handle.
          out += std::to_string(payload.number);
          out.push_back(' ');
          out += std::to_string(payload.generation);
          out += " R";
        }
      },
      value.node_->payload);
}

std::string serialize(const Value& value) {
  std::string out;
  serialize(value, out);
  return out;
}

std::string realText(double number) {
  if (!std::isfinite(number)) fail();
  // Fixed notation with no precision is the shortest text that reads back as the same double.
  std::array<char, 400> buffer{};
  // Fixed notation avoids exponents, which keywordOrNumber() rejects. Very large or very small
  // doubles then need over 300 characters, hence the size of the buffer.
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::fixed);
  if (error != std::errc()) fail();
  std::string text(buffer.data(), end);
  // The point is what makes the text a real: without it 5 would be read back as an integer, so it
  // is written as 5.0.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::optional<double> parseRealText(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    // from_chars would also accept exponents, "inf" and "nan"; this check keeps the text to
    // digits, points and a leading minus.
    if (!(isDigit(byte) || byte == '.' || (index == 0 && byte == '-'))) return std::nullopt;
  }
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be used up: in 1.2.3 the conversion stops after 1.2, so the result is
  // nothing.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

std::string flateCompressed(std::string_view data, bool best) {
  // compressBound gives the worst-case size, so the buffer is large enough even for data that does
  // not shrink. compress2 then replaces size with the bytes really written, and the resize below
  // trims to that.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), best ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("Flate compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace zyvocr::ZyvOCRPdfSyntax
