#include "quorrel/markdown_layout/tables/value_label.h"

#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::tables {
namespace {

struct Case {
  std::string text;
  bool expected;
};

TEST(ValueLike, Figures) {
  const Case cases[] = {
      {"", false},          {"   ", false},        {"\u2014", true},       {"--", true},
      {"-\u2013-", true},   {" - ", true},         {"- x", false},         {"n/a", false},
      {"$", true},          {"12%", true},         {"\u00B10.5", true},    {"1.5", true},
      {"3,000", true},      {"12.75 %", true},     {"2024", false},        {"12", false},
      {"A.1", false},       {"1.", false},         {".5", false},          {"version 2.0", true},
      {"\u0661.\u0662", false},  // Arabic-Indic digits are not ASCII digits
  };
  for (const auto& c : cases) EXPECT_EQ(is_value_like(c.text), c.expected) << c.text;
}

TEST(AlphaDominant, LettersAgainstDigits) {
  const Case cases[] = {
      {"", false},        {"Q3", false},           {"Qtr 3", true},         {"2023-24", false},
      {"\u00C9t\u00E9", true},  // accented Latin letters count
      {"\u00AA1", false},      // U+00AA is alphabetic: one letter against one digit
      {"\u0928\u092E\u0938\u094D\u0924\u0947", true},  // Devanagari letters and vowel signs
      {"\u0661\u0662x", true},  // Arabic-Indic digits count as neither
      {"--", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_alpha_dominant(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
