// Strict JSON coding with the semantics the desktop app's peers expect: compact output with sorted
// keys, "/" escaped as "\/", integral doubles without a fraction, and two fixed decoding messages.
//
// Records implement `static T fromJSON(const Value&)` and `Value toJSON() const`; the helpers here
// decode fields with required/optional semantics and throw DecodingError on the first problem.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace zyvocr::base::json {

// Objects keep their keys in a std::map, so every level is written in ascending byte order.
using Value = nlohmann::json;

inline constexpr std::string_view kMissingMessage = "The data couldn\u2019t be read because it is missing.";
inline constexpr std::string_view kFormatMessage =
    "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
inline constexpr std::string_view kWriteFormatMessage =
    "The data couldn\u2019t be written because it isn\u2019t in the correct format.";

// A request that cannot be decoded. what() is the user-facing sentence; kind, path and the byte
// offset of a syntax error serve programs and diagnostics.
class DecodingError : public std::runtime_error {
 public:
  enum class Kind { missing, format };
  DecodingError(Kind kind, std::string path, std::optional<std::size_t> byteOffset = std::nullopt);
  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  // For text that is not JSON: the 1-based offset of the byte where parsing stopped.
  const std::optional<std::size_t>& byteOffset() const { return byteOffset_; }

 private:
  Kind kind_;
  std::string path_;
  std::optional<std::size_t> byteOffset_;
};

// A value that cannot be written as JSON (a non-finite number). Nothing is written then.
class EncodingError : public std::runtime_error {
 public:
  EncodingError();
};

// Parses a whole document. Malformed input, trailing bytes and invalid UTF-8 throw
// DecodingError(format) with the byte offset. A leading UTF-8 byte-order mark is passed over.
Value parse(std::string_view bytes);

// The encoding of a JSON text as Foundation's reader detects it: a byte-order mark, else the
// zero bytes among the first four (a JSON text starts with ASCII characters).
enum class TextEncoding { utf8, utf16BigEndian, utf16LittleEndian, utf32BigEndian, utf32LittleEndian };
TextEncoding detectEncoding(std::string_view bytes);

// parse() for a document in any of those encodings: UTF-16 and UTF-32 are converted to UTF-8
// first (a syntax error's offset then counts bytes of the converted text); a truncated code unit
// or an unpaired surrogate throws DecodingError(format).
Value parseDetectingEncoding(std::string_view bytes);

// Compact, sorted-key encoding. Throws EncodingError for NaN or infinite numbers.
std::string encode(const Value& value);

// encode() appending to `out`, for answers written in pieces; a string is encoded as a value of
// its own would be.
void appendEncoded(std::string& out, const Value& value);
void appendEncodedString(std::string& out, std::string_view text);

// Reading a document event by event, without building it: for requests whose bulk (a long list)
// is decoded straight into its record. Handlers return true to go on.
class EventReader : public nlohmann::json_sax<Value> {
 public:
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) final;

 private:
  friend void readEvents(std::string_view bytes, EventReader& reader);
  std::size_t errorOffset_ = 0;
};

// Sends every event of the document to `reader`. A document that parse() refuses throws the same
// DecodingError(format) with the same byte offset.
void readEvents(std::string_view bytes, EventReader& reader);

// ---- decoding of single values -------------------------------------------------------------

template <class T>
struct Decoder;  // specialised below; records go through T::fromJSON

namespace detail {
template <class T>
concept HasFromJSON = requires(const Value& v) {
  { T::fromJSON(v) } -> std::same_as<T>;
};
template <class T>
concept HasToJSON = requires(const T& t) {
  { t.toJSON() } -> std::same_as<Value>;
};
[[noreturn]] void throwFormat(std::string_view path);
[[noreturn]] void throwMissing(std::string_view path);
std::int64_t integerValue(const Value& v, std::int64_t min, std::int64_t max, std::string_view path);
double doubleValue(const Value& v, std::string_view path);
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
}  // namespace detail

template <class T>
T decode(const Value& v, std::string_view path = "") {
  // A null where a value is required reads as missing, in arrays and nested records as much as
  // for a keyed field; only optional elements take it as absent.
  if constexpr (!detail::kIsOptional<T>) {
    if (v.is_null()) detail::throwMissing(path);
  }
  if constexpr (detail::HasFromJSON<T>) {
    return T::fromJSON(v);
  } else {
    return Decoder<T>::decode(v, path);
  }
}

template <>
struct Decoder<bool> {
  static bool decode(const Value& v, std::string_view path) {
    if (!v.is_boolean()) detail::throwFormat(path);
    return v.get<bool>();
  }
};

template <>
struct Decoder<std::string> {
  static std::string decode(const Value& v, std::string_view path) {
    if (!v.is_string()) detail::throwFormat(path);
    return v.get<std::string>();
  }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Decoder<T> {
  static T decode(const Value& v, std::string_view path) {
    const auto min = std::is_signed_v<T> ? static_cast<std::int64_t>(std::numeric_limits<T>::min()) : 0;
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) >
                             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                         ? std::numeric_limits<std::int64_t>::max()
                         : static_cast<std::int64_t>(std::numeric_limits<T>::max());
    return static_cast<T>(detail::integerValue(v, min, max, path));
  }
};

// A signed 64-bit integer that must be written as an integer token: 2.0 and 2e0 are refused too,
// for documents whose integer keys never take another form.
struct IntegerToken {
  std::int64_t value = 0;
};

template <>
struct Decoder<IntegerToken> {
  static IntegerToken decode(const Value& v, std::string_view path) {
    if (!v.is_number_integer()) detail::throwFormat(path);
    return {detail::integerValue(v, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(), path)};
  }
};

template <>
struct Decoder<double> {
  static double decode(const Value& v, std::string_view path) { return detail::doubleValue(v, path); }
};

// A 32-bit float: a value that is not finite once narrowed is out of range.
template <>
struct Decoder<float> {
  static float decode(const Value& v, std::string_view path) {
    const double d = detail::doubleValue(v, path);
    const auto f = static_cast<float>(d);
    if (!std::isfinite(f)) detail::throwFormat(path);
    return f;
  }
};

template <class T>
struct Decoder<std::vector<T>> {
  static std::vector<T> decode(const Value& v, std::string_view path) {
    if (!v.is_array()) detail::throwFormat(path);
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& element : v) out.push_back(json::decode<T>(element, path));
    return out;
  }
};

// A dictionary with string keys.
template <class T>
struct Decoder<std::map<std::string, T>> {
  static std::map<std::string, T> decode(const Value& v, std::string_view path) {
    if (!v.is_object()) detail::throwFormat(path);
    std::map<std::string, T> out;
    for (const auto& [key, element] : v.items()) out.emplace(key, json::decode<T>(element, path));
    return out;
  }
};

// Optional elements inside arrays (a null element stays absent).
template <class T>
struct Decoder<std::optional<T>> {
  static std::optional<T> decode(const Value& v, std::string_view path) {
    if (v.is_null()) return std::nullopt;
    return json::decode<T>(v, path);
  }
};

// Field access on a JSON object with the usual keyed-container rules: a required field that is
// absent or null is "missing"; an optional field that is absent or null stays absent.
class Object {
 public:
  // Throws missing for null and format for any other value that is not an object.
  explicit Object(const Value& value);

  bool has(std::string_view key) const;

  template <class T>
  T required(std::string_view key) const {
    const Value* v = find(key);
    if (v == nullptr || v->is_null()) detail::throwMissing(key);
    return json::decode<T>(*v, key);
  }

  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const Value* v = find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return json::decode<T>(*v, key);
  }

  // An optional integer key that takes integer tokens only (see IntegerToken).
  std::optional<std::int64_t> optionalIntegerToken(std::string_view key) const {
    if (const auto token = optional<IntegerToken>(key)) return token->value;
    return std::nullopt;
  }

  const Value* find(std::string_view key) const;

 private:
  const Value& value_;
};

// ---- encoding helpers ----------------------------------------------------------------------

// A 32-bit float as the double with the same shortest decimal form, so 0.1f is written "0.1".
Value floatValue(float f);

template <class T>
Value toValue(const T& t) {
  if constexpr (detail::HasToJSON<T>) {
    return t.toJSON();
  } else if constexpr (std::is_same_v<T, float>) {
    return floatValue(t);
  } else {
    return Value(t);
  }
}

template <class T>
Value toValue(const std::vector<T>& items) {
  Value out = Value::array();
  for (const auto& item : items) out.push_back(toValue(item));
  return out;
}

template <class T>
Value toValue(const std::optional<T>& item) {
  return item ? toValue(*item) : Value(nullptr);
}

// Builds an object field by field; absent optionals are left out.
class ObjectBuilder {
 public:
  ObjectBuilder() : value_(Value::object()) {}
  template <class T>
  ObjectBuilder& set(const std::string& key, const T& field) {
    value_[key] = toValue(field);
    return *this;
  }
  template <class T>
  ObjectBuilder& set(const std::string& key, const std::optional<T>& field) {
    if (field) value_[key] = toValue(*field);
    return *this;
  }
  Value build() { return std::move(value_); }

 private:
  Value value_;
};

}  // namespace zyvocr::base::json
