/*
 * Checks how runs from two readings of the same lines, ruled tables first and text tables second,
 * are reduced to one ordered list without overlaps. Where two runs overlap, a score based on
 * filled cells picks the winner; afterwards rows that only continue the row above are folded into
 * it. The tests build runs from plain texts, without line geometry, and recognise the winner by
 * its first_line. For this reason competing runs start on different lines.
 */
#include "quorrel/markdown_layout/tables/run_merge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::cell_texts;
using Texts = std::vector<std::string>;

// Without a box, since scoring and folding are tested on text alone; only the test of united boxes
// places its cells.
blocks::Cell cell(const std::string& text) { return blocks::Cell{text, std::nullopt}; }

std::vector<std::vector<blocks::Cell>> rows_of(const std::vector<Texts>& texts) {
  std::vector<std::vector<blocks::Cell>> rows;
  for (const auto& r : texts) {
    std::vector<blocks::Cell> row;
    for (const auto& t : r) row.push_back(cell(t));
    rows.push_back(std::move(row));
  }
  return rows;
}

TableRun table_run(std::size_t first, std::size_t end, const std::vector<Texts>& rows) {
  TableRun run;
  run.block = blocks::Table{rows_of(rows), std::nullopt};
  // Both are set to the same line, as for a run that has taken in no header.
  run.first_line = run.detected_start = first;
  run.end_line = end;
  return run;
}

// A table of `filled` non-empty cells in rows of two.
TableRun filled_run(std::size_t first, std::size_t end, std::size_t filled) {
  std::vector<Texts> rows;
  // An odd count leaves the last second cell empty: 3 gives {"v0", "w"} and {"v2", ""}. The first
  // cell is always filled, so no row looks like a continuation and folding cannot change these
  // tables.
  for (std::size_t i = 0; i < filled; i += 2) rows.push_back({"v" + std::to_string(i), i + 1 < filled ? "w" : ""});
  return table_run(first, end, rows);
}

std::vector<Texts> texts_of(const TableRun& run) {
  std::vector<Texts> out;
  for (const auto& row : std::get<blocks::Table>(run.block).rows) out.push_back(cell_texts(row));
  return out;
}

TEST(MergeTableRuns, TheRicherReadingWins) {
  struct Case {
    std::size_t text_filled;
    bool text_wins;
  };
  // A ruled table of 3 filled cells scores 2 x 3 + 4 = 10.
  for (const Case c : {Case{10, true}, Case{9, false}}) {
    SCOPED_TRACE(c.text_filled);
    const auto merged = merge_table_runs({filled_run(2, 6, 3)}, {filled_run(3, 8, c.text_filled)});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].first_line, c.text_wins ? 3u : 2u);
  }
}

// A ruled run without a table gets 4 points whatever it holds: four filled text cells tie and win,
// three lose.
TEST(MergeTableRuns, ABlockOfAnotherKindScoresFour) {
  TableRun grid;
  grid.block = blocks::GridFallback{{"a b"}};
  grid.first_line = 0;
  grid.end_line = 4;
  EXPECT_EQ(merge_table_runs({grid}, {filled_run(1, 3, 4)})[0].first_line, 1u);
  EXPECT_EQ(merge_table_runs({grid}, {filled_run(1, 3, 3)})[0].first_line, 0u);
  // A text run that holds no table never displaces a ruled one.
  TableRun text_grid = grid;
  text_grid.first_line = 1;
  EXPECT_EQ(merge_table_runs({filled_run(0, 4, 1)}, {text_grid})[0].first_line, 0u);
}

// The score is overruled here: 2 x 6 + 4 = 16 stands against 2, yet the text table with its two
// columns is kept.
TEST(MergeTableRuns, ARuledTableOfOneColumnLosesToAProperTextTable) {
  const TableRun ruled = table_run(0, 5, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}});  // scores 16
  const auto merged = merge_table_runs({ruled}, {filled_run(2, 4, 2)});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].first_line, 2u);
}

TEST(MergeTableRuns, KeepsNonOverlappingRunsInLineOrder) {
  const auto merged = merge_table_runs({filled_run(10, 12, 4)}, {filled_run(0, 3, 2), filled_run(2, 5, 2),
                                                                 filled_run(11, 14, 20), filled_run(6, 8, 2)});
  std::vector<std::size_t> firsts;
  for (const auto& r : merged) firsts.push_back(r.first_line);
  EXPECT_EQ(firsts, (std::vector<std::size_t>{0, 6, 11}));
  // Sorting does not depend on there being text runs: ruled runs given out of order come back
  // ordered too.
  EXPECT_EQ(merge_table_runs({filled_run(5, 6, 2), filled_run(1, 2, 2)}, {}).front().first_line, 1u);
}

// A row with an empty first cell is taken as the wrapped rest of the row above, and its text is
// appended to the same column after a space.
TEST(MergeTableRuns, FoldsWrappedRows) {
  const auto folded = merge_table_runs(
      {}, {table_run(0, 4, {{"Widget", "Red, large, and", "12"}, {"", "heavy", ""}, {"Gizmo", "Blue", "7"}})});
  EXPECT_EQ(texts_of(folded[0]),
            (std::vector<Texts>{{"Widget", "Red, large, and heavy", "12"}, {"Gizmo", "Blue", "7"}}));

  struct Case {
    std::string second;
    bool folds;
  };
  // The cell above ends in a full stop, so the wrapped text itself must show that it continues. A
  // lower-case start does; a capital or a number keeps the row separate.
  for (const Case& c : {Case{"Next step", false}, Case{"next step", true}, Case{"12.5", false}}) {
    SCOPED_TRACE(c.second);
    const auto merged =
        merge_table_runs({}, {table_run(0, 3, {{"A", "Done.", "x"}, {"", c.second, ""}, {"B", "y", "z"}})});
    EXPECT_EQ(texts_of(merged[0]).size(), c.folds ? 2u : 3u);
  }
}

// An empty list of text runs must not bypass the folding step. One of the two rows has a first
// cell, which is enough for folding.
TEST(MergeTableRuns, FoldsRuledTablesWithoutTextRunsToo) {
  const auto merged = merge_table_runs({table_run(0, 3, {{"Widget", "Red, large, and"}, {"", "heavy"}})}, {});
  EXPECT_EQ(texts_of(merged[0]), (std::vector<Texts>{{"Widget", "Red, large, and heavy"}}));
}

// Only one row in four has a first cell, so an empty one is normal in this table and no sign of
// wrapping, even though the texts start in lower case.
TEST(MergeTableRuns, FoldsNothingWhenFewRowsHaveAFirstCell) {
  const auto merged =
      merge_table_runs({}, {table_run(0, 4, {{"A", "one"}, {"", "two"}, {"", "three"}, {"", "four"}})});
  EXPECT_EQ(texts_of(merged[0]).size(), 4u);
}

// The table is changed in place. "top" covers x 20 to 30 and y 0 to 10, "end" x 20 to 35 and y 12
// to 22, which unite to a box 15 wide and 22 high.
TEST(FoldWrappedRows, UnitesTheBoxes) {
  blocks::Table table;
  table.rows = {{blocks::Cell::located("A", 0, 0, 10, 10), blocks::Cell::located("top", 20, 0, 10, 10)},
                {cell(""), blocks::Cell::located("end", 20, 12, 15, 10)}};
  fold_wrapped_rows(table);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0][1], blocks::Cell::located("top end", 20, 0, 15, 22));
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
