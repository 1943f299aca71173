/*
 * Checks the wording tests for chrome on plain strings, with no page or position involved:
 * matches_chrome_pattern as a whole, then has_year and has_digit_range, then the key from
 * normalize_for_repetition under which repeated lines are grouped. Most tables pair texts that
 * match with near misses, so each boundary is held from both sides.
 */
#include "quorrel/markdown_layout/repetition/patterns.h"

#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::repetition {
namespace {

TEST(ChromePatterns, Wording) {
  const struct {
    std::string text;
    bool chrome;
  } cases[] = {
      {"See http://example.com/a", true},
      {"HTTPS://journal.example", true},
      {"www.example.org", true},
      {"visit www.example.org", true},
      {"doi:10.1000/xyz", true},
      {"https://doi.org/10.1/x", true},
      {"doi.org/10.1000/182", true},
      {"dx.doi.org 10.1000", true},
      {"Please cite this article as: A. Author", true},
      {"Contents lists available at ScienceDirect", true},
      {"Downloaded from example.com on 3 May", true},
      {"\u00a9 2021 Publisher", true},
      {"COPYRIGHT 2020 by someone", true},
      {"All Rights Reserved.", true},
      {"copyrighted", false},
      {"Page 4", true},
      {"page 12 of 30", true},
      {"Page 3 - Annual report", true},
      {"Page 7 |", true},
      {"Page 8 \u2013 Summary", true},
      {"Page 9 \u00c9tude", false},
      {"Page 2 Heading.....2", false},
      {"Page 10 Results", false},
      {"page iv", false},
      {"Page", false},
      {"12", true},
      {"  7  ", true},
      {"1234", true},
      {"12345", false},
      {"vol. 12", true},
      {"Vol 3, No. 2", true},
      {"VOL,3", true},
      {"volume 3", false},
      {"evol. 3", false},
      {"vol. x", false},
      {"vol", false},
      {"v", false},
      {"", false},
      {"   ", false},
      {"Proc. 2019, pp. 233\u2013245", true},
      {"J. Chem. 2019; 45: 112-130", true},
      {"Annual report 2019-20", false},
      {"Season 2019", false},
      {"Introduction", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches_chrome_pattern(c.text), c.chrome) << c.text;
}

TEST(ChromePatterns, YearsAndRanges) {
  // A year is four digits with no letter or digit attached; punctuation around it is fine.
  const struct {
    std::string text;
    bool year;
  } years[] = {{"in 1998.", true}, {"2021", true},  {"x2021", false}, {"20215", false},
               {"1899", false},    {"(2099)", true}, {"20", false},    {"", false}};
  for (const auto& c : years) EXPECT_EQ(has_year(c.text), c.year) << c.text;

  // A year with a two-digit ending, such as 2019-20, is a span of years and no page range, but the
  // search goes on behind it: '2019-20, 5-6' passes for its 5-6. Plain spaces may surround the
  // dash, a no-break space may not.
  const struct {
    std::string text;
    bool range;
  } ranges[] = {
      {"112-130", true},        {"233 \u2013 245", true},   {"1\u20142", true},     {"2019-20", false},
      {"1998\u201399", false},  {"2019-2020", true},        {"2019-20, 5-6", true}, {"3 - x", false},
      {"12", false},            {"no digits", false},       {"-5", false},          {"5-", false},
      {"3-x 4-5", true},        {"3\u00a0-4", false},       {"", false},
  };
  for (const auto& c : ranges) EXPECT_EQ(has_digit_range(c.text), c.range) << c.text;
}

TEST(ChromePatterns, RepetitionKey) {
  EXPECT_EQ(normalize_for_repetition("Page 12 of 30"), "page # of #");
  EXPECT_EQ(normalize_for_repetition("  page 3   OF 30 "), "page # of #");
  EXPECT_EQ(normalize_for_repetition("Page 1"), normalize_for_repetition("Page 2"));
  // The capital sigma at the end of the word becomes the final form, so lowercasing has to look at
  // a letter's neighbours.
  EXPECT_EQ(normalize_for_repetition("ΟΔΟΣ 12"), "οδος #");
  EXPECT_EQ(normalize_for_repetition("\u0661\u0662"), "\u0661\u0662");  // digits of other scripts stay
  EXPECT_EQ(normalize_for_repetition(""), "");
}

}  // namespace
}  // namespace quorrel::markdown_layout::repetition
