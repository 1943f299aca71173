/*
 * Checks the bookkeeping between the lines a table run covers and the text that ended up in its
 * cells. Runs are put together by hand from line numbers and cells, then measured in two ways: the
 * share of visible characters kept, and the lines left without a cell word of their own. Both
 * treat Unicode spaces as blank. The last test counts the runs found on a whole page.
 */
#include "quorrel/markdown_layout/tables/line_accounting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::tables {
namespace {

using blocks::Cell;

std::vector<types::ProjectedLine> lines_of(const std::vector<std::string>& texts) {
  std::vector<types::ProjectedLine> lines;
  for (const std::string& text : texts) {
    types::ProjectedLine l;
    l.text = text;
    lines.push_back(l);
  }
  return lines;
}

Cell cell(std::string text) { return Cell{std::move(text), std::nullopt}; }

// The range is half-open, so end is one past the last line. The rows are taken by value, which
// lets one set of rows serve several calls.
TableRun run_over(std::size_t first, std::size_t end, std::vector<std::vector<Cell>> rows,
                  std::optional<std::vector<Cell>> header = std::nullopt, std::vector<Cell> interstitial = {}) {
  TableRun run;
  run.first_line = first;
  run.end_line = end;
  run.block = blocks::Table{std::move(rows), std::move(header)};
  run.interstitial = std::move(interstitial);
  return run;
}

TEST(WhiteSpaceWords, SplitsAtEveryUnicodeSpaceAndCountsTheRest) {
  // U+3000 ideographic space and U+00A0 separate words; U+200B (zero width space) does not.
  const std::string text = " a\u3000bc\u00A0 d\u200Be\t";
  const auto words = white_space_words(text);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "a");
  EXPECT_EQ(words[1], "bc");
  EXPECT_EQ(words[2], "d\u200Be");
  // The zero width space counts as a visible character: a, b, c, d, U+200B and e make 6, in
  // characters and not in bytes.
  EXPECT_EQ(non_white_space_count(text), 6u);
  EXPECT_TRUE(white_space_words(" \u2028 ").empty());
}

TEST(RunTextKept, IsTheShareOfVisibleCharactersIgnoringSpacing) {
  const auto lines = lines_of({"Item    Price", "Tea  1.50", "Coffee 2.10"});
  // The cells hold exactly the lines' words: 1 however they were spaced.
  auto whole = run_over(0, 3, {{cell("Tea"), cell("1.50")}, {cell("Coffee"), cell("2.10")}},
                        std::vector<Cell>{cell("Item"), cell("Price")});
  // The lines hold 9 + 7 + 10 = 26 characters besides spaces, and so do the cells.
  EXPECT_EQ(run_text_kept(whole, lines), 1.0f);
  // Interstitial cells count too; the share is not capped at 1.
  auto more = whole;
  more.interstitial = {cell("extra")};
  EXPECT_EQ(run_text_kept(more, lines), 31.0f / 26.0f);
  auto half = run_over(1, 3, {{cell("Tea"), cell("")}, {cell("Coffee"), cell("")}});
  EXPECT_EQ(run_text_kept(half, lines), 9.0f / 17.0f);
}

TEST(RunTextKept, HasNoShareForEmptyOrInconsistentRangesBlankLinesOrOtherBlocks) {
  const auto lines = lines_of({"a b", "   \t", "\u3000"});
  const std::vector<std::vector<Cell>> rows = {{cell("a"), cell("b")}};
  EXPECT_EQ(run_text_kept(run_over(1, 3, rows), lines), std::nullopt);  // only white space
  EXPECT_EQ(run_text_kept(run_over(1, 1, rows), lines), std::nullopt);  // empty range
  EXPECT_EQ(run_text_kept(run_over(2, 1, rows), lines), std::nullopt);  // end before start
  // A range past the end has no share here, whereas lines_left_out cuts it to the lines there are.
  EXPECT_EQ(run_text_kept(run_over(0, 4, rows), lines), std::nullopt);  // beyond the lines
  TableRun fallback = run_over(0, 1, rows);
  fallback.block = blocks::GridFallback{};
  EXPECT_EQ(run_text_kept(fallback, lines), std::nullopt);
  EXPECT_TRUE(lines_left_out(fallback, lines).empty());
}

TEST(LinesLeftOut, ListsLinesWithoutAnUnclaimedCellWord) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::vector<Cell>> rows;
    std::size_t first;
    std::size_t end;
    std::vector<std::size_t> left_out;
  };
  const std::vector<Case> cases = {
      {"second line shares no word", {"Tea 1.50", "a note below"}, {{cell("Tea"), cell("1.50")}}, 0, 2, {1}},
      {"one unclaimed word takes the line", {"Tea 1.50", "more Tea"}, {{cell("Tea Tea"), cell("1.50")}}, 0, 2, {}},
      {"the first line claims a shared word", {"Tea 1.50", "Tea"}, {{cell("Tea"), cell("1.50")}}, 0, 2, {1}},
      {"matching is exact", {"Total 3", "total", "Total:"}, {{cell("Total"), cell("3")}}, 1, 3, {1, 2}},
      {"blank lines are never left out", {"Tea", "    ", "\u00A0"}, {{cell("Tea")}}, 0, 3, {}},
      {"no cell words", {"Tea", "Coffee"}, {{cell("")}}, 0, 2, {0, 1}},
      {"empty range", {"Tea", "Coffee"}, {{cell("x")}}, 1, 1, {}},
      {"range clamped to the lines", {"Tea", "Coffee"}, {{cell("Tea")}}, 0, 9, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_left_out(run_over(c.first, c.end, c.rows), lines_of(c.lines)), c.left_out);
  }
}

TEST(LinesLeftOut, CountsHeaderAndInterstitialWords) {
  const auto lines = lines_of({"Name Age", "(years)", "Ann 31"});
  auto run = run_over(0, 3, {{cell("Ann"), cell("31")}}, std::vector<Cell>{cell("Name"), cell("Age")},
                      {cell("(years)")});
  EXPECT_TRUE(lines_left_out(run, lines).empty());
  run.interstitial.clear();
  EXPECT_EQ(lines_left_out(run, lines), std::vector<std::size_t>{1});
}

TEST(CountTextTableRuns, CountsTheRunsOfAPage) {
  using testing::row_at;
  EXPECT_EQ(count_text_table_runs({}), 0u);
  const std::vector<types::ProjectedLine> prose = {row_at(0, {{"A paragraph of running text", 50, 300}}),
                                                   row_at(14, {{"that goes on for a while", 50, 280}})};
  EXPECT_EQ(count_text_table_runs(prose), 0u);
  std::vector<types::ProjectedLine> table = {row_at(0, {{"Region", 50, 100}, {"2019", 200, 230}, {"2020", 300, 330}})};
  // Counting from 1 puts the five rows at 14 to 70, below the header at 0, with their left edges
  // on the header's.
  for (int k = 1; k <= 5; ++k) {
    const auto y = static_cast<float>(14 * k);
    table.push_back(row_at(y, {{"Area " + std::to_string(k), 50, 100}, {std::to_string(10 * k), 200, 215},
                               {std::to_string(11 * k), 300, 315}}));
  }
  EXPECT_EQ(count_text_table_runs(table), 1u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
