/*
 * Reads a PDF content stream token by token and calls a registered callback for each operator
 * found in the table. scan() drives the loop: next() lexes one object or operator at position_,
 * objects are pushed on stack_, and an operator runs its callback, which takes its operands back
 * with the pop methods. Since the stack is last in, first out, callbacks pop operands in reverse
 * of their written order. Bad syntax at any depth throws Malformed, which unwinds to scan() and
 * makes it return false.
 */
#include "platform/quartz/content_scanner.h"
#include "base/numeric/numeric.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zyvocr::platform::quartz {
namespace {

// Thrown inside the lexer for malformed content; scan() turns it into false.
struct Malformed {};

// Being noreturn, it can end a switch case or a branch without a break or a return value.
[[noreturn]] void malformed() { throw Malformed{}; }

// The six PDF white-space bytes. NUL counts and vertical tab does not, unlike std::isspace, and no
// locale is involved.
bool isSpace(unsigned char byte) {
  return byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

// These bytes end a token without needing white space, so "/F1[" reads as a name followed by an
// array.
bool isDelimiter(unsigned char byte) {
  switch (byte) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

bool isRegular(unsigned char byte) { return !isSpace(byte) && !isDelimiter(byte); }


bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

// Returns null for an operator without a callback. The pointer leads into callbacks_, so it is
// good only while the table keeps that entry.
const OperatorCallback* OperatorTable::find(std::string_view op) const {
  const auto found = callbacks_.find(op);
  return found == callbacks_.end() ? nullptr : &found->second;
}

// A comment counts as white space. The inner loop stops at the line end, which the outer loop then
// skips as a space. Strings are read without this method, so a "%" inside one stays data.
void ContentScanner::skipSpace() {
  while (position_ < content_.size()) {
    const auto byte = static_cast<unsigned char>(content_[position_]);
    if (isSpace(byte)) {
      ++position_;
    } else if (byte == '%') {
      while (position_ < content_.size() && content_[position_] != '\r' && content_[position_] != '\n') ++position_;
    } else {
      return;
    }
  }
}

ContentObject ContentScanner::literalString() {
  ContentObject object;
  object.kind = ContentObject::Kind::string;
  ++position_;  // "("
  // Unescaped parentheses may nest when balanced: "(a(b)c)" goes to depth 2 and back and yields
  // "a(b)c". Only the parenthesis that brings depth to 0 ends the string, and it is not stored.
  int depth = 1;
  while (true) {
    if (position_ >= content_.size()) malformed();
    const auto byte = static_cast<unsigned char>(content_[position_++]);
    if (byte == '(') {
      ++depth;
      object.bytes.push_back('(');
    } else if (byte == ')') {
      if (--depth == 0) return object;
      object.bytes.push_back(')');
    } else if (byte == '\\') {
      if (position_ >= content_.size()) malformed();
      const auto escaped = static_cast<unsigned char>(content_[position_++]);
      switch (escaped) {
        case 'n': object.bytes.push_back('\n'); break;
        case 'r': object.bytes.push_back('\r'); break;
        case 't': object.bytes.push_back('\t'); break;
        case 'b': object.bytes.push_back('\b'); break;
        case 'f': object.bytes.push_back('\f'); break;
        // A backslash before a line end continues the string on the next line and adds no byte. CR
        // LF counts as one line end, so its LF must be skipped too.
        case '\r':
          if (position_ < content_.size() && content_[position_] == '\n') ++position_;
          break;
        case '\n':
          break;
        default:
          if (escaped >= '0' && escaped <= '7') {
            unsigned value = escaped - '0';
            // At most two more octal digits follow the first, so "\0533" gives byte 43 ("+") and
            // then a plain "3". Fewer digits are accepted when another character follows.
            for (int digit = 0; digit < 2 && position_ < content_.size() && content_[position_] >= '0' &&
                                content_[position_] <= '7';
                 ++digit) {
              value = value * 8 + static_cast<unsigned>(content_[position_++] - '0');
            }
            // Three digits can exceed a byte; the high bits are dropped, so "\777" (511) becomes
            // 255.
            object.bytes.push_back(static_cast<char>(value & 0xFFU));
          } else {
            // For any other escaped character the backslash is dropped, which is how "\(", "\)"
            // and "\\" give the character itself without touching depth.
            object.bytes.push_back(static_cast<char>(escaped));
          }
      }
    } else {
      object.bytes.push_back(static_cast<char>(byte));
    }
  }
}

ContentObject ContentScanner::hexString() {
  ContentObject object;
  object.kind = ContentObject::Kind::string;
  ++position_;  // "<"
  // Holds the first digit of a pair until its second arrives; -1 means none is waiting. White
  // space between the two digits doesn't break the pair.
  int pending = -1;
  while (true) {
    if (position_ >= content_.size()) malformed();
    const auto byte = static_cast<unsigned char>(content_[position_++]);
    if (byte == '>') break;
    if (isSpace(byte)) continue;
    const int value = base::numeric::hexDigitValue(byte);
    if (value < 0) malformed();
    if (pending < 0) {
      pending = value;
    } else {
      object.bytes.push_back(static_cast<char>(pending * 16 + value));
      pending = -1;
    }
  }
  // An odd last digit is taken as if a 0 followed it: "<901FA>" gives the bytes 90, 1F and A0.
  if (pending >= 0) object.bytes.push_back(static_cast<char>(pending * 16));
  return object;
}

ContentObject ContentScanner::name() {
  ContentObject object;
  object.kind = ContentObject::Kind::name;
  ++position_;  // "/"
  while (position_ < content_.size() && isRegular(static_cast<unsigned char>(content_[position_]))) {
    const auto byte = static_cast<unsigned char>(content_[position_++]);
    // position_ is already past the "#", so both digits are looked up from there. "/A#42" becomes
    // "AB", while a "#" without two hex digits after it is kept as a plain character.
    if (byte == '#' && position_ + 1 < content_.size() &&
        base::numeric::hexDigitValue(static_cast<unsigned char>(content_[position_])) >= 0 &&
        base::numeric::hexDigitValue(static_cast<unsigned char>(content_[position_ + 1])) >= 0) {
      object.bytes.push_back(static_cast<char>(base::numeric::hexDigitValue(static_cast<unsigned char>(content_[position_])) * 16 +
                                               base::numeric::hexDigitValue(static_cast<unsigned char>(content_[position_ + 1]))));
      position_ += 2;
    } else {
      object.bytes.push_back(static_cast<char>(byte));
    }
  }
  return object;
}

// The token must not be empty, since its first byte is read unchecked; next() ensures this by
// starting the token on a regular byte. The whole token has to be a number, so "12abc" and "1.2.3"
// are malformed.
ContentObject ContentScanner::number(std::string_view token) {
  // Optional sign, digits with at most one point, at least one digit.
  std::size_t index = 0;
  if (token[0] == '+' || token[0] == '-') index = 1;
  bool point = false;
  bool digit = false;
  for (std::size_t at = index; at < token.size(); ++at) {
    const auto byte = static_cast<unsigned char>(token[at]);
    if (byte == '.') {
      if (point) malformed();
      point = true;
    } else if (isDigit(byte)) {
      digit = true;
    } else {
      malformed();
    }
  }
  // Rejects a lone "+", "-" or ".", while "4." and "-.5" pass.
  if (!digit) malformed();
  ContentObject object;
  const std::string text(token);
  if (!point) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // An integer too large for long long sets errno and falls through to be read as a real:
    // "9223372036854775808" becomes about 9.22e18. errno is cleared beforehand because strtoll
    // leaves it alone on success.
    if (errno == 0) {
      object.kind = ContentObject::Kind::integer;
      object.integer = value;
      return object;
    }
  }
  object.kind = ContentObject::Kind::real;
  object.real = std::strtod(text.c_str(), nullptr);
  // A number with so many digits that it overflows a double comes out infinite and is refused, so
  // callbacks get finite reals.
  if (!std::isfinite(object.real)) malformed();
  return object;
}

// Runs once BI has been read. It leaves position_ behind EI and the image dictionary as the sole
// operand, so scan() can then call the callback for BI. The image data is skipped, not stored.
void ContentScanner::inlineImage() {
  // The image dictionary: key/value pairs up to the keyword ID.
  ContentObject dictionary;
  dictionary.kind = ContentObject::Kind::dictionary;
  while (true) {
    ContentObject key;
    std::string op;
    // Depth 1 makes next() refuse every operator except ID, which is the one that ends the
    // dictionary.
    const Step step = next(key, op, 1);
    if (step == Step::end) malformed();
    if (step == Step::op) {
      if (op != "ID") malformed();
      break;
    }
    if (key.kind != ContentObject::Kind::name) malformed();
    ContentObject value;
    if (next(value, op, 1) != Step::object) malformed();
    dictionary.entries.push_back(ContentEntry{std::move(key.bytes), std::move(value)});
  }
  // One white-space byte ends ID; the data runs to an EI that stands alone between white space
  // (or the end of the content).
  if (position_ < content_.size()) ++position_;
  std::size_t at = position_;
  while (true) {
    at = content_.find("EI", at);
    if (at == std::string_view::npos) malformed();
    // The byte before may be the one that ended ID, so an image without data, "ID EI", is found as
    // well.
    const bool before = at > 0 && isSpace(static_cast<unsigned char>(content_[at - 1]));
    const bool after = at + 2 == content_.size() || isSpace(static_cast<unsigned char>(content_[at + 2])) ||
                       isDelimiter(static_cast<unsigned char>(content_[at + 2]));
    if (before && after) break;
    ++at;
  }
  position_ = at + 2;
  // Drops operands written before BI, so the dictionary stands alone on the stack.
  stack_.clear();
  stack_.push_back(std::move(dictionary));
}

// Reads one item at position_ into object or op, and returns end when nothing but white space is
// left. depth is 0 for scan() and grows by one per enclosing array or dictionary; the limit on it
// bounds the recursion that nested input can cause.
ContentScanner::Step ContentScanner::next(ContentObject& object, std::string& op, int depth) {
  skipSpace();
  if (position_ >= content_.size()) return Step::end;
  const auto byte = static_cast<unsigned char>(content_[position_]);
  switch (byte) {
    case '(':
      object = literalString();
      return Step::object;
    case '/':
      object = name();
      return Step::object;
    case '<':
      if (position_ + 1 < content_.size() && content_[position_ + 1] == '<') {
        if (depth >= ContentScannerLimits::operandDepth) malformed();
        position_ += 2;
        object = ContentObject{};
        object.kind = ContentObject::Kind::dictionary;
        while (true) {
          skipSpace();
          if (position_ + 1 < content_.size() && content_[position_] == '>' && content_[position_ + 1] == '>') {
            position_ += 2;
            return Step::object;
          }
          ContentObject key;
          std::string keyword;
          // Content that ends inside the dictionary returns end here, so a missing ">>" is
          // malformed. Duplicate keys are all kept, in written order.
          if (next(key, keyword, depth + 1) != Step::object || key.kind != ContentObject::Kind::name) malformed();
          ContentObject value;
          if (next(value, keyword, depth + 1) != Step::object) malformed();
          object.entries.push_back(ContentEntry{std::move(key.bytes), std::move(value)});
        }
      }
      object = hexString();
      return Step::object;
    case '[': {
      if (depth >= ContentScannerLimits::operandDepth) malformed();
      ++position_;
      object = ContentObject{};
      object.kind = ContentObject::Kind::array;
      while (true) {
        skipSpace();
        if (position_ < content_.size() && content_[position_] == ']') {
          ++position_;
          return Step::object;
        }
        ContentObject element;
        std::string keyword;
        // Anything but an object, the end of the content included, makes the array malformed.
        if (next(element, keyword, depth + 1) != Step::object) malformed();
        object.elements.push_back(std::move(element));
      }
    }
    case ']': case '>': case ')': case '{': case '}':
      malformed();
    default:
      break;
  }
  // The byte here is neither space nor delimiter, so the token has at least one character and the
  // scan moves forward.
  const std::size_t start = position_;
  while (position_ < content_.size() && isRegular(static_cast<unsigned char>(content_[position_]))) ++position_;
  const std::string_view token = content_.substr(start, position_ - start);
  if (isDigit(byte) || byte == '+' || byte == '-' || byte == '.') {
    object = number(token);
    return Step::object;
  }
  object = ContentObject{};
  if (token == "true" || token == "false") {
    object.kind = ContentObject::Kind::boolean;
    object.boolean = token == "true";
    return Step::object;
  }
  // null leaves object as just default-constructed, yet it still counts as an operand or element.
  if (token == "null") return Step::object;
  // Operators stand only between operands, never inside an array or dictionary.
  if (depth > 0 && token != "ID") malformed();
  op = std::string(token);
  return Step::op;
}

// Starts afresh on each call. A false result doesn't undo callbacks that ran before the malformed
// spot, and a scan stopped through stopped_ still returns true.
bool ContentScanner::scan() {
  position_ = 0;
  stack_.clear();
  stopped_ = false;
  try {
    while (!stopped_) {
      ContentObject object;
      std::string op;
      const Step step = next(object, op, 0);
      if (step == Step::end) break;
      if (step == Step::object) {
        // Checked before the push, so the stack holds at most operandStack objects.
        if (stack_.size() >= ContentScannerLimits::operandStack) malformed();
        stack_.push_back(std::move(object));
        continue;
      }
      if (op == "BI") {
        inlineImage();
      } else if (op == "ID" || op == "EI") {
        malformed();
      }
      if (const OperatorCallback* callback = table_.find(op)) (*callback)(*this);
      // Operands belong to one operator. Those a callback left, or that came before an operator
      // without one, must not reach the next.
      stack_.clear();
    }
  } catch (const Malformed&) {
    stack_.clear();
    return false;
  }
  stack_.clear();
  return true;
}

std::optional<ContentObject> ContentScanner::popObject() {
  if (stack_.empty()) return std::nullopt;
  ContentObject object = std::move(stack_.back());
  stack_.pop_back();
  return object;
}

// An object of the wrong kind is removed from the stack all the same; the other typed pops do
// likewise. A real isn't converted, so "3.0" gives nothing here.
std::optional<std::int64_t> ContentScanner::popInteger() {
  auto object = popObject();
  if (!object || object->kind != ContentObject::Kind::integer) return std::nullopt;
  return object->integer;
}

// Takes integers as well as reals, since content may write a coordinate as "72" or "72.0".
std::optional<double> ContentScanner::popNumber() {
  auto object = popObject();
  if (!object) return std::nullopt;
  if (object->kind == ContentObject::Kind::integer) return static_cast<double>(object->integer);
  if (object->kind == ContentObject::Kind::real) return object->real;
  return std::nullopt;
}

std::optional<std::string> ContentScanner::popName() {
  auto object = popObject();
  if (!object || object->kind != ContentObject::Kind::name) return std::nullopt;
  return std::move(object->bytes);
}

std::optional<std::string> ContentScanner::popString() {
  auto object = popObject();
  if (!object || object->kind != ContentObject::Kind::string) return std::nullopt;
  return std::move(object->bytes);
}

std::optional<std::vector<ContentObject>> ContentScanner::popArray() {
  auto object = popObject();
  if (!object || object->kind != ContentObject::Kind::array) return std::nullopt;
  return std::move(object->elements);
}

std::optional<ContentObject> ContentScanner::popDictionary() {
  auto object = popObject();
  if (!object || object->kind != ContentObject::Kind::dictionary) return std::nullopt;
  return object;
}

}  // namespace zyvocr::platform::quartz
