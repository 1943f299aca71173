/*
 * Puts the program's own errors, number checks and compact writer around the nlohmann JSON
 * library. Reading either builds a value or sends events to a caller's reader; when building
 * fails, the text is read again as events to find the offset of the error. Writing walks a value
 * recursively and appends to one string, and throws for anything JSON cannot express.
 */
#include "base/json/json.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"

namespace zyvocr::base::json {

// The kind alone picks the message; the path and offset are not part of the text and are kept in
// their own fields.
DecodingError::DecodingError(Kind kind, std::string path, std::optional<std::size_t> byteOffset)
    : std::runtime_error(std::string(kind == Kind::missing ? kMissingMessage : kFormatMessage)),
      kind_(kind),
      path_(std::move(path)),
      byteOffset_(byteOffset) {}

EncodingError::EncodingError() : std::runtime_error(std::string(kWriteFormatMessage)) {}

namespace detail {

void throwFormat(std::string_view path) { throw DecodingError(DecodingError::Kind::format, std::string(path)); }
void throwMissing(std::string_view path) { throw DecodingError(DecodingError::Kind::missing, std::string(path)); }

// Handles each way the library stores a number: negative literals as signed, other whole ones as
// unsigned, the rest as double. The library calls unsigned values integers too, hence the double
// test in the first branch.
std::int64_t integerValue(const Value& v, std::int64_t min, std::int64_t max, std::string_view path) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    const auto i = v.get<std::int64_t>();
    if (i < min || i > max) throwFormat(path);
    return i;
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared as unsigned, because 18446744073709551615 converted first would become -1 and slip
    // under the maximum.
    if (u > static_cast<std::uint64_t>(max)) throwFormat(path);
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    // Integral values written with a fraction or exponent (2.0, 2e0) are accepted, as Foundation's
    // decoder does; anything with a fractional part or out of range is not.
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) throwFormat(path);
    // The largest int64 rounds up to 2^63 as a double, so comparing with max alone would let 2^63
    // through, and converting that to int64 is undefined.
    if (d < static_cast<double>(min) || d >= 9223372036854775808.0 || d > static_cast<double>(max)) throwFormat(path);
    return static_cast<std::int64_t>(d);
  }
  throwFormat(path);
}

// Integers are accepted as well, but beyond 2^53 they may be rounded to the nearest double.
double doubleValue(const Value& v, std::string_view path) {
  if (!v.is_number()) throwFormat(path);
  const double d = v.get<double>();
  if (!std::isfinite(d)) throwFormat(path);
  return d;
}

}  // namespace detail

namespace {

// Reads a document without building it, only to learn where it stops being JSON. The parser's own
// exception has the offset for syntax errors but not for a number beyond a double's range.
class ErrorLocator final : public EventReader {
 public:
  // Returning true tells the parser to go on; the document's content is ignored throughout.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
};

}  // namespace

// Returning false makes sax_parse() report failure; the position is stored for readEvents() to put
// into the exception.
bool EventReader::parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
  errorOffset_ = position;
  return false;
}

void readEvents(std::string_view bytes, EventReader& reader) {
  // Reset so that a reused reader does not report an old offset. It stays 0 when the reader itself
  // stops the parse by returning false.
  reader.errorOffset_ = 0;
  const bool complete = Value::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::detail::input_format_t::json,
                                         /*strict=*/true, /*ignore_comments=*/false);
  if (!complete) throw DecodingError(DecodingError::Kind::format, "", reader.errorOffset_);
}

Value parse(std::string_view bytes) {
  try {
    return Value::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/true,
                        /*ignore_comments=*/false);
  } catch (const Value::exception&) {
    // The event reader throws with the offset where the text stops being JSON.
    ErrorLocator locator;
    // Normally throws. The next line covers a text the event parse accepts although building the
    // value failed, so the caller still gets a DecodingError.
    readEvents(bytes, locator);
    throw DecodingError(DecodingError::Kind::format, "", std::size_t{0});
  }
}

namespace {

void appendString(std::string& out, std::string_view text) {
  // Text from outside (file names on Linux are bytes) may be ill-formed UTF-8; each bad run is
  // written as U+FFFD so every line stays valid JSON.
  const std::string repaired = unicode::isValidUTF8(text) ? std::string() : unicode::toUTF8(unicode::toUTF16(text));
  // An empty repair means the text was valid, because ill-formed text has at least one byte. Valid
  // text is thus written without a copy.
  const std::string_view s = repaired.empty() ? text : std::string_view(repaired);
  out.push_back('"');
  for (const char ch : s) {
    // With a signed char, the bytes of non-ASCII characters would be negative and fall under the
    // control-character test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void appendDouble(std::string& out, double d) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(d)) throw EncodingError();
  std::array<char, 64> buffer{};
  // Integral values in the exactly representable range are written without a fraction ("773").
  if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
    // Below 2^53 the conversion to an integer is exact. Negative zero comes out as "0".
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<std::int64_t>(d));
    out.append(buffer.data(), r.ptr);
    return;
  }
  // Without a precision, to_chars gives the shortest text that reads back as the same double and
  // ignores the locale, so the decimal sign is always a point.
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d);
  out.append(buffer.data(), r.ptr);
}

// Writes without any spaces and calls itself once per nested element, so stack use grows with the
// depth of the value.
void appendValue(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: out += "null"; break;
    case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Value::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Value::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Value::value_t::number_float: appendDouble(out, v.get<double>()); break;
    case Value::value_t::string: appendString(out, v.get_ref<const std::string&>()); break;
    case Value::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : v) {
        if (!first) out.push_back(',');
        first = false;
        appendValue(out, element);
      }
      out.push_back(']');
      break;
    }
    case Value::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        appendString(out, key);
        out.push_back(':');
        appendValue(out, element);
      }
      out.push_back('}');
      break;
    }
    // Neither kind has a JSON form, so the whole encoding fails.
    case Value::value_t::binary:
    case Value::value_t::discarded: throw EncodingError();
  }
}

}  // namespace

std::string encode(const Value& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

// Adds to what the string already holds. If the value is refused partway, the text written up to
// then stays in it.
void appendEncoded(std::string& out, const Value& value) { appendValue(out, value); }

void appendEncodedString(std::string& out, std::string_view text) { appendString(out, text); }

// A plain widening of 0.1f would be written as 0.10000000149011612, so the double is chosen by the
// numeric helper instead.
Value floatValue(float f) {
  // A non-finite value stays as it is; encode() refuses it later.
  return Value(base::numeric::shortestDecimalDouble(f));
}

// Null counts as a missing value, and any other type that is not an object as a format error.
Object::Object(const Value& value) : value_(value) {
  if (value.is_null()) detail::throwMissing("");
  if (!value.is_object()) detail::throwFormat("");
}

// The pointer leads into the held value, so it is good only while that value lives unchanged. A
// key whose value is null is still found, which makes has() true for it.
const Value* Object::find(std::string_view key) const {
  const auto it = value_.find(std::string(key));
  return it == value_.end() ? nullptr : &*it;
}

bool Object::has(std::string_view key) const { return find(key) != nullptr; }

}  // namespace zyvocr::base::json
