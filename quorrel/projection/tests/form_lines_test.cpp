/*
 * Follows a page's items on their way to lines of text: fragments of one run are merged, items are
 * grouped into rows, neighbours in a row are joined, rows that interleave are merged, and blank
 * lines stand in for vertical gaps. The steps are tried on hand-placed boxes, where a small shift
 * often moves the outcome across a threshold. The closing cases run form_lines as a whole,
 * comparing its lines and traces, and then feed it coordinates that are not numbers.
 */
#include "quorrel/projection/form_lines.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection::form_lines {
namespace {

using testing::item;
using testing::texts;
using types::ProjectedTextItem;

// Hebrew words: shalom, olam.
const std::string kShalom = "\u05E9\u05DC\u05D5\u05DD";
const std::string kOlam = "\u05E2\u05D5\u05DC\u05DD";

std::vector<std::vector<std::string>> line_texts(const std::vector<Line>& lines) {
  std::vector<std::vector<std::string>> out;
  for (const Line& line : lines) out.push_back(texts(line));
  return out;
}

// Extraction splits runs at font changes and kerning; the fragments must become one word, but
// separate words that merely follow closely must not.
TEST(BaselineMerge, FragmentsOfOneRunBecomeOneItem) {
  struct Case {
    float second_x;
    float second_y;
    std::vector<std::string> texts;
    const char* note;
  };
  // The first fragment ends at x 20, so each gap is second_x - 20. The last case has gap 0 and
  // fails on the difference in y alone.
  const std::vector<Case> cases = {
      {20.05f, 100, {"Hello"}, "gap 0.05"},
      {20.2f, 100, {"Hel", "lo"}, "a gap of 0.2 is not below 0.1"},
      {19.6f, 100, {"Hello"}, "gap -0.4"},
      {19.4f, 100, {"Hel", "lo"}, "gap -0.6 overlaps too much"},
      {20, 100.15f, {"Hel", "lo"}, "0.15 apart in y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ProjectedTextItem first = item("Hel", 10, 100, 10, 12);
    first.item.words = {{"Hel", 10, 100, 10, 12}};
    ProjectedTextItem second = item("lo", c.second_x, c.second_y, 8, 12);
    second.item.words = {{"lo", c.second_x, c.second_y, 8, 12}};
    second.item.fontName = "Other";
    const std::vector<ProjectedTextItem> merged = merge_baselines({first, second});
    EXPECT_EQ(texts(merged), c.texts);
    if (merged.size() == 1) {
      const types::TextItem& m = merged[0].item;
      EXPECT_EQ(m.x, 10);
      // Spelled out as right edge minus left edge in float arithmetic, not as 18.05f, because
      // EXPECT_EQ compares floats exactly and the rounding of each step counts.
      EXPECT_EQ(m.width, (c.second_x + 8.0f) - 10.0f);
      EXPECT_EQ(m.words.size(), 2u);
      EXPECT_FALSE(m.fontName.has_value());  // the first fragment's font data stays
      EXPECT_EQ(merged[0].source_box, (types::Rect{10, 100, (c.second_x + 8.0f) - 10.0f, 12}));
    }
  }
}

TEST(BaselineMerge, RowBucketsOrderBeforeMerging) {
  // Same bucket (round(y / 5) = 20): ordered by x, so the fragments meet and merge although the
  // second came first.
  std::vector<ProjectedTextItem> items = {item("lo", 20, 100, 8, 12), item("below", 0, 200, 30, 12),
                                          item("Hel", 10, 100, 10, 12)};
  order_in_row_buckets(items, 5);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"Hel", "lo", "below"}));
  EXPECT_EQ(texts(merge_baselines(items)), (std::vector<std::string>{"Hello", "below"}));
}

// Grouping decides what ends up on one grid row: colliding items on one row would overwrite
// each other, and a page number must not become part of a text line.
TEST(LineGrouping, CollisionsPageNumbersHeightAndBands) {
  const auto with_page_number = [](ProjectedTextItem projected) {
    projected.is_page_number = true;
    return projected;
  };
  ProjectedTextItem rotated = item("rot", 200, 111, 8, 4);
  rotated.was_rotated = true;
  struct Case {
    std::vector<ProjectedTextItem> items;
    float median_width;
    std::vector<std::vector<std::string>> lines;
    const char* note;
  };
  // In the first two cases b starts at 14, inside a, and only the median width differs. The items
  // small and big together span y 95 to 125, three median heights. The item rot has the same y and
  // height as next, which stays out; its flag lets it in.
  const std::vector<Case> cases = {
      {{item("a", 0, 100, 20, 10), item("b", 14, 102, 20, 10)}, 9, {{"a"}, {"b"}}, "overlap 6 above threshold 5"},
      {{item("a", 0, 100, 20, 10), item("b", 14, 102, 20, 10)}, 30, {{"a", "b"}}, "overlap 6 within threshold 10"},
      {{with_page_number(item("12", 300, 700, 10, 10)), item("word", 400, 700, 30, 10)},
       9,
       {{"12"}, {"word"}},
       "a page number and a word at one height"},
      {{item("small", 0, 100, 30, 10), item("big", 100, 95, 30, 30)}, 9, {{"small"}, {"big"}}, "too tall together"},
      {{item("a", 0, 100, 20, 10), item("next", 100, 111, 20, 4)}, 9, {{"a"}, {"next"}}, "below the band"},
      {{item("a", 0, 100, 20, 10), item("low", 100, 104, 20, 10)}, 9, {{"a", "low"}}, "top inside the band"},
      {{item("a", 0, 100, 20, 10), rotated}, 9, {{"a", "rot"}}, "re-laid rotated text reaches 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const PageMedians medians{c.median_width, 10, 5};
    EXPECT_EQ(line_texts(group_lines(c.items, medians)), c.lines);
  }
}

// The two lists pin the order of the parts: a dollar sign goes before the minus ($-12, not -$5), a
// percent sign behind the digits (45%, not %5), a second decimal point spoils the number, and a
// footnote mark is accepted after two digits (12*) but not after one (7*). Without a digit, as in
// - or ,, the text is refused.
TEST(LooksLikeTableNumber, AmountsPercentagesAndFootnoteMarks) {
  for (const char* yes : {"1,234.50", "$-12", "45%", "3.", "1,", "12*", "12 \u2020\u2021 ", " .5", "-0"}) {
    EXPECT_TRUE(looks_like_table_number(yes)) << yes;
  }
  for (const char* no : {"-", "$5%x", "12a", "(3)", "A1", "7*", "1.2.3", "5%.3", "$-", "%5", "-$5", ",,", ""}) {
    EXPECT_FALSE(looks_like_table_number(no)) << no;
  }
}

// Joins decide whether the grid shows "3.14" or "3 .14", and "Hello world" or two columns.
TEST(JoinsWithinLines, WordsAndNumbersJoinedByTheirGaps) {
  struct Case {
    Line line;
    std::vector<std::string> texts;
    const char* note;
  };
  // Hello is 25 wide with 5 characters, so a gap of 3 joins with a space and one of 6 does not
  // join. A gap of 0.5 closes up before punctuation or a symbol but becomes a space between
  // letters, as in a b c. In the Hebrew case the right-hand item is read first, so its text leads
  // the joined one.
  const std::vector<Case> cases = {
      {{item("3", 0, 100, 5, 10), item(".14", 5, 100, 12, 10)}, {"3.14"}, "decimal split"},
      {{item("3", 0, 100, 5, 10), item(".x", 5, 100, 8, 10)}, {"3.x"}, "tight rule"},
      {{item("Hello", 0, 100, 25, 10), item("world", 28, 100, 25, 10)}, {"Hello world"}, "gap 3 below 5 per character"},
      {{item("Hello", 0, 100, 25, 10), item("world", 31, 100, 25, 10)}, {"Hello", "world"}, "gap 6"},
      {{item("Hello", 0, 100, 25, 10), item("world", 28, 102, 25, 10)}, {"Hello", "world"}, "dy 2"},
      {{item("12", 0, 100, 10, 10), item("34", 10.5f, 100, 10, 10)}, {"12", "34"}, "two table numbers"},
      {{item("don", 0, 100, 15, 10), item("'t", 15.5f, 100, 5, 10)}, {"don't"}, "punctuation after a letter"},
      {{item("caf", 0, 100, 15, 10), item("\u00E9", 15.5f, 100, 5, 10)}, {"caf \u00E9"}, "an accented letter spaces"},
      {{item("Ltd", 0, 100, 15, 10), item("\u00AE", 15.5f, 100, 5, 10)}, {"Ltd\u00AE"}, "a symbol joins tightly"},
      {{item("Ltd", 0, 100, 15, 10), item("\u00AE", 16.5f, 100, 5, 10)}, {"Ltd \u00AE"}, "unless further than 1"},
      {{item(kShalom, 0, 100, 20, 10), item(kOlam, 22, 100, 20, 10)}, {kOlam + " " + kShalom}, "Hebrew in reading order"},
      {{item("a", 0, 100, 5, 10), item("b", 5.5f, 100, 5, 10), item("c", 11, 100, 5, 10)}, {"a b c"}, "a run of joins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<Line> lines = {c.line};
    join_within_lines(lines);
    EXPECT_EQ(texts(lines[0]), c.texts);
  }
}

// A space drawn in the page between two items stays whatever their gap: a leader kerned into the
// space before it, a decimal point set apart. The joined item carries the flag of its last piece.
TEST(JoinsWithinLines, ADrawnSpaceBetweenNeighboursStays) {
  const auto spaced = [](ProjectedTextItem projected) {
    projected.item.drawnSpaceAfter = true;
    return projected;
  };
  struct Case {
    Line line;
    std::vector<std::string> texts;
    const char* note;
  };
  // The first three cases differ only in the flag and the gap, 0.3 or -0.3. In the fifth, the dots
  // join x tightly across 0.5, and the flag they bring along puts the space in front of 7, just
  // 0.3 further on.
  const std::vector<Case> cases = {
      {{spaced(item("Acute Illness", 0, 100, 43, 8)), item("......", 43.3f, 100, 12, 8)},
       {"Acute Illness ......"},
       "a kerned leader"},
      {{item("Acute Illness", 0, 100, 43, 8), item("......", 43.3f, 100, 12, 8)},
       {"Acute Illness......"},
       "without a drawn space the tight rule joins"},
      {{spaced(item("Acute Illness", 0, 100, 43, 8)), item("......", 42.7f, 100, 12, 8)},
       {"Acute Illness ......"},
       "overlapping"},
      {{spaced(item("3", 0, 100, 5, 10)), item(".14", 5, 100, 12, 10)}, {"3 .14"}, "no decimal split"},
      {{item("x", 0, 100, 5, 10), spaced(item("....", 5.5f, 100, 8, 10)), item("7", 13.8f, 100, 5, 10)},
       {"x.... 7"},
       "the joined item keeps its last piece's space"},
      {{spaced(item("12", 0, 100, 10, 10)), item("34", 10.5f, 100, 10, 10)}, {"12", "34"}, "table numbers stay apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<Line> lines = {c.line};
    join_within_lines(lines);
    EXPECT_EQ(texts(lines[0]), c.texts);
  }

  // Baseline merge leaves such pieces to the join, which keeps the space.
  const std::vector<ProjectedTextItem> merged =
      merge_baselines({spaced(item("Hel", 10, 100, 10, 12)), item("lo", 20.05f, 100, 8, 12)});
  // Without the flag this gap of 0.05 would make one word, as in the BaselineMerge cases, and the
  // space would be lost.
  EXPECT_EQ(texts(merged), (std::vector<std::string>{"Hel", "lo"}));
  const std::vector<ProjectedTextItem> fragments =
      merge_baselines({item("Hel", 10, 100, 10, 12), spaced(item("lo", 20.05f, 100, 8, 12))});
  // A flag on the last fragment does not hinder the merge, since that space lies behind the whole
  // word.
  ASSERT_EQ(texts(fragments), (std::vector<std::string>{"Hello"}));
  EXPECT_TRUE(fragments[0].item.drawnSpaceAfter);
}

TEST(JoinsWithinLines, JoinedItemSpansBothAndKeepsItsTop) {
  ProjectedTextItem first = item("3", 0, 100, 5, 10);
  ProjectedTextItem second = item(".14", 5.5f, 100.5f, 12, 11);
  second.item.words = {{".14", 5.5f, 100.5f, 12, 11}};
  std::vector<Line> lines = {{first, second}};
  join_within_lines(lines);
  ASSERT_EQ(lines[0].size(), 1u);
  const ProjectedTextItem& joined = lines[0][0];
  // The right edge is 5.5 + 12 = 17.5. The item keeps the y and height of its first piece, while
  // source_box takes in both and reaches down to 100.5 + 11 = 111.5, hence its height of 11.5. The
  // single word comes from the second piece.
  EXPECT_EQ(joined.item.x, 0);
  EXPECT_EQ(joined.item.y, 100);
  EXPECT_EQ(joined.item.width, 17.5f);
  EXPECT_EQ(joined.item.height, 10);
  EXPECT_EQ(joined.item.words.size(), 1u);
  EXPECT_EQ(joined.source_box, (types::Rect{0, 100, 17.5f, 11.5f}));
}

// The link targets of the words go with them when items join, whichever of the two had them.
TEST(JoinsWithinLines, WordLinkTargetsStayBesideTheirWords) {
  ProjectedTextItem first = item("see the", 0, 100, 30, 10);
  first.item.words = {{"see", 0, 100, 12, 10}, {"the", 15, 100, 15, 10}};
  ProjectedTextItem second = item("site now", 33, 100, 35, 10);
  second.item.words = {{"site", 33, 100, 15, 10}, {"now", 51, 100, 17, 10}};
  second.item.wordLinks = {"https://a.example", std::nullopt};
  std::vector<Line> lines = {{first, second}};
  join_within_lines(lines);
  ASSERT_EQ(lines[0].size(), 1u);
  // wordLinks runs parallel to words, so the two words of the first item need empty entries in
  // front; otherwise the target of site would sit at the index of see.
  EXPECT_EQ(lines[0][0].item.wordLinks,
            (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "https://a.example", std::nullopt}));

  std::vector<Line> plain = {{item("a", 0, 100, 5, 10), item("b", 5.5f, 100, 5, 10)}};
  join_within_lines(plain);
  EXPECT_TRUE(plain[0][0].item.wordLinks.empty());
}

// Superscripts and interleaved columns share a band with their line; merging them keeps them on
// one row, but only when no two items would collide there.
TEST(OverlapMerge, InterleavingLinesMergeTouchingOnesStayApart) {
  struct Case {
    float second_x;
    std::vector<std::vector<std::string>> lines;
  };
  // The bands 100 to 110 and 109 to 119 overlap by 1 in both cases. With B at 20 the four items
  // fit side by side and are ordered by x; with B at 10 it starts exactly where A ends, and that
  // is enough to keep the lines apart.
  for (const Case& c : {Case{20, {{"A", "B", "C", "D"}}}, Case{10, {{"A", "C"}, {"B", "D"}}}}) {
    SCOPED_TRACE(c.second_x);
    std::vector<Line> lines = {{item("A", 0, 100, 10, 10), item("C", 40, 100, 10, 10)},
                               {item("B", c.second_x, 109, 10, 10), item("D", 60, 109, 10, 10)}};
    EXPECT_EQ(line_texts(merge_overlapping_lines(lines, false)), c.lines);
  }
}

TEST(BlankLines, StandForTheGapBetweenLines) {
  struct Case {
    float second_top;
    std::size_t blanks;
  };
  // The first line ends at y 10, so the gaps are 30, 15, 500, 10 and -5. A gap of one median
  // height adds no blank, and the gap of 500 stops at 10. Were the mark counted, the line would
  // reach down to 52, below most of these second lines.
  for (const Case& c : {Case{40, 2}, Case{25, 1}, Case{510, 10}, Case{20, 0}, Case{5, 0}}) {
    SCOPED_TRACE(c.second_top);
    // The tiny mark stays out of the first line's band (height 2 is below half the median).
    std::vector<Line> lines = {{item("first", 0, 0, 30, 10), item("mark", 40, 50, 2, 2)},
                               {item("second", 0, c.second_top, 30, 10)}};
    const std::vector<Line> with_blanks = insert_blank_lines(lines, 10);
    ASSERT_EQ(with_blanks.size(), c.blanks + 2);
    for (std::size_t i = 1; i <= c.blanks; ++i) EXPECT_TRUE(with_blanks[i].empty());
    EXPECT_EQ(texts(with_blanks.back()), (std::vector<std::string>{"second"}));
  }
}

// The traces are compared between runs by people; their format is fixed, and texts are cut by
// characters, never inside one.
TEST(LinesTrace, FormatsAndCutsByCharacters) {
  std::string long_text;
  for (int i = 0; i < 80; ++i) long_text += "\u05D0";
  std::vector<Line> lines(11);
  lines[0] = {item(" a ", 0, 100, 10, 10), item("b", 20, 101.3f, 10, 10)};
  lines[10] = {item(long_text, 0, 300, 100, 12)};
  std::string cut;
  // These letters take two bytes each in UTF-8, so a cut at 70 bytes would leave 35 of them.
  for (int i = 0; i < 70; ++i) cut += "\u05D0";
  EXPECT_EQ(lines_trace_text(10, "after_group", lines),
            "[form_lines:after_group] 11 lines (mh=10.0)\n"
            "  [ 0] y=100.0..111.3 n=2 a|b\n"
            "  [10] y=300.0..312.0 n=1 " + cut + "\n");
}

TEST(FormLines, WholePassWithItsTraces) {
  std::vector<ProjectedTextItem> items = {item("world", 28, 100, 25, 10), item("Hello", 0, 100, 25, 10),
                                          item("A", 0, 130, 10, 10), item("C", 40, 130, 10, 10),
                                          item("B", 20, 139, 10, 10)};
  const PageMedians medians{5, 10, 5};
  ::setenv("QUORREL_DEBUG_LINES", "", 1);
  ::testing::internal::CaptureStderr();
  const std::vector<Line> lines = form_lines(items, medians);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  ::unsetenv("QUORREL_DEBUG_LINES");
  // The gap from 110 to 130 gives one blank line. The second trace still counts 2 lines, so blanks
  // are inserted after it.
  EXPECT_EQ(line_texts(lines), (std::vector<std::vector<std::string>>{{"Hello world"}, {}, {"A", "B", "C"}}));
  // The trace also pins the order of the steps: Hello and world are two items after grouping and
  // one by the second trace, and B, whose top at 139 lies inside the band ending at 140, is merged
  // between A and C.
  EXPECT_EQ(trace,
            "[form_lines:after_group] 3 lines (mh=10.0)\n"
            "  [ 0] y=100.0..110.0 n=2 Hello|world\n"
            "  [ 1] y=130.0..140.0 n=2 A|C\n"
            "  [ 2] y=139.0..149.0 n=1 B\n"
            "[form_lines:overlap-merge] py=130.0..140.0 cy=139.0..149.0\n"
            "    prev=A|C\n"
            "    cur =B\n"
            "[form_lines:after_overlap_merge] 2 lines (mh=10.0)\n"
            "  [ 0] y=100.0..110.0 n=1 Hello world\n"
            "  [ 1] y=130.0..149.0 n=3 A|B|C\n");

  ::testing::internal::CaptureStderr();
  // With the variable gone nothing may be written, so the setting has to be looked up again and
  // not remembered from the first call.
  form_lines(items, medians);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(FormLines, NotANumberCoordinatesFormLinesWithoutLosingItems) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::vector<ProjectedTextItem> items = {item("a", kNaN, 100, 10, 10), item("b", 0, kNaN, 10, 10),
                                          item("c", 0, 100, kNaN, kNaN), item("d", 20, 100, 10, 10),
                                          item("e", kNaN, kNaN, kNaN, kNaN)};
  const std::vector<Line> lines = form_lines(items, PageMedians{5, 10, 5});
  // Blank lines add nothing to the sum and a join would lower it, so the five items must come out
  // separate, whichever lines they land on.
  std::size_t count = 0;
  for (const Line& line : lines) count += line.size();
  EXPECT_EQ(count, items.size());
}

}  // namespace
}  // namespace quorrel::projection::form_lines
