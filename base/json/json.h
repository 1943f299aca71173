// Strict JSON coding with the semantics the desktop app's peers expect: compact output with sorted
// keys, "/" escaped as "\/", integral doubles without a fraction, and two fixed decoding messages.
//
// Records implement `static T fromJSON(const Value&)` and `Value toJSON() const`; the helpers here
// decode fields with required/optional semantics and throw DecodingError on the first problem.
#pragma once

#include <cmath>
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

// A request that cannot be decoded. what() is the user-facing sentence; kind and path serve
// programs and diagnostics.
class DecodingError : public std::runtime_error {
 public:
  enum class Kind { missing, format };
  DecodingError(Kind kind, std::string path);
  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }

 private:
  Kind kind_;
  std::string path_;
};

// A value that cannot be written as JSON (a non-finite number). Nothing is written then.
class EncodingError : public std::runtime_error {
 public:
  EncodingError();
};

// Parses a whole document. Malformed input, trailing bytes and invalid UTF-8 throw
// DecodingError(format).
Value parse(std::string_view bytes);

// Compact, sorted-key encoding. Throws EncodingError for NaN or infinite numbers.
std::string encode(const Value& value);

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
