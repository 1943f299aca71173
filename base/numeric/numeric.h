// Numeric semantics shared by every module: a total order for floats (sorting with NaN present),
// float-to-integer conversions that saturate instead of invoking undefined behaviour, rounding
// half away from zero, checked integer arithmetic, NaN-aware minimum, maximum and clamping and the widening of a 32-bit
// float to the double its shortest decimal form names. Medians are in median.h.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace zyvocr::base::numeric {

// Value of one ASCII hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
constexpr int hexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// ---- total order -----------------------------------------------------------------------------

// An unsigned key whose natural order is IEEE 754 totalOrder:
// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN. Distinct bit patterns give distinct keys.
inline std::uint32_t totalOrderKey(float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}
inline std::uint64_t totalOrderKey(double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  return (bits & 0x8000000000000000ull) != 0 ? ~bits : (bits | 0x8000000000000000ull);
}

// A strict weak ordering over all floats, NaN included; use with std::stable_sort or as a map
// comparator. Sort keys of records by projecting: [](auto& a, auto& b){ return totalOrderLess(a.x, b.x); }
template <std::floating_point F>
bool totalOrderLess(F a, F b) {
  return totalOrderKey(a) < totalOrderKey(b);
}
struct TotalOrderLess {
  template <std::floating_point F>
  bool operator()(F a, F b) const {
    return totalOrderLess(a, b);
  }
};

// ---- float to integer ----------------------------------------------------------------------

namespace detail {
// 2^digits of I as F: the first value above I's range (exact in binary floating point).
template <std::integral I, std::floating_point F>
constexpr F upperBound() {
  F bound = 1;
  for (int i = 0; i < std::numeric_limits<I>::digits; ++i) bound *= 2;
  return bound;
}
}  // namespace detail

// Truncates toward zero; NaN gives 0, values beyond the range give the nearest limit.
template <std::integral I, std::floating_point F>
I saturatingCast(F value) {
  if (std::isnan(value)) return 0;
  constexpr F upper = detail::upperBound<I, F>();
  if (value >= upper) return std::numeric_limits<I>::max();
  if constexpr (std::is_signed_v<I>) {
    if (value < -upper) return std::numeric_limits<I>::min();
  } else {
    if (value <= F(-1)) return 0;
  }
  return static_cast<I>(value);
}

// Rounds half away from zero (std::round), then saturates like saturatingCast.
template <std::integral I, std::floating_point F>
I roundedSaturatingCast(F value) {
  return saturatingCast<I>(std::round(value));
}

// Integer to integer: the nearest value of To.
template <std::integral To, std::integral From>
To saturatingCast(From value) {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

// Integer to integer: the same value, or nothing when To cannot hold it.
template <std::integral To, std::integral From>
std::optional<To> checkedCast(From value) {
  if (!std::in_range<To>(value)) return std::nullopt;
  return static_cast<To>(value);
}

// Float to integer: the value when it is finite, integral and in range; otherwise nothing.
template <std::integral I, std::floating_point F>
std::optional<I> exactCast(F value) {
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  constexpr F upper = detail::upperBound<I, F>();
  if (value >= upper) return std::nullopt;
  if constexpr (std::is_signed_v<I>) {
    if (value < -upper) return std::nullopt;
  } else {
    if (value < 0) return std::nullopt;
  }
  return static_cast<I>(value);
}

// ---- checked integer arithmetic --------------------------------------------------------------

template <std::integral I>
std::optional<I> checkedAdd(I a, I b) {
  I result;
  if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
  return result;
}
template <std::integral I>
std::optional<I> checkedSub(I a, I b) {
  I result;
  if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
  return result;
}
template <std::integral I>
std::optional<I> checkedMul(I a, I b) {
  I result;
  if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
  return result;
}

// Throwing forms for code where an overflow can only mean a broken invariant or hostile input.
class OverflowError : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};
template <std::integral I>
I addOrThrow(I a, I b) {
  if (auto r = checkedAdd(a, b)) return *r;
  throw OverflowError("integer overflow in addition");
}
template <std::integral I>
I subOrThrow(I a, I b) {
  if (auto r = checkedSub(a, b)) return *r;
  throw OverflowError("integer overflow in subtraction");
}
template <std::integral I>
I mulOrThrow(I a, I b) {
  if (auto r = checkedMul(a, b)) return *r;
  throw OverflowError("integer overflow in multiplication");
}

// ---- remainder -------------------------------------------------------------------------------

// The remainder of value / modulus moved into [0, |modulus|] (fmod, plus |modulus| when negative):
// angles reduce into [0, 360) with it. A tiny negative value can give exactly |modulus|.
template <std::floating_point F>
F euclideanRemainder(F value, F modulus) {
  const F r = std::fmod(value, modulus);
  return r < 0 ? r + std::fabs(modulus) : r;
}

// ---- minimum and maximum ---------------------------------------------------------------------

// std::fmin and std::fmax as inline comparisons (without fast-math the library call is not
// inlined, and per-character geometry pays for it): a NaN gives way to the other value, and of two
// equal values (+0 and -0) the second is taken, as the x86-64 library does.
template <std::floating_point F>
F minIgnoringNaN(F a, F b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}
template <std::floating_point F>
F maxIgnoringNaN(F a, F b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

// ---- clamping --------------------------------------------------------------------------------

// Clamps into [lo, hi] with fmin/fmax semantics: NaN is ignored, so a NaN value gives lo.
// Requires lo <= hi.
template <std::floating_point F>
F clampIgnoringNaN(F value, F lo, F hi) {
  return minIgnoringNaN(maxIgnoringNaN(value, lo), hi);
}

// Clamps into [lo, hi]; a NaN value gives the fallback.
template <std::floating_point F>
F clampOr(F value, F lo, F hi, F fallback) {
  if (std::isnan(value)) return fallback;
  return value < lo ? lo : (value > hi ? hi : value);
}

// ---- widening -----------------------------------------------------------------------------

// The double written the same as the float's shortest decimal form: 470.88f, which widens to
// 470.8800048828125, gives 470.88. Non-finite values widen as they are.
inline double shortestDecimalDouble(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  double out = static_cast<double>(value);
  std::from_chars(buffer.data(), written.ptr, out);
  return out;
}

}  // namespace zyvocr::base::numeric
