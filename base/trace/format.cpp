/*
 * Formats floats, doubles, hexadecimal values and colours as text. The number functions rest on
 * std::to_chars, which ignores the locale. For shortest output, the scientific form is split into
 * sign, digits and exponent, and the text is laid out again from those parts; fixed output takes
 * the requested precision directly. Non-finite values branch off before any digits are produced.
 */
#include "base/trace/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zyvocr::base::trace {
namespace {

template <typename F>
std::string nonFinite(F value) {
  if (std::isnan(value)) return "NaN";
  // Only infinities get here, so the sign alone decides.
  return value < 0 ? "-inf" : "inf";
}

// The shortest digits that read back of a finite value, as its sign, its significant digits and
// the decimal exponent of the first digit (to_chars' scientific form taken apart).
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  // Counted from the first digit: 12.5 has digits 125 and exponent 1.
  int exponent = 0;
};

template <typename F>
ShortestDigits shortestDigits(F value) {
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  const std::size_t e = text.find('e');
  ShortestDigits out;
  for (const char c : text.substr(0, e)) {
    if (c == '-') {
      // The text is cut at the e, so a minus here belongs to the number and not to its exponent.
      // Negative zero keeps its sign this way.
      out.negative = true;
    } else if (c != '.') {
      out.digits += c;
    }
  }
  std::string_view exponentText = text.substr(e + 1);
  // from_chars does not accept a leading plus, which to_chars writes for exponents of zero and
  // above; left in, the exponent would stay 0.
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), out.exponent);
  return out;
}

// The shortest digits that read back, laid out without an exponent: digits past the last
// significant one are zeros, not the binary value's exact expansion.
template <typename F>
std::string shortest(F value) {
  if (!std::isfinite(value)) return nonFinite(value);
  const ShortestDigits parts = shortestDigits(value);
  std::string out = parts.negative ? "-" : "";
  const std::string& digits = parts.digits;
  const int exponent = parts.exponent;
  if (exponent >= 0) {
    // Number of digits before the decimal point. For 12.5 (digits 125, exponent 1) it is 2, giving
    // 12 and 5 around the point; for 1e20f (digit 1, exponent 20) it is 21, so 20 zeros follow.
    const auto integral = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integral) {
      out += digits;
      out.append(integral - digits.size(), '0');
    } else {
      out += digits.substr(0, integral);
      out += '.';
      out += digits.substr(integral);
    }
  } else {
    out += "0.";
    // The first digit stands at decimal place -exponent, so 1e-7f gets six zeros before its 1.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

template <typename F>
std::string withDigits(F value, int digits) {
  // Checked before the value is looked at, so a bad count throws even for NaN.
  if (digits < 0 || digits > 60) throw std::invalid_argument("decimal digits out of range");
  if (!std::isfinite(value)) return nonFinite(value);
  // Large enough for the longest result: a sign, 309 integral digits of the largest double, the
  // point and 60 decimals make 371.
  std::array<char, 400> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace

std::string number(float value) { return shortest(value); }

std::string debugNumber(float value) {
  if (!std::isfinite(value)) return nonFinite(value);
  const float magnitude = std::fabs(value);
  // Zero is below the lower limit too and must be kept out, or it would print as 0e0.
  if (value != 0 && (magnitude < 1e-4f || magnitude >= 1e16f)) {
    const ShortestDigits parts = shortestDigits(value);
    std::string out = parts.negative ? "-" : "";
    out += parts.digits.substr(0, 1);
    if (parts.digits.size() > 1) out += "." + parts.digits.substr(1);
    return out + "e" + std::to_string(parts.exponent);
  }
  std::string out = shortest(value);
  // A point is missing only when the value is whole.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}
std::string number(double value) { return shortest(value); }
std::string fixed(float value, int digits) { return withDigits(value, digits); }
std::string fixed(double value, int digits) { return withDigits(value, digits); }

std::string hexUpper(std::uint64_t value, int minDigits) {
  std::array<char, 20> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
  std::string digits(buffer.data(), written.ptr);
  for (char& c : digits) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  // Compared as int, so a zero or negative minDigits adds no padding.
  if (static_cast<int>(digits.size()) < minDigits) {
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  return digits;
}

std::string colorText(std::uint32_t argb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Filled from the right, since the lowest four bits are the last digit.
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[argb & 0xFu];
    argb >>= 4;
  }
  return text;
}

}  // namespace zyvocr::base::trace
