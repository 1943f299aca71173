/*
 * Pins down the edge behaviour of the float ordering, the conversions, the checked arithmetic and
 * the medians. Many inputs sit on either side of a limit, so a bound that is off by one shows up.
 * Where == cannot tell results apart or never holds, as with -0 and +0 or with NaN, the checks use
 * the sign bit or isnan. The tests share nothing but two constants and can run in any order.
 */
#include "base/numeric/numeric.h"
#include "base/numeric/median.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zyvocr::base::numeric {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TotalOrder, SortsEveryClassOfDoubleStably) {
  struct Item {
    double key;
    int tag;
  };
  std::vector<Item> items = {{1.5, 0},  {kNaN, 1}, {-0.0, 2}, {-kInf, 3}, {0.0, 4},
                             {-kNaN, 5}, {kInf, 6}, {1.5, 7},  {-2.0, 8}, {std::numeric_limits<double>::denorm_min(), 9}};
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return totalOrderLess(a.key, b.key); });
  std::vector<int> tags;
  for (const Item& item : items) tags.push_back(item.tag);
  // Tags are input positions, so this reads as -NaN, -inf, -2, -0, +0, the smallest denormal, the
  // two 1.5 values, +inf, NaN. The equal 1.5 values keep their input order, 0 before 7, which only
  // a stable sort promises.
  EXPECT_EQ(tags, (std::vector<int>{5, 3, 8, 2, 4, 9, 0, 7, 6, 1}));
}

TEST(TotalOrder, FloatKeysOrderNegativesAndZeros) {
  std::vector<float> values = {0.0f, -0.0f, -1.0f, 3.0f, -3.5f, std::numeric_limits<float>::quiet_NaN()};
  std::stable_sort(values.begin(), values.end(), TotalOrderLess{});
  EXPECT_EQ(values[0], -3.5f);
  EXPECT_EQ(values[1], -1.0f);
  // -0 == +0 holds, so only the sign bit shows that the negative zero came first.
  EXPECT_TRUE(std::signbit(values[2]));
  EXPECT_FALSE(std::signbit(values[3]));
  EXPECT_EQ(values[4], 3.0f);
  EXPECT_TRUE(std::isnan(values[5]));
}

TEST(SaturatingCast, DoubleToInt64Edges) {
  struct Case {
    double in;
    std::int64_t out;
  };
  const Case cases[] = {
      {kNaN, 0},
      {kInf, INT64_MAX},
      {-kInf, INT64_MIN},
      {9.3e18, INT64_MAX},
      {9223372036854775808.0, INT64_MAX},   // 2^63: first value out of range
      {-9223372036854775808.0, INT64_MIN},  // -2^63: exactly representable
      {-1e19, INT64_MIN},
      {2.9, 2},
      {-2.9, -2},
      {9223372036854774784.0, 9223372036854774784LL},  // largest double below 2^63
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(saturatingCast<std::int64_t>(c.in), c.out);
  }
}

TEST(SaturatingCast, NarrowAndUnsignedTargets) {
  // 2147483648 is 2^31, one past the largest int32, while its negative on the next line is exactly
  // the smallest. Floats just below 2^31 are 128 apart, which makes 2147483520 the largest one
  // that still fits.
  EXPECT_EQ(saturatingCast<std::int32_t>(2147483648.0f), INT32_MAX);
  EXPECT_EQ(saturatingCast<std::int32_t>(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(saturatingCast<std::int32_t>(2147483520.0f), 2147483520);
  EXPECT_EQ(saturatingCast<std::uint8_t>(300.0), 255);
  // -0.5 lies above -1, so it passes the lower guard and truncates to 0; -5 below is caught by the
  // guard itself.
  EXPECT_EQ(saturatingCast<std::uint8_t>(-0.5), 0);
  EXPECT_EQ(saturatingCast<std::uint32_t>(-5.0), 0u);
  // This double is exactly 2^64, the first value above the range of uint64.
  EXPECT_EQ(saturatingCast<std::uint64_t>(1.8446744073709552e19), UINT64_MAX);
  EXPECT_EQ(saturatingCast<std::int16_t>(std::int64_t{-70000}), INT16_MIN);
  EXPECT_EQ(saturatingCast<std::uint16_t>(-1), 0);
  EXPECT_EQ(saturatingCast<std::int32_t>(std::uint64_t{5}), 5);
}

TEST(RoundedSaturatingCast, HalvesAwayFromZero) {
  struct Case {
    double in;
    std::int64_t out;
  };
  // 0.49999999999999994 is the largest double below one half. Adding 0.5 and truncating would
  // round that sum up to 1, so this case tells such a shortcut from std::round.
  const Case cases[] = {{0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3},
                        {0.49999999999999994, 0}, {kNaN, 0}, {1e300, INT64_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(roundedSaturatingCast<std::int64_t>(c.in), c.out);
  }
  EXPECT_EQ(roundedSaturatingCast<int>(2.5f), 3);
}

TEST(CheckedConversions, RejectWhatDoesNotFit) {
  EXPECT_EQ(checkedCast<std::int32_t>(std::int64_t{1} << 40), std::nullopt);
  EXPECT_EQ(checkedCast<std::uint32_t>(-1), std::nullopt);
  EXPECT_EQ(checkedCast<std::uint8_t>(255), std::optional<std::uint8_t>(255));
  EXPECT_EQ(exactCast<int>(2.0), 2);
  EXPECT_EQ(exactCast<int>(2.5), std::nullopt);
  EXPECT_EQ(exactCast<int>(kNaN), std::nullopt);
  // 2^31 is a whole number but one past the largest int, so the range check has to reject it;
  // -2^63 on the next line is the lowest int64 and must pass.
  EXPECT_EQ(exactCast<int>(2147483648.0), std::nullopt);
  EXPECT_EQ(exactCast<std::int64_t>(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(exactCast<unsigned>(-1.0), std::nullopt);
}

TEST(CheckedArithmetic, DetectsOverflowAtTheLimits) {
  EXPECT_EQ(checkedAdd<std::int64_t>(INT64_MAX, 1), std::nullopt);
  EXPECT_EQ(checkedAdd<std::int64_t>(INT64_MAX - 1, 1), INT64_MAX);
  EXPECT_EQ(checkedSub<std::int64_t>(INT64_MIN, 1), std::nullopt);
  EXPECT_EQ(checkedSub<std::uint32_t>(0u, 1u), std::nullopt);
  // 65536 * 32768 is 2^31, one too many for int32, while the negated product on the next line is
  // exactly INT32_MIN.
  EXPECT_EQ(checkedMul<std::int32_t>(65536, 32768), std::nullopt);
  EXPECT_EQ(checkedMul<std::int32_t>(-65536, 32768), INT32_MIN);
  // Half the range plus one, doubled, would wrap to exactly 0 and look like a plausible size.
  EXPECT_EQ(checkedMul<std::size_t>(SIZE_MAX / 2 + 1, 2), std::nullopt);
  EXPECT_THROW(addOrThrow<std::int64_t>(INT64_MAX, 1), OverflowError);
  // Negating INT32_MIN needs 2^31, which int32 cannot hold.
  EXPECT_THROW(mulOrThrow<int>(INT32_MIN, -1), OverflowError);
  EXPECT_EQ(subOrThrow(5, 7), -2);
}

TEST(Clamp, NaNHandling) {
  // The maximum step drops the NaN in favour of the lower bound, and the minimum with 1 then
  // leaves 0.
  EXPECT_EQ(clampIgnoringNaN(kNaN, 0.0, 1.0), 0.0);
  EXPECT_EQ(clampIgnoringNaN(2.0, 0.0, 1.0), 1.0);
  EXPECT_EQ(clampIgnoringNaN(-kInf, 0.0, 1.0), 0.0);
  EXPECT_EQ(clampIgnoringNaN(0.25f, 0.0f, 1.0f), 0.25f);
  EXPECT_EQ(clampOr(kNaN, 0.0, 1.0, 0.5), 0.5);
  EXPECT_EQ(clampOr(-3.0, 0.0, 1.0, 0.5), 0.0);
}

TEST(MinMax, AnswerAsTheLibraryDoes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {std::nanf(""), -inf, -1.5f, -0.0f, 0.0f, 2.0f, inf};
  for (const float a : values) {
    for (const float b : values) {
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
      const float min = minIgnoringNaN(a, b);
      const float max = maxIgnoringNaN(a, b);
      EXPECT_EQ(std::isnan(min), std::isnan(std::fmin(a, b)));
      EXPECT_EQ(std::isnan(max), std::isnan(std::fmax(a, b)));
      // NaN never equals itself, so the value checks below would fail for a pair of NaNs even
      // though both sides agree.
      if (std::isnan(min)) continue;
      EXPECT_EQ(min, std::fmin(a, b));
      EXPECT_EQ(max, std::fmax(a, b));
      EXPECT_EQ(std::signbit(min), std::signbit(std::fmin(a, b)));  // -0 and +0 as the library gives them
      EXPECT_EQ(std::signbit(max), std::signbit(std::fmax(a, b)));
    }
  }
}

TEST(EuclideanRemainder, ReducesAnglesIntoOneTurn) {
  EXPECT_EQ(euclideanRemainder(-90.0f, 360.0f), 270.0f);
  EXPECT_EQ(euclideanRemainder(450.0f, 360.0f), 90.0f);
  // fmod gives -0 here, which is not below 0, so no turn is added and the result still compares
  // equal to 0.
  EXPECT_EQ(euclideanRemainder(-720.0f, 360.0f), 0.0f);
  EXPECT_EQ(euclideanRemainder(-1e-6f, 360.0f), 360.0f);  // too close to 0 to fit below one turn
  // The sign of the modulus does not matter: fmod leaves -7.5, and adding |-360| gives 352.5.
  EXPECT_EQ(euclideanRemainder(-7.5, -360.0), 352.5);
  EXPECT_TRUE(std::isnan(euclideanRemainder(std::nanf(""), 360.0f)));
}

TEST(Median, AveragesTheMiddlePairInTotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(median({4, 1, 3, 2}), 2.5f);
  EXPECT_EQ(median({3, 1, 2}), 2.0f);
  EXPECT_EQ(median({}), std::nullopt);
  // A positive NaN sorts last, so it is one of an even count's middle pair here.
  EXPECT_TRUE(std::isnan(*median({1, nan})));
  // Sorted as 1, 2, NaN, so the odd count picks 2 and the NaN stays out of the result.
  EXPECT_EQ(median({nan, 1, 2}), 2.0f);
}

TEST(Median, UpperTakesTheUpperOfTheMiddlePair) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Sorted as 1, 2, 3, 4; index 4 / 2 = 2 holds 3.
  EXPECT_EQ(upperMedian({4, 1, 3, 2}), 3.0f);
  EXPECT_EQ(upperMedian({3, 1, 2}), 2.0f);
  EXPECT_EQ(upperMedian({5}), 5.0f);
  EXPECT_EQ(upperMedian({}), std::nullopt);
  // Sorted as -0, +0, 1, so index 1 must hold the zero whose sign bit is clear.
  EXPECT_FALSE(std::signbit(*upperMedian({0.0f, -0.0f, 1.0f})));  // -0 sorts before +0
  EXPECT_TRUE(std::isnan(*upperMedian({1, nan})));
  EXPECT_EQ(upperMedian({nan, 1, 2}), 2.0f);
}

}  // namespace
}  // namespace zyvocr::base::numeric
