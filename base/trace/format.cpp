#include "base/trace/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace zyvocr::base::trace {
namespace {

template <typename F>
std::string nonFinite(F value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

// The shortest digits that read back (to_chars' scientific form), laid out without an exponent:
// digits past the last significant one are zeros, not the binary value's exact expansion.
template <typename F>
std::string shortest(F value) {
  if (!std::isfinite(value)) return nonFinite(value);
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
  const std::size_t e = text.find('e');
  std::string out;
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c == '-') {
      out += '-';
    } else if (c != '.') {
      digits += c;
    }
  }
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  if (exponent >= 0) {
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
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

template <typename F>
std::string withDigits(F value, int digits) {
  if (digits < 0 || digits > 60) throw std::invalid_argument("decimal digits out of range");
  if (!std::isfinite(value)) return nonFinite(value);
  std::array<char, 400> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace

std::string number(float value) { return shortest(value); }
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
  if (static_cast<int>(digits.size()) < minDigits) {
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  return digits;
}

std::string colorText(std::uint32_t argb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[argb & 0xFu];
    argb >>= 4;
  }
  return text;
}

}  // namespace zyvocr::base::trace
