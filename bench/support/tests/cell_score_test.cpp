/*
 * Checks the row matching, the score arithmetic and the row-shaping helpers on inputs small enough
 * to work out by hand. The matching cases run from one table through scoreCells, and the remaining
 * tests call the functions directly.
 */
#include "bench/support/cell_score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyvocr::bench {
namespace {

// Cases are filled by position, so the three expected counts must stay in the order matched,
// detected, reference.
struct MatchCase {
  const char* name;
  std::vector<CellRow> reference;
  std::vector<CellRow> detected;
  std::size_t matched;
  std::size_t detectedCells;
  std::size_t referenceCells;
};

// In the case where rows choose in order, {a, b} takes {a, b, c} for 2 cells and leaves {a, z} to
// the second row for 1. The total is 3, though the opposite pairing would give 4.
TEST(CellScore, MatchesEachReferenceRowToOneUnusedDetectedRow) {
  const std::vector<MatchCase> cases = {
      {"white space collapsed, empty cells not counted",
       {{" Andhra  Pradesh", "", "1.2"}},
       {{"Andhra Pradesh ", "1.2", "  "}},
       2, 2, 2},
      {"cells counted as a multiset",
       {{"1", "1", "2"}},
       {{"1", "2", "2"}},
       2, 3, 3},
      {"a detected row serves one reference row only",
       {{"a", "b"}, {"a", "b"}},
       {{"a", "b"}},
       2, 2, 4},
      {"the row sharing the most cells wins, wherever it stands",
       {{"a", "b", "c"}},
       {{"a", "x", "y"}, {"a", "b", "c"}},
       3, 6, 3},
      {"reference rows choose in order: the first takes the row the second fits better",
       {{"a", "b"}, {"a", "b", "c"}},
       {{"a", "b", "c"}, {"a", "z"}},
       3, 5, 5},
      {"a row sharing nothing is left for later rows",
       {{"q"}, {"a"}},
       {{"a"}},
       1, 1, 2},
      {"cells are matched whole, not by substring, from any table's rows",
       {{"12", "3"}},
       {{"123"}, {"3"}},
       1, 2, 2},
      {"nothing detected", {{"a"}}, {}, 0, 0, 1},
  };
  for (const auto& c : cases) {
    // All cases share one test, so each expectation prints the case name to tell failures apart.
    const CellScore score = scoreCells(c.reference, c.detected);
    EXPECT_EQ(score.matched, c.matched) << c.name;
    EXPECT_EQ(score.detected, c.detectedCells) << c.name;
    EXPECT_EQ(score.reference, c.referenceCells) << c.name;
  }
}

TEST(CellScore, MatchedRowsAndTheCellsTheyMiss) {
  const std::vector<CellRow> reference = {{"a", "b"}, {"q"}, {"a", "a", "c"}};
  const std::vector<CellRow> detected = {{"a", "x"}, {"a", "b"}};
  // The first row shares two cells with detected row 1 and takes it. "q" shares none and gets 2,
  // the size of detected. The third row then gets row 0 through a single "a".
  EXPECT_EQ(matchRows(reference, detected), (std::vector<std::size_t>{1, 2, 0}));
  // The detected row holds one "a", so the second "a" is missing along with "c".
  EXPECT_EQ(unmatchedCells(reference[2], detected[0]), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(unmatchedCells({" a  b", ""}, {"a b"}), std::vector<std::string>{});
}

TEST(CellScore, PrecisionRecallAndF1) {
  const CellScore score{3, 4, 6};
  EXPECT_DOUBLE_EQ(score.precision(), 0.75);
  EXPECT_DOUBLE_EQ(score.recall(), 0.5);
  // 2 * 0.75 * 0.5 / 1.25 = 0.6.
  EXPECT_DOUBLE_EQ(score.f1(), 0.6);
  const CellScore none{0, 0, 5};
  EXPECT_EQ(none.precision(), 0.0);
  // Both ratios are 0 here, which would make the formula 0 / 0 without its guard.
  EXPECT_EQ(none.f1(), 0.0);
  CellScore sum = score;
  sum += CellScore{1, 1, 2};
  // The summed counts are 4, 5 and 8, giving precision 0.8 and recall 0.5.
  EXPECT_DOUBLE_EQ(sum.f1(), 2 * 0.8 * 0.5 / 1.3);
}

TEST(CellScore, LayoutTextSplitsLinesAtRunsOfSpaces) {
  // The form feed ends a line just as a newline does, and blank lines leave no row.
  const std::vector<CellRow> rows = layoutTextRows("  Tamil Nadu   15.6  -\n\n   \nTotal 12\f next  page\n");
  const std::vector<CellRow> expected = {{"Tamil Nadu", "15.6", "-"}, {"Total 12"}, {"next", "page"}};
  EXPECT_EQ(rows, expected);
}

TEST(JoinHeaderRows, StackedHeaderRowsBecomeOneRowOfColumnHeadings) {
  // A group label over two sub-labels, a label spanning both rows, and a first column labelled in
  // the last row only.
  const std::vector<CellRow> rows = {{"Title", "", "", ""},
                                     {"", "Deaths", "", "Percentage  growth"},
                                     {"Year", "Incidence", "Rate", ""},
                                     {"1967", "1", "2", "3"}};
  // The empty cell under "Percentage growth" does not repeat "Rate" from its left, because it
  // stands in the last header row.
  EXPECT_EQ(joinHeaderRows(rows, 1, 2), (std::vector<CellRow>{{"Title", "", "", ""},
                                                             {"Year", "Deaths Incidence", "Deaths Rate",
                                                              "Percentage growth"},
                                                             {"1967", "1", "2", "3"}}));
  // One row, or rows past the end, are left as they are.
  EXPECT_EQ(joinHeaderRows(rows, 1, 1), rows);
  EXPECT_EQ(joinHeaderRows(rows, 3, 2), rows);
}

TEST(FoldQuotes, TypographicSingleQuotesBecomeApostrophes) {
  EXPECT_EQ(foldQuotes("\u2018-\u2019: Not Available \u201Ax\u2032"), "'-': Not Available 'x'");
  // Double quotes share the first two UTF-8 bytes with the folded characters, so this exercises
  // the test of the third byte.
  EXPECT_EQ(foldQuotes("\u201Cdouble\u201D stays"), "\u201Cdouble\u201D stays");
}

}  // namespace
}  // namespace zyvocr::bench
