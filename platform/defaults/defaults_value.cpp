/*
 * Turns the typed values of a suite into JSON text and back, and converts single values to the
 * type a getter asks for. Encoding stores a tag beside each value, taken from its position in the
 * variant, and decoding picks the reader by that tag and not by the look of the value. Decoding is
 * all or nothing: one bad entry refuses the whole text. The conversions keep no state and give 0,
 * false or nothing for kinds they cannot convert.
 */
#include "platform/defaults/defaults_value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/json/json.h"
#include "base/numeric/numeric.h"

namespace zyvocr::platform::defaults {

namespace json = base::json;

namespace {

// The file format counts on NaN, the infinities and exact decimal round trips, so a platform with
// other floating-point types must not build.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

// decodeSuiteFile refuses any other number, so raising this makes existing files unreadable unless
// the old number is still accepted there.
constexpr int kFormatVersion = 1;

// The tags of the file, one per alternative of DefaultsValue, in its order.
constexpr std::array<std::string_view, 7> kTypeNames = {"string", "integer", "boolean", "float",
                                                        "double", "stringArray", "stringArrayArray"};

// JSON has no numbers for NaN and the infinities, so they are stored as texts, which
// floatingFromJSON turns back.
template <class F>
json::Value floatingValue(F value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if constexpr (std::is_same_v<F, float>) {
    // Widened to a double, 0.03f would be written as 0.029999999329447746, so a float goes through
    // its own conversion.
    return json::floatValue(value);
  } else {
    return json::Value(value);
  }
}

// The counterpart of floatingValue: any JSON number, whole or not, or one of the three texts. Any
// other text is refused, even one that looks like a number.
std::optional<double> floatingFromJSON(const json::Value& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const auto& text = v.get_ref<const std::string&>();
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

// The tag alone decides how the value is read. An unknown tag and a value that does not fit its
// tag both give nothing.
std::optional<DefaultsValue> valueFromJSON(std::string_view type, const json::Value& v) {
  try {
    if (type == "string") return json::decode<std::string>(v);
    if (type == "integer") return json::decode<json::IntegerToken>(v).value;
    if (type == "boolean") return json::decode<bool>(v);
    if (type == "float") {
      // Narrowing restores the stored float: 0.03 is read as a double and rounds back to 0.03f.
      if (const auto d = floatingFromJSON(v)) return static_cast<float>(*d);
      return std::nullopt;
    }
    if (type == "double") {
      if (const auto d = floatingFromJSON(v)) return *d;
      return std::nullopt;
    }
    if (type == "stringArray") return json::decode<StringArray>(v);
    if (type == "stringArrayArray") return json::decode<StringArrayArray>(v);
  } catch (const json::DecodingError&) {
  }
  return std::nullopt;
}

// Leading white space of a number text, as the text-to-number conversions of user defaults skip.
std::string_view skipLeadingSpace(std::string_view text) {
  // The range from tab to carriage return also covers line feed, vertical tab and form feed.
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
    text.remove_prefix(1);
  }
  return text;
}

// The integer at the start of a text: optional sign, decimal digits, saturated on overflow; 0
// when there are no digits.
std::int64_t integerFromText(std::string_view text) {
  text = skipLeadingSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  for (const char c : text) {
    // The first other character ends the number without an error: "42abc" gives 42 and "-3.5"
    // gives -3.
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    if (negative) {
      // Negative numbers are built downwards from 0, because the smallest integer has no positive
      // counterpart. The limit is tested before multiplying, as signed overflow is undefined. At
      // -922337203685477580 a further digit 8 still fits and gives exactly the minimum, while 9
      // saturates.
      if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::numeric_limits<std::int64_t>::min();
      value = value * 10 - digit;
    } else {
      // The same test upwards: after 922337203685477580 the digit 7 gives exactly the maximum and
      // 8 saturates.
      if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::numeric_limits<std::int64_t>::max();
      value = value * 10 + digit;
    }
  }
  return value;
}

// The decimal number at the start of a text; 0 when there is none.
double doubleFromText(std::string_view text) {
  text = skipLeadingSpace(text);
  // std::from_chars takes a leading minus but no plus, so the plus is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text after the number is ignored. A number outside the range of a double, such as "1e999",
  // gives 0, where integerFromText would saturate.
  return result.ec == std::errc() ? value : 0.0;
}

// Changes only A to Z, whatever the locale, and leaves the bytes of other UTF-8 characters as they
// are.
std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

template <class F>
std::string floatingText(F value) {
  // Whole values below 2^53 are printed as integers, since the shortest form of 100000 would be
  // "1e+05". NaN fails the first test and infinity the second, so neither reaches the integer
  // cast.
  if (std::trunc(value) == value && std::fabs(value) < F(9007199254740992.0)) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  std::array<char, 64> buffer{};
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), r.ptr);
}

}  // namespace

std::string encodeSuiteFile(const DefaultsValues& values) {
  json::Value entries = json::Value::object();
  for (const auto& [key, value] : values) {
    json::Value stored = std::visit(
        [](const auto& v) -> json::Value {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_floating_point_v<T>) {
            return floatingValue(v);
          } else {
            return json::Value(v);
          }
        },
        value);
    // The variant's index selects the tag, so DefaultsValue and kTypeNames must change together.
    // If only the order of one changed, values would be stored under the wrong kind; an
    // alternative without a name makes at() throw.
    entries[key] = json::Value{{"type", std::string(kTypeNames.at(value.index()))}, {"value", std::move(stored)}};
  }
  return json::encode(json::Value{{"format", kFormatVersion}, {"values", std::move(entries)}});
}

std::optional<DefaultsValues> decodeSuiteFile(std::string_view text) {
  json::Value document;
  try {
    document = json::parse(text);
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  const auto format = document.find("format");
  const auto entries = document.find("values");
  // The kind of the number is checked before it is read.
  if (format == document.end() || !format->is_number_integer() || format->get<std::int64_t>() != kFormatVersion) {
    return std::nullopt;
  }
  if (entries == document.end() || !entries->is_object()) return std::nullopt;
  DefaultsValues values;
  for (const auto& [key, entry] : entries->items()) {
    if (!entry.is_object()) return std::nullopt;
    const auto type = entry.find("type");
    const auto stored = entry.find("value");
    if (type == entry.end() || !type->is_string() || stored == entry.end()) return std::nullopt;
    auto value = valueFromJSON(type->get_ref<const std::string&>(), *stored);
    // Dropping only the bad entry would let a damaged file pass as a good one with fewer keys, so
    // the whole file is refused.
    if (!value) return std::nullopt;
    values.emplace(key, std::move(*value));
  }
  return values;
}

std::int64_t integerOf(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> std::int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return integerFromText(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? 1 : 0;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return v;
        } else if constexpr (std::is_floating_point_v<T>) {
          // Drops the fraction, so 2.7 gives 2. A plain cast of a value out of range, such as
          // 1e300, would be undefined.
          return base::numeric::saturatingCast<std::int64_t>(v);
        } else {
          return 0;
        }
      },
      value);
}

bool boolOf(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          // The whole text must be the word, in any letter case. Otherwise its leading integer
          // decides, so the text "0.5" is false although the number 0.5 is true.
          const std::string word = lowercasedASCII(v);
          if (word == "yes" || word == "true") return true;
          if (word == "no" || word == "false") return false;
          return integerFromText(v) != 0;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v;
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_floating_point_v<T>) {
          // NaN differs from 0 and so counts as true.
          return v != 0;
        } else {
          return false;
        }
      },
      value);
}

double doubleOf(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return doubleFromText(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? 1.0 : 0.0;
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_floating_point_v<T>) {
          // Integers beyond 2^53 may be rounded to the nearest double.
          return static_cast<double>(v);
        } else {
          return 0.0;
        }
      },
      value);
}

float floatOf(const DefaultsValue& value) {
  // A stored float is returned as it is. Other kinds go through doubleOf, so a text is parsed as a
  // double and then narrowed.
  if (const auto* f = std::get_if<float>(&value)) return *f;
  return static_cast<float>(doubleOf(value));
}

std::optional<std::string> stringOf(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<std::string> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "1" : "0";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_floating_point_v<T>) {
          // Called with the value's own type, so 0.03f gives "0.03" and not the digits of the
          // wider double.
          return floatingText(v);
        } else {
          return std::nullopt;
        }
      },
      value);
}

std::optional<StringArray> stringArrayOf(const DefaultsValue& value) {
  if (const auto* strings = std::get_if<StringArray>(&value)) return *strings;
  // An empty list reads the same with either element type. An array of arrays with content has no
  // flat form and gives nothing.
  if (const auto* arrays = std::get_if<StringArrayArray>(&value); arrays != nullptr && arrays->empty()) {
    return StringArray{};
  }
  return std::nullopt;
}

}  // namespace zyvocr::platform::defaults
