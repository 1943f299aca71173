#include <gtest/gtest.h>

#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {
namespace {

TEST(TexMathFamily, SubsetPrefixCaseRegularAndDigits) {
  struct Case {
    const char* name;
    const char* family;
  };
  const Case cases[] = {
      {"ABCDEF+CMMI10", "CMMI"},       {"CMSY10", "CMSY"},   {"cmex10", "CMEX"},
      {"A+B+cmr12", "CMR"},            {"LMRoman10-Regular", "LMROMAN"},
      {"Foo-Regular12", "FOO-REGULAR"}, {"Helvetica", "HELVETICA"}, {"", ""},
      {"ABCDEF+", ""},                 {"1234", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(family(c.name), c.family) << c.name;
}

TEST(TexMath, NoMathFontYetAndEmittedJoinsTheSpans) {
  EXPECT_FALSE(is_math_font(font_info("CMMI")));
  EXPECT_TRUE(page_math(792, {RawChar{}}, {}).empty());
  EXPECT_TRUE(is_math_font({0, 1}));
  EXPECT_TRUE(is_math_font({2, kRoleText}));
  EXPECT_FALSE(is_math_font({3, kRoleText}));
  const std::vector<MathSpan> spans{{"x", {3, 4}, 0, 0, 0, 0, 0}, {"y", {4, 9}, 0, 0, 0, 0, 0}};
  EXPECT_EQ(emitted(spans), (std::unordered_set<std::uint32_t>{3, 4, 9}));
  EXPECT_TRUE(emitted({}).empty());
}

}  // namespace
}  // namespace quorrel::tex_math
