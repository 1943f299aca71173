// PDF object syntax: one value type for every object kind, a strict parser that reads one object out
// of a byte range, and a deterministic serializer. The parser accepts a strict subset of PDF syntax
// and refuses everything else with the one error of this library, ZyvOCRPdfSyntax::Failure.
//
// Names, dictionary keys and strings are byte strings (std::string holding raw bytes, never UTF-8
// text); keys sort by unsigned byte value. Reals keep their source text and are never converted to
// floating point on the way through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::ZyvOCRPdfSyntax {

// An indirect reference. The parser produces numbers of 1 or more and generations 0 to 65535.
struct Reference {
  std::int64_t number = 0;
  std::int64_t generation = 0;
  friend bool operator==(const Reference&, const Reference&) = default;
  friend auto operator<=>(const Reference&, const Reference&) = default;
};

struct ReferenceHash {
  std::size_t operator()(const Reference& reference) const noexcept;
};

// The one error of the strict PDF code: input outside the supported subset. It carries no message;
// callers turn it into "this file gets no incremental update", so it never reaches a user.
class Failure : public std::runtime_error {
 public:
  enum class Case { unsupported };
  Failure() : std::runtime_error(std::string()) {}
  Case kind() const noexcept { return Case::unsupported; }
};

// An immutable PDF value. Booleans, integers and references are held in the handle itself; every
// other kind is a shared node, so copies are cheap handles: isSameObjectAs tells identity (a scalar
// has no identity beyond its value), operator== compares structure.
//
// A parser over a shared source (see Parser) keeps a long array of plain numbers as the byte range
// it was read from rather than as one value per number; array() reads it again on each call. Such
// a value behaves in every query exactly as the array it stands for.
class Value {
 public:
  enum class Kind : std::uint8_t { boolean, integer, real, name, string, array, dictionary, reference, null };
  using Array = std::vector<Value>;
  // std::less<std::string> compares as unsigned bytes, which is the order the serializer needs.
  using Dictionary = std::map<std::string, Value>;

  Value() = default;  // null

  static Value makeBoolean(bool flag);
  static Value makeInteger(std::int64_t number);
  // `text` is the number as written: optional sign, digits and exactly one point, no exponent.
  static Value makeReal(std::string text);
  // A real from a double, written as realText(number). Throws Failure for NaN or infinity.
  static Value makeReal(double number);
  static Value makeName(std::string bytes);
  static Value makeString(std::string bytes);
  static Value makeArray(Array elements);
  static Value makeDictionary(Dictionary entries);
  static Value makeReference(Reference reference);
  static Value makeNull() { return Value(); }

  Kind kind() const noexcept { return kind_; }

  // Typed queries: the payload when the value is of that kind, else nothing. A real is not an
  // integer.
  std::optional<bool> boolean() const;
  std::optional<std::int64_t> integer() const;
  std::optional<std::string> realText() const;
  std::optional<std::string> name() const;
  std::optional<std::string> string() const;
  std::optional<Array> array() const;
  std::optional<Dictionary> dictionary() const;
  std::optional<Reference> reference() const;
  bool isName(std::string_view bytes) const;
  bool isNull() const noexcept { return kind_ == Kind::null; }

  // The dictionary held in place, without a copy; valid while this value or a copy of it lives.
  const Dictionary* dictionaryView() const noexcept;

  // The number of an integer or of a real whose text reads as a finite double.
  std::optional<double> number() const;

  bool isSameObjectAs(const Value& other) const noexcept {
    return kind_ == other.kind_ && scalar_ == other.scalar_ && generation_ == other.generation_ &&
           node_ == other.node_;
  }
  friend bool operator==(const Value& left, const Value& right);
  friend void serialize(const Value& value, std::string& out);

 private:
  friend class Parser;
  struct Node;
  Value(Kind kind, std::shared_ptr<const Node> node) : kind_(kind), node_(std::move(node)) {}
  // The payload when it holds a T (null otherwise), and a copy of it.
  template <class T>
  const T* payloadAs() const noexcept;
  template <class T>
  std::optional<T> payloadCopy() const;

  // boolean, integer and reference (number here, generation below) live in the handle; a
  // reference whose generation does not fit 16 bits lives in a node like the other kinds.
  std::int64_t scalar_ = 0;
  std::uint16_t generation_ = 0;
  Kind kind_ = Kind::null;
  std::shared_ptr<const Node> node_;
};

// True for the six PDF white-space bytes 0x00, 0x09, 0x0A, 0x0C, 0x0D and 0x20 (not 0x0B).
bool isSpace(unsigned char byte) noexcept;
bool isDelimiter(unsigned char byte) noexcept;

// Reads objects out of `data` between `position` and `end`; no byte at or after `end` is read.
// One parser begins at most ZyvOCRPdfLimits::valuesPerParser values. After a Failure its position
// is unspecified and the parser should be dropped.
class Parser {
 public:
  explicit Parser(std::string_view data, std::size_t position = 0,
                  std::optional<std::size_t> end = std::nullopt);
  // Over a shared source: long arrays of plain numbers become values that keep the source and
  // their byte range instead of one value per number (see Value).
  explicit Parser(std::shared_ptr<const std::string> source, std::size_t position = 0,
                  std::optional<std::size_t> end = std::nullopt);

  std::size_t position;
  std::size_t end() const noexcept { return end_; }
  std::string_view data() const noexcept { return data_; }

  // Skips white space and comments ("%" up to, not including, the next CR or LF). Never fails.
  void skipSpace() noexcept;
  // The next run of regular ASCII bytes (1 to 256 of them) after white space and comments.
  std::string token();
  void expect(std::string_view word);
  // A token of ASCII digits only that fits a 64-bit signed integer; leading zeros allowed.
  std::int64_t unsignedInteger();
  // One complete object; `depth` is 0 for top-level callers.
  Value value(int depth = 0);
  // Values begun so far that the results hold one by one: every value begun, less the numbers
  // kept as a byte range of their array.
  std::size_t heldValues() const noexcept { return held_; }

 private:
  std::optional<std::string_view> tryToken() noexcept;
  std::optional<std::int64_t> tryUnsignedInteger() noexcept;
  Value literalString();
  Value hexadecimalString();
  std::string nameBytes();
  Value dictionaryValue(int depth);
  Value arrayValue(int depth);
  Value keywordOrNumber();

  std::shared_ptr<const std::string> source_;
  std::string_view data_;
  std::size_t end_;
  std::size_t items_ = 0;
  std::size_t held_ = 0;
};

// The PDF syntax of a value, one line of ASCII without line breaks; a pure function of the value.
std::string serialize(const Value& value);
void serialize(const Value& value, std::string& out);

// The shortest decimal text that reads back as the same double, in plain positional notation (never
// an exponent, which PDF has no syntax for), with ".0" after a whole number: 612 -> "612.0",
// 1e-05 -> "0.00001". Throws Failure for NaN or infinity.
std::string realText(double number);

// The double a real's text stands for: optional sign, digits with at most one point. Nothing when
// the text is not such a number or its value is not finite.
std::optional<double> parseRealText(std::string_view text);

// Stream data Flate (zlib) compressed, to be written with /Filter /FlateDecode and no parameters:
// at zlib's default level, or at its best for streams written once where every byte counts (text
// layers, fonts, one-bit images). Throws std::runtime_error when zlib fails.
std::string flateCompressed(std::string_view data, bool best = false);

}  // namespace zyvocr::ZyvOCRPdfSyntax
