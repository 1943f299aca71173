// Texts of numbers and colours as trace lines and records print them.
//
// Numbers: `number` is the shortest text that reads back as the same value, never in exponent
// notation (1e20f prints as 100000000000000000000, 1e-7f as 0.0000001, 1.0f as 1), with "NaN",
// "inf" and "-inf" for the non-finite values and "-0" for negative zero. `fixed` prints the exact
// value rounded to `digits` decimals (ties to even, as the binary value is exact: 0.25 to one
// decimal is 0.2).
#pragma once

#include <cstdint>
#include <string>

namespace zyvocr::base::trace {

std::string number(float value);
std::string number(double value);

// The debug form of a float in records' debug texts: the shortest text that reads back, with ".0"
// on whole numbers (1.0f as 1.0), in exponent form below 1e-4 or from 1e16 on in magnitude (1e16,
// 1.5e-5, -3e38), "NaN", "inf" and "-inf" for the non-finite values and "-0.0" for negative zero.
std::string debugNumber(float value);

// `digits` from 0 to 60.
std::string fixed(float value, int digits);
std::string fixed(double value, int digits);

// Upper-case hexadecimal with at least `minDigits` digits, zero-padded (0x41 with 4 gives 0041).
std::string hexUpper(std::uint64_t value, int minDigits);

// A colour as eight lower-case hexadecimal digits in the order alpha, red, green, blue, from
// 0xAARRGGBB ("ff000000" is opaque black).
std::string colorText(std::uint32_t argb);

// A colour packed with red in bits 0-7, green 8-15, blue 16-23 and alpha 24-31 (PDFium's packing)
// as 0xAARRGGBB.
constexpr std::uint32_t argbFromPackedRGBA(std::uint32_t packed) {
  const std::uint32_t red = packed & 0xFFu;
  const std::uint32_t green = (packed >> 8) & 0xFFu;
  const std::uint32_t blue = (packed >> 16) & 0xFFu;
  const std::uint32_t alpha = (packed >> 24) & 0xFFu;
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

}  // namespace zyvocr::base::trace
