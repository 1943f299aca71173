/*
 * Pins down the limits of the page steps that work on plain vectors of items and lines. Three of
 * the steps change the caller's vector in place: dot leaders are erased, sizes are rounded and
 * page numbers are flagged. Medians, block ranges and width metrics are returned as values, and
 * the trace step formats medians and blocks as text for stderr. Where a rule has several limits, a
 * table of cases puts inputs on either side of each one, and the note of a case names it when it
 * fails.
 */
#include "quorrel/projection/page_steps.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection {
namespace {

using testing::item;
using testing::texts;
using types::ProjectedTextItem;

// Every copy has the same box, so cases built from these differ only in their texts and how many
// there are.
std::vector<ProjectedTextItem> repeated(const std::string& text, std::size_t count) {
  return std::vector<ProjectedTextItem>(count, item(text, 10, 10, 20, 10));
}

std::vector<ProjectedTextItem> concat(std::vector<ProjectedTextItem> a, const std::vector<ProjectedTextItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A table of contents drowns the grid in leader dots; removing them on a page where a few dots
// are real text would lose that text instead.
TEST(DotLeaders, RemovedOnlyWhenManyAndAShareOfThePage) {
  struct Case {
    std::vector<ProjectedTextItem> items;
    std::size_t kept;
    const char* note;
  };
  // Two conditions must hold together, so the cases fail each one alone: 100 of 150 is a large
  // share but too few, and 101 of 2,021 is enough items but only 4.998 %. 101 of 2,000 is 5.05 %
  // and passes both, which leaves the 1,899 words.
  const std::vector<Case> cases = {
      {repeated(".", 150), 0, "a page of leaders only"},
      {concat(repeated("....", 101), repeated("word", 1899)), 1899, "101 of 2,000: more than 100 and than 5 %"},
      {concat(repeated("....", 100), repeated("word", 50)), 150, "100 leaders are not more than 100"},
      {concat(repeated("....", 101), repeated("word", 1920)), 2021, "101 of 2,021 is below 5 %"},
      {repeated("\u00B7\u2022.", 120), 0, "middle dots and bullets are leaders too"},
      {repeated("\u2026", 150), 150, "an ellipsis character is not a leader"},
      {repeated(". .", 150), 150, "a space is not a leader character"},
      {concat(repeated(".", 150), repeated("", 2)), 2, "items with empty text stay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The step erases in place, so it works on a copy and c.items still has the size from before
    // the removal.
    std::vector<ProjectedTextItem> items = c.items;
    remove_dot_leaders(items);
    EXPECT_EQ(items.size(), c.kept);
    // Where nothing is to be removed, leaders are rightly among the survivors, so the texts are
    // looked at only when the count should shrink. This catches a step that erases the right
    // number of the wrong items.
    if (c.kept < c.items.size()) {
      for (const ProjectedTextItem& kept : items) {
        EXPECT_TRUE(kept.item.text == "word" || kept.item.text.empty()) << kept.item.text;
      }
    }
  }
}

TEST(ItemSizes, RoundHalfAwayFromZeroAndKeepThePosition) {
  // Ties go away from zero on both sides: 10.5 gives 11 and -2.5 gives -3, where rounding half to
  // even would give 10 and -2. 9.49 and 0.4 lie below the half and go down to 9 and 0.
  std::vector<ProjectedTextItem> items = {item("a", 1.25f, 2.5f, 10.5f, 9.49f), item("b", 0, 0, 0.4f, -2.5f)};
  round_item_sizes(items);
  EXPECT_EQ(items[0].item.width, 11.0f);
  EXPECT_EQ(items[0].item.height, 9.0f);
  EXPECT_EQ(items[0].item.x, 1.25f);
  EXPECT_EQ(items[0].item.y, 2.5f);
  EXPECT_EQ(items[0].source_box.width, 10.5f);  // the extracted box is never rounded
  EXPECT_EQ(items[1].item.width, 0.0f);
  EXPECT_EQ(items[1].item.height, -3.0f);
}

// The medians scale every later threshold of the page; a wrong one shifts all columns.
TEST(PageMedians, CharacterWidthsHeightsAndTolerance) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<ProjectedTextItem> items;
    PageMedians expected;
    const char* note;
  };
  // The width is the median of item width per character, and the tolerance is half the median
  // height but at least 5. An even count takes the mean of the two middle values: (12 + 14) / 2 =
  // 13, and so 6.5. Two accented letters in a width of 6 give 3 each; counted as four UTF-8 bytes
  // they would give 1.5, and the median would be 1.75 instead of 2.5.
  const std::vector<Case> cases = {
      {{item("ab", 0, 0, 0, 10), item("cd", 0, 0, 0, 12), item("ef", 0, 0, 0, 14), item("gh", 0, 0, 0, 40)},
       {1.0f, 13.0f, 6.5f},
       "zero widths give 1; heights 10, 12, 14, 40 give 13"},
      {{item("a", 0, 0, 5, 4), item("b", 0, 0, 7, 4), item("c", 0, 0, 6, 4)}, {6.0f, 4.0f, 5.0f}, "tolerance at least 5"},
      {{item("\u00E9\u00E9", 0, 0, 6, 10), item("abcd", 0, 0, 8, 10)}, {2.5f, 10.0f, 5.0f},
       "widths per character, not per byte: 3 and 2"},
      {{item("", 0, 0, 50, 10), item("abc", 0, 0, 3, kNaN), item("x", 0, 0, kNaN, 0)}, {1.0f, 10.0f, 5.0f},
       "empty text, NaN and zero sizes take no part"},
      {{}, {1.0f, 1.0f, 5.0f}, "no items at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(page_medians(c.items), c.expected);
  }
}

// A centred page number must not be joined to the text of the page's last line, but a number
// inside running text must stay there.
TEST(PageNumbers, CentredShortNumbersStandingAlone) {
  struct Case {
    std::vector<ProjectedTextItem> items;
    float page_width;
    std::vector<bool> marked;
    const char* note;
  };
  // The centre is x + width / 2, so 300 + 5 = 305 lies between the limits 295 and 320. The number
  // ends at 310: text at 311 is 1 away, within a quarter of the height (2.5), and blocks the mark,
  // while text at 313 is 3 away and does not. On the left, 260 + 40.5 passes the start at 300 by
  // exactly 0.5 and still counts as a neighbour.
  const std::vector<Case> cases = {
      {{item("12", 300, 700, 10, 10)}, 600, {true}, "centre 305"},
      {{item("12", 316, 700, 10, 10)}, 600, {false}, "centre 321 is not below 320"},
      {{item("12", 290.5f, 700, 10, 10)}, 600, {true}, "centre 295.5 is above 295"},
      {{item("12", 290, 700, 10, 10)}, 600, {false}, "centre 295 is not above 295"},
      {{item("12", 300, 700, 10, 10), item("next", 311, 700, 30, 10)}, 600, {false, false}, "a word 1 unit to its right"},
      {{item("12", 300, 700, 10, 10), item("next", 313, 700, 30, 10)}, 600, {true, false},
       "3 units right is beyond a quarter height"},
      {{item("12", 300, 700, 10, 10), item("end", 260, 700, 40.5f, 10)}, 600, {false, false},
       "overlapping by 0.5 on the left still stands beside"},
      {{item("12", 300, 700, 10, 10), item("over", 260, 700, 40.6f, 10)}, 600, {true, false},
       "overlapping by more than 0.5 is no neighbour"},
      {{item("12", 300, 700, 10, 10), item("next", 311, 706, 30, 10)}, 600, {true, false}, "beside but on another line"},
      {{item("7O", 300, 700, 10, 10)}, 600, {true}, "a zero read as O"},
      {{item(" 12O ", 298, 700, 14, 10)}, 600, {true}, "trimmed, two digits and O"},
      {{item("O7", 300, 700, 10, 10)}, 600, {false}, "O first"},
      {{item("123", 300, 700, 10, 10)}, 600, {false}, "three digits"},
      {{item("O", 300, 700, 10, 10)}, 600, {false}, "no digit"},
      {{item("\u0661\u0662", 300, 700, 10, 10)}, 600, {false}, "ASCII digits only"},
      {{item("12", 298, 700, 15, 10)}, 600, {false}, "width 15 is too wide"},
      {{item("1", 299, 700, 4, 10), item("2", 303, 700, 4, 10)}, 600, {false, false}, "two digits beside each other"},
      {{item("1", -3, 700, 6, 10)}, 0, {false}, "a page without width marks nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<ProjectedTextItem> items = c.items;
    mark_page_numbers(items, c.page_width);
    // The step flags items and keeps them all; the sizes must agree before the loop indexes both
    // vectors.
    ASSERT_EQ(items.size(), c.marked.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].is_page_number, c.marked[i]) << i;
  }
}

// Blocks are placed on the grid one by one; a wrong split mixes the columns of unrelated parts.
TEST(Blocks, SplitAtTwoBlankLines) {
  const Line text = {item("a", 0, 0, 5, 10)};
  const Line blank;
  struct Case {
    std::vector<Line> lines;
    std::vector<Block> blocks;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{text, blank, blank, blank, text}, {{0, 3}, {4, 5}}, "a closed block keeps two trailing blanks"},
      {{text, blank, text}, {{0, 3}}, "one blank line does not split"},
      {{blank, blank, text, text}, {{2, 4}}, "leading blank lines belong to no block"},
      {{text, blank, blank}, {{0, 3}}, "closed at the end"},
      {{text, blank, blank, text, blank, blank, text}, {{0, 3}, {3, 6}, {6, 7}}, "three blocks"},
      {{blank, blank, blank}, {{0, 3}}, "no block made: one block over all lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(split_into_blocks(c.lines), c.blocks);
  }
}

TEST(PageWidthMetrics, FractionsAndSaturatingThreshold) {
  // The fields are a half, a quarter, 1.6 times and a tenth of the width: 612.5 gives 306.25,
  // 153.125, 980 and 61.25.
  EXPECT_EQ(page_width_metrics(600), (PageWidthMetrics{300, 150, 960, 60}));
  EXPECT_EQ(page_width_metrics(612.5f), (PageWidthMetrics{306.25f, 153.125f, 980, 61.25f}));
  EXPECT_EQ(page_width_metrics(0), (PageWidthMetrics{0, 0, 0, 0}));
  // The threshold is a 32-bit integer, and converting a float that is NaN or outside the integer's
  // range is undefined in C++. 1e10 times 1.6 is far above the maximum of about 2.1e9, so the
  // value has to be clamped before the conversion, and NaN needs a result of its own, 0.
  EXPECT_EQ(page_width_metrics(1e10f).key_threshold, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(page_width_metrics(-1e10f).key_threshold, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(page_width_metrics(std::numeric_limits<float>::quiet_NaN()).key_threshold, 0);
}

// Trace lines are read by people comparing runs, so their text is fixed; and they must stay off
// unless asked for.
TEST(PageTrace, WrittenOnlyWhenTheSwitchIsSet) {
  const PageMedians medians{4.5f, 13.0f, 6.5f};
  const std::vector<Block> blocks = {{0, 3}, {4, 5}};
  const std::string expected =
      "[debug] median_width=4.50, median_height=13.00\n"
      "[debug] 2 blocks, 5 lines\n"
      "[debug] block 0: lines 0-3\n"
      "[debug] block 1: lines 4-5\n";
  EXPECT_EQ(page_trace_text(medians, blocks, 5), expected);

  ::setenv("QUORREL_DEBUG", "", 1);
  ::testing::internal::CaptureStderr();
  // The switch is looked up again on later calls: the same process traces here and is silent below
  // once the variable is gone. Keeping the first answer would break the second half of the test.
  trace_page(medians, blocks, 5);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);

  ::unsetenv("QUORREL_DEBUG");
  ::testing::internal::CaptureStderr();
  trace_page(medians, blocks, 5);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quorrel::projection
