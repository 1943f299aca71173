/*
 * Checks how the body size and the heading map come out of small pages whose lines hold one item
 * each, so that the length of a text sets the weight of its size. Most rules are table-driven,
 * with the case name printed on failure. The trace tests set QUORREL_DEBUG_MD, capture standard
 * error and unset the variable again, so that later tests in the process run untraced.
 */
#include "quorrel/markdown_layout/headings/body_size.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::headings {

// Gives readable map entries in failure messages. It stands in the namespace of HeadingSize,
// outside the unnamed one, so that gtest finds it by argument-dependent lookup; the level is
// widened to int because a uint8_t would print as a character.
void PrintTo(const HeadingSize& entry, std::ostream* out) {
  *out << "(" << entry.size << ", " << int{entry.level} << ")";
}

namespace {

using tables::testing::item;
using tables::testing::line;
using tables::testing::parsed_page;

// A line of `size` points whose text is `text`.
types::ProjectedLine sized(std::string text, float size, float y = 100) {
  return line({item(std::move(text), 72, 300, {}, y, size)});
}

// A line of `chars` letters at `size` points.
types::ProjectedLine weighing(std::size_t chars, float size) { return sized(std::string(chars, 'a'), size); }

float body_of(std::vector<types::ProjectedLine> lines) {
  const std::vector<types::ParsedPage> pages{parsed_page(std::move(lines))};
  return compute_body_size(pages);
}

TEST(BodySize, LargestSizeCarryingHalfTheMostCommonWeight) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Its 40 characters lose the page's vote against 60 upright ones, and the line is dropped;
  // against 10 they win it, and size 30 becomes the body.
  types::ProjectedLine turned = weighing(40, 30);
  turned.items[0].rotation = 90;
  // In the first case size 10 weighs 800, which sets the threshold at 400, and 9 and 18 with 55
  // and 20 stay below it. In the second, 600 passes the threshold of 500, so the larger 11 wins
  // over the more common 10. The empty text weighs 1, which just reaches half of 2.
  const struct {
    const char* name;
    std::vector<types::ProjectedLine> lines;
    float body;
  } cases[] = {
      {"footnotes and titles are outweighed",
       {weighing(400, 10), weighing(30, 9), weighing(20, 18), weighing(400, 10), weighing(25, 9)}, 10},
      {"two sizes both above half the top", {weighing(1000, 10), weighing(600, 11)}, 11},
      // 12.004 and 11.996 share the group 1200 (weight 12, above half of 20), which keeps 12.004.
      {"sizes within 0.01 share a group", {weighing(6, 12.004f), weighing(20, 11), weighing(6, 11.996f)}, 12.004f},
      {"the group keeps its first size", {weighing(6, 11.996f), weighing(20, 11), weighing(6, 12.004f)}, 11.996f},
      {"an empty text weighs one", {sized("", 14), weighing(2, 10)}, 14},
      // A sideways line on a page that reads upright is a stray label; on a page that reads
      // sideways (turned) it is the page's text.
      {"a stray rotated line is left out", {turned, weighing(60, 10)}, 10},
      {"a turned page's sideways lines count", {turned, weighing(10, 10)}, 30},
      {"non-positive and NaN sizes are left out",
       {weighing(50, nan), weighing(50, -3), weighing(50, 0), weighing(3, 8)},
       8},
      {"huge sizes saturate into one group", {weighing(5, 1e12f), weighing(5, 2e12f)}, 1e12f},
      {"no lines", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(body_of(c.lines), c.body) << c.name;
  // No pages at all, as opposed to one page without lines.
  EXPECT_EQ(compute_body_size({}), 0.0f);
}

TEST(BodySize, SizeKeysRoundAndSaturate) {
  EXPECT_EQ(size_key(12.004f), 1200u);
  EXPECT_EQ(size_key(11.996f), 1200u);
  EXPECT_EQ(size_key(10.005f), 1001u);  // 1000.5 in single precision rounds away from zero
  EXPECT_EQ(size_key(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(size_key(-3), 0u);
  // The product, 1e14, lies far above 2^32 - 1.
  EXPECT_EQ(size_key(1e12f), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(size_key(std::numeric_limits<float>::infinity()), std::numeric_limits<std::uint32_t>::max());
}

// Every call reads the switch anew and writes one line; the result is the same with or without it.
TEST(BodySize, TraceLineOnEveryCallWhileTheVariableIsSet) {
  // The threshold is 500, so 11 is the body; size 30 weighs only 3 and shows up in the trace list
  // alone.
  const std::vector<types::ParsedPage> pages{parsed_page({weighing(1000, 10), weighing(600, 11), weighing(3, 30)})};
  const float quiet = compute_body_size(pages);

  // An empty value still counts as set.
  ASSERT_EQ(setenv("QUORREL_DEBUG_MD", "", 1), 0);
  ::testing::internal::CaptureStderr();
  const float first = compute_body_size(pages);
  const float second = compute_body_size(pages);
  const std::string traced = ::testing::internal::GetCapturedStderr();
  unsetenv("QUORREL_DEBUG_MD");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(compute_body_size(pages), quiet);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(first, quiet);
  EXPECT_EQ(second, quiet);
  const std::string expected = "[MD body-size] body=11.00 top weights=[(10.0, 1000), (11.0, 600), (30.0, 3)]\n";
  // One line for each of the two calls: the switch is not latched, and nothing is written only
  // once.
  EXPECT_EQ(traced, expected + expected);
}

TEST(BodySize, TraceListsTheSixHeaviestSizes) {
  std::vector<types::ProjectedLine> lines;
  // Sizes 11 to 18 weigh 1 to 8. The threshold is 4, which 14 to 18 reach, so the body is 18; the
  // two lightest sizes, 11 and 12, fall off the trace list.
  for (int i = 1; i <= 8; ++i) lines.push_back(weighing(static_cast<std::size_t>(i), static_cast<float>(10 + i)));
  const std::vector<types::ParsedPage> pages{parsed_page(lines)};
  ASSERT_EQ(setenv("QUORREL_DEBUG_MD", "1", 1), 0);
  ::testing::internal::CaptureStderr();
  (void)compute_body_size(pages);
  const std::string traced = ::testing::internal::GetCapturedStderr();
  unsetenv("QUORREL_DEBUG_MD");
  EXPECT_EQ(traced,
            "[MD body-size] body=18.00 top weights="
            "[(18.0, 8), (17.0, 7), (16.0, 6), (15.0, 5), (14.0, 4), (13.0, 3)]\n");
}

// Each inner vector becomes a page of its own, so that a text can repeat across pages.
HeadingMap map_of(const std::vector<std::vector<types::ProjectedLine>>& page_lines, float body) {
  std::vector<types::ParsedPage> pages;
  for (const auto& lines : page_lines) pages.push_back(parsed_page(lines));
  return build_heading_map(pages, body);
}

TEST(HeadingMap, CandidatesAndQualifyingSizes) {
  types::ProjectedLine estimated = sized("Introduction to things", 14.2f);
  // 14.2 lies 0.6 above the body of 13.6: enough for a stated size, too little for an estimated
  // one.
  estimated.size_estimated = true;
  types::ProjectedLine figure = sized("Axis label for the plot", 20);
  figure.figure_text = true;
  types::ProjectedLine rotated = sized("Introduction sideways", 20);
  // It shares a page with the figure line, whose 23 upright characters outnumber these 21. With a
  // shorter figure text the page would read sideways and this line would become a candidate.
  rotated.items[0].rotation = 90;
  const types::ProjectedLine title = sized("Annual Report Title", 24);

  // White space is not counted. "1 First" and "Go" have 8 visible characters and only one is
  // numbered, so the size fails; "Method" and "Scope" have 11, 5.5 a line, and pass. "1.2.3.4.5
  // ab" has 2 letters in 11 characters, below half. The five lines like "Ab 1" have 15 characters,
  // mostly letters, but only 3 a line.
  const struct {
    const char* name;
    std::vector<std::vector<types::ProjectedLine>> pages;
    float body;
    HeadingMap map;
  } cases[] = {
      {"not above body + 0.5", {{sized("Introduction to things", 14)}}, 13.6f, {}},
      {"above body + 0.5", {{sized("Introduction to things", 14.2f)}}, 13.6f, {{14.2f, 1}}},
      {"an estimated size needs body + 1.5", {{estimated}}, 13.6f, {}},
      {"a title on three pages never counts", {{title}, {title}, {title}}, 10, {}},
      {"a title on two pages counts", {{title}, {title}}, 10, {{24, 1}}},
      {"repeats compare normalised", {{title}, {title}, {sized("  annual  REPORT title ", 24)}}, 10, {}},
      {"a caption never counts", {{sized("Figure 3: Results", 20)}}, 10, {}},
      {"figure text and rotated lines never count", {{figure, rotated}}, 10, {}},
      {"too few characters", {{sized("1", 30)}}, 10, {}},
      // A size set only for numbered titles heads sections however short they are.
      {"a lone numbered title", {{sized("1 Formulas", 14.3f)}}, 10, {{14.3f, 1}}},
      {"short numbered titles", {{sized("1 First", 14.3f), sized("2.1 Next", 14.3f)}}, 10, {{14.3f, 1}}},
      {"a numbered title among short lines that are none", {{sized("1 First", 14.3f), sized("Go", 14.3f)}}, 10, {}},
      {"a number and one letter", {{sized("1 A", 14.3f)}}, 10, {}},
      {"a label without a digit", {{sized("Part Two", 14.3f)}}, 10, {}},
      {"enough letters", {{sized("Introduction", 30)}}, 10, {{30, 1}}},
      {"mostly digits", {{sized("1.2.3.4.5 ab", 30)}}, 10, {}},
      {"too short a line on average",
       {{sized("Ab 1", 30), sized("Cd 2", 30), sized("Ef 3", 30), sized("Gh 4", 30), sized("Ij 5", 30)}},
       10,
       {}},
      {"one-word titles", {{sized("Method", 12), sized("Scope", 12)}}, 10, {{12, 1}}},
      {"a body of 0 takes every size above 0.5", {{sized("Introduction", 0.6f)}}, 0, {{0.6f, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(map_of(c.pages, c.body), c.map) << c.name;
}

TEST(HeadingMap, SevenSizesGiveSixLevelsLargestFirst) {
  std::vector<types::ProjectedLine> lines;
  // Out of order, so that the levels must come from sorting; 18, the smallest of the seven, gets
  // none.
  for (const float size : {18.0f, 30.0f, 22.0f, 26.0f, 20.0f, 28.0f, 24.0f}) {
    // The number keeps the texts distinct. Seven equal lines would count as repeats and leave the
    // map empty.
    lines.push_back(sized("Section heading at " + std::to_string(static_cast<int>(size)), size));
  }
  const HeadingMap expected{{30, 1}, {28, 2}, {26, 3}, {24, 4}, {22, 5}, {20, 6}};
  EXPECT_EQ(map_of({lines}, 10), expected);
  EXPECT_TRUE(map_of({}, 0).empty());
}

TEST(HeadingMap, RepeatKey) {
  EXPECT_EQ(normalize_repeat_key("  Annual   REPORT "), "annual report");
  // The text is lower-cased as a whole, so the last letter takes its word-final form, unlike in
  // normalize_outline_text.
  EXPECT_EQ(normalize_repeat_key("ΟΔΟΣ"), "οδος");  // the final sigma
  // A no-break space and a tab form one run, and an em space counts as white space too.
  EXPECT_EQ(normalize_repeat_key("a\u00a0\tB\u2003c"), "a b c");
  EXPECT_EQ(normalize_repeat_key(" \t "), "");
}

}  // namespace
}  // namespace quorrel::markdown_layout::headings
