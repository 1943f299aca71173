#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/trace/trace.h"
#include "tests/support/scoped_env.h"

namespace zyvocr::base::trace {
namespace {

// Trace lines are compared by exact text, so every number must print the shortest text that
// reads back, never in exponent notation, and rounding to fixed decimals follows the exact value.
TEST(TraceFormat, NumbersAsTraceLinesPrintThem) {
  struct Case {
    float value;
    const char* shortest;
    const char* oneDecimal;
    const char* twoDecimals;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1.0f, "1", "1.0", "1.00"},
      {0.1f, "0.1", "0.1", "0.10"},
      {12.5f, "12.5", "12.5", "12.50"},
      {0.25f, "0.25", "0.2", "0.25"},   // an exact tie goes to the even digit
      {0.35f, "0.35", "0.3", "0.35"},   // 0.35f is 0.3499999940...
      {2.675f, "2.675", "2.7", "2.67"},  // 2.675f is 2.6749999523...
      {-0.0f, "-0", "-0.0", "-0.00"},
      {-0.04f, "-0.04", "-0.0", "-0.04"},
      {1e20f, "100000000000000000000", "100000002004087734272.0", "100000002004087734272.00"},
      {1e-7f, "0.0000001", "0.0", "0.00"},
      {16777216.0f, "16777216", "16777216.0", "16777216.00"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN", "NaN", "NaN"},
      {inf, "inf", "inf", "inf"},
      {-inf, "-inf", "-inf", "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortest);
    EXPECT_EQ(number(c.value), c.shortest);
    EXPECT_EQ(fixed(c.value, 1), c.oneDecimal);
    EXPECT_EQ(fixed(c.value, 2), c.twoDecimals);
  }
  // A double keeps its own shortest form: 0.1 as a double, and the float 0.1 widened.
  EXPECT_EQ(number(0.1), "0.1");
  EXPECT_EQ(number(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(number(1e300), "1" + std::string(300, '0'));
  EXPECT_EQ(fixed(2.5, 0), "2");
  EXPECT_EQ(fixed(3.5, 0), "4");
  EXPECT_THROW(fixed(1.0, -1), std::invalid_argument);
}

// Records' debug texts mark a float as one (1.0) and switch to exponent form for the very large
// and the very small.
TEST(TraceFormat, DebugNumbers) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.0"},       {76.0f, "76.0"},     {0.5f, "0.5"},        {-12.25f, "-12.25"},   {0.0f, "0.0"},
      {-0.0f, "-0.0"},     {0.0001f, "0.0001"}, {0.00001f, "1e-5"},   {1.5e-7f, "1.5e-7"},   {1e15f, "1000000000000000.0"},
      {1e16f, "1e16"},     {-3e38f, "-3e38"},   {inf, "inf"},         {-inf, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(debugNumber(value), text) << text;
}

TEST(TraceFormat, HexAndColours) {
  EXPECT_EQ(hexUpper(0x41, 4), "0041");
  EXPECT_EQ(hexUpper(0x1F600, 4), "1F600");
  EXPECT_EQ(hexUpper(0, 2), "00");
  EXPECT_EQ(hexUpper(0xFFFFFFFFu, 0), "FFFFFFFF");

  // Red 255, green 128, blue 0, alpha 255 packed as PDFium gives them.
  const std::uint32_t packed = 255u | (128u << 8) | (0u << 16) | (255u << 24);
  EXPECT_EQ(argbFromPackedRGBA(packed), 0xFFFF8000u);
  EXPECT_EQ(colorText(argbFromPackedRGBA(packed)), "ffff8000");
  EXPECT_EQ(colorText(0xFF000000u), "ff000000");
  EXPECT_EQ(colorText(0x0000000Au), "0000000a");
  EXPECT_EQ(colorText(argbFromPackedRGBA(0x80FF0102u)), "800201ff");
}

TEST(TraceSwitches, SetWhenPresentWithValidUTF8) {
  const std::map<std::string, const char*> env = {
      {"EMPTY", ""}, {"ONE", "1"}, {"ZERO", "0"}, {"BAD", "\xFF\xFE"}, {"TEXT", "gr\xC3\xBC\xC3\x9F"}};
  const EnvironmentLookup lookup = [&env](const char* name) -> const char* {
    const auto found = env.find(name);
    return found == env.end() ? nullptr : found->second;
  };
  EXPECT_TRUE(switchIsSet("EMPTY", lookup));
  EXPECT_TRUE(switchIsSet("ONE", lookup));
  EXPECT_TRUE(switchIsSet("ZERO", lookup));  // any value turns it on, "0" included
  EXPECT_TRUE(switchIsSet("TEXT", lookup));
  EXPECT_FALSE(switchIsSet("BAD", lookup));
  EXPECT_FALSE(switchIsSet("MISSING", lookup));
}

TEST(TraceSwitches, ReadTheEnvironmentAtEveryCall) {
  const char* name = "ZYV_TRACE_TEST_SWITCH";
  {
    testing::ScopedEnv env({{name, std::nullopt}});
    EXPECT_FALSE(switchIsSet(name));
    {
      testing::ScopedEnv on({{name, std::string()}});
      EXPECT_TRUE(switchIsSet(name));
    }
    EXPECT_FALSE(switchIsSet(name));
  }
}

TEST(TraceSwitches, TraceLinesGoToStandardErrorWhole) {
  ::testing::internal::CaptureStderr();
  writeTraceLine("[extract-debug] one\n");
  writeTraceLine("[extract-debug] two\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[extract-debug] one\n[extract-debug] two\n");
}

}  // namespace
}  // namespace zyvocr::base::trace
