/*
 * Checks how positioned text lines grow into tables: which become rows, which are folded into the
 * row above, held for the row below or set aside, and what ends a run. Lines are split into cells
 * and passed straight to grow_table_from_header, which tests growth alone, or go through detect,
 * which scans a whole list. Runs are compared by cell text and by line range, where end_line is
 * one past the last line. Many distances sit just inside or outside a limit, so moving a
 * coordinate can change which rule a test exercises.
 */
#include "quorrel/markdown_layout/tables/text_detect.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::cell_texts;
using testing::row_at;
using Texts = std::vector<std::string>;
using Lines = std::vector<types::ProjectedLine>;

// A row of three cells over the columns 100-140, 200-230 and 300-330.
types::ProjectedLine row3(float y, const std::string& a, const std::string& b, const std::string& c) {
  return row_at(y, {{a, 100, 140}, {b, 200, 230}, {c, 300, 330}});
}

// std::get throws when the block holds a GridFallback, so a run of the wrong kind fails the test
// here.
const blocks::Table& table_of(const TableRun& run) { return std::get<blocks::Table>(run.block); }

std::vector<Texts> body_texts(const TableRun& run) {
  std::vector<Texts> out;
  for (const auto& row : table_of(run).rows) out.push_back(cell_texts(row));
  return out;
}

std::vector<TableRun> detect(const Lines& lines, bool key_value = false) { return detect_tables_impl(lines, key_value); }

TEST(TextTableGrowth, HeaderAndAlignedRowsMakeOneRun) {
  const Lines lines = {row3(100, "Item", "Qty", "Price"), row3(112, "Bolts", "4", "1.50"),
                       row3(124, "Nuts", "9", "0.20")};
  const auto runs = detect(lines);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first_line, 0u);
  EXPECT_EQ(runs[0].end_line, 3u);
  EXPECT_EQ(body_texts(runs[0]), (std::vector<Texts>{{"Item", "Qty", "Price"}, {"Bolts", "4", "1.50"},
                                                     {"Nuts", "9", "0.20"}}));
}

TEST(TextTableGrowth, NeedsARowDirectlyBelowTheHeader) {
  const Lines close = {row3(100, "Item", "Qty", "Price"), row3(112, "Bolts", "4", "1.50")};
  // The growth keeps only a reference to the header cells, so they must live until the call
  // returns, as this temporary does.
  const auto two = grow_table_from_header(close, 0, 0, split_cells(close[0]));
  ASSERT_TRUE(two);
  EXPECT_EQ(body_texts(*two).size(), 2u);
  // 40 points below lines of 10 points: past 2.5 line heights, growth stops at once.
  const Lines far = {row3(100, "Item", "Qty", "Price"), row3(150, "Bolts", "4", "1.50")};
  // Only the header row is held when growth stops, and fewer than two rows give no run.
  EXPECT_FALSE(grow_table_from_header(far, 0, 0, split_cells(far[0])));
  EXPECT_TRUE(detect(far).empty());
}

TEST(TextTableGrowth, LinesBesideTheTableAreSideTextAndTrimmedOffTheEnd) {
  // The table's right edge is 330 and the side margin 8, so a line starting beyond 338, as at 345,
  // is beside it. This is tested before the vertical gap, and the next row's gap is still measured
  // from the last row, not from the side line.
  const Lines lines = {row3(100, "Item", "Qty", "Price"), row_at(112, {{"note", 345, 380}}),
                       row3(124, "Bolts", "4", "1.50"), row3(136, "Nuts", "9", "0.20"),
                       row_at(148, {{"aside", 345, 380}})};
  const auto run = grow_table_from_header(lines, 0, 0, split_cells(lines[0]));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->end_line, 4u);  // the trailing side line is cut off
  EXPECT_EQ(body_texts(*run).size(), 3u);
  EXPECT_EQ(cell_texts(run->interstitial), (Texts{"note"}));
}

// Single spacing throughout: 10-point lines at a 12-point pitch, so a row lacking a cell lies as
// close below the row above as text wrapped from it.
TEST(TextTableGrowth, AtSingleSpacingRowsWithEmptyCellsStayRows) {
  const Lines lines = {row3(100, "Item", "Qty", "Price"),
                       row3(112, "Bolts", "4", "1.50"),
                       row_at(124, {{"each", 300, 330}}),  // alone, under a filled cell: wrapped from above
                       row_at(136, {{"Nuts", 100, 130}, {"0.20", 300, 330}}),  // two columns: a row
                       row_at(148, {{"Washers", 100, 140}}),                   // a first-column label: a row
                       row_at(160, {{"12", 200, 230}}),  // alone, under an empty cell: a row
                       row3(172, "Gadgets", "7", "2.00")};
  const auto runs = detect(lines);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end_line, lines.size());
  // 'each' lies 12 points below the row above, within the wrap limit of 1.5 line heights (15
  // points), and is joined with a space. 'Washers' is not held as a label because the line after
  // it lacks the full three cells.
  EXPECT_EQ(body_texts(runs[0]), (std::vector<Texts>{{"Item", "Qty", "Price"},
                                                     {"Bolts", "4", "1.50 each"},
                                                     {"Nuts", "", "0.20"},
                                                     {"Washers", "", ""},
                                                     {"", "12", ""},
                                                     {"Gadgets", "7", "2.00"}}));
}

TEST(TextTableGrowth, ALabelCutOverTwoLinesIsHeldForTheNextRow) {
  const Lines lines = {row3(100, "Item", "Qty", "Price"),   row3(112, "Cost", "1", "2"),
                       row_at(124, {{"Total", 100, 130}}),  // 'revenue' is not shorter: a row of its own
                       row3(136, "revenue", "3", "4"),      row_at(148, {{"Operating", 100, 140}}),
                       row3(160, "expenses", "5", "6")};
  const auto runs = detect(lines);
  ASSERT_EQ(runs.size(), 1u);
  // 'Operating' has 9 letters and 'expenses' 8, so the first is held and put before the second
  // with a space. 'Total' has 5 against 7 for 'revenue', so it stays a row with empty values.
  EXPECT_EQ(body_texts(runs[0]), (std::vector<Texts>{{"Item", "Qty", "Price"},
                                                     {"Cost", "1", "2"},
                                                     {"Total", "", ""},
                                                     {"revenue", "3", "4"},
                                                     {"Operating expenses", "5", "6"}}));
}

TEST(TextTableGrowth, AfterAWrappedLineTheGapIsMeasuredFromTheLastRow) {
  // The last row's bottom is at 122; 26 below it lies past 2.5 line heights, though only 14 below
  // the wrapped line.
  const Lines lines = {row3(100, "Item", "Qty", "Price"), row3(112, "Bolts", "4", "1.50"),
                       row_at(124, {{"each", 300, 330}}), row3(148, "Nuts", "9", "0.20")};
  const auto run = grow_table_from_header(lines, 0, 0, split_cells(lines[0]));
  ASSERT_TRUE(run);
  // The wrapped line counts in the range, so the run ends at 3 although it has only two rows.
  EXPECT_EQ(run->end_line, 3u);
}

TEST(TextTableGrowth, AShortRowNeedsDistinctColumns) {
  struct Case {
    std::vector<testing::Span> spans;
    std::size_t end;
  };
  const Case cases[] = {
      {{{"a", 100, 110}, {"b", 300, 330}}, 3},  // columns 0 and 2: a row with an empty middle
      {{{"a", 100, 110}, {"b", 125, 140}}, 2},  // both in column 0: the table ends above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    // The last line lies 16 points below the row above, just past the wrap limit of 15. At 15 or
    // less, the two cells sharing column 0 would be appended to 'Bolts' instead of ending the
    // table.
    const Lines lines = {row3(100, "Item", "Qty", "Price"), row3(112, "Bolts", "4", "1.50"), row_at(128, c.spans)};
    const auto run = grow_table_from_header(lines, 0, 0, split_cells(lines[0]));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->end_line, c.end);
  }
}

TEST(TextTableGrowth, ShiftedColumnsEndTheTable) {
  // The third line keeps the spacing and the cell count, so only its columns, moved right by 50,
  // can end the table. One cell off its column is tolerated; two or more stop the growth.
  const Lines lines = {row3(100, "Item", "Qty", "Price"), row3(112, "Bolts", "4", "1.50"),
                       row_at(124, {{"Nuts", 150, 180}, {"9", 250, 280}, {"0.20", 350, 380}})};
  const auto run = grow_table_from_header(lines, 0, 0, split_cells(lines[0]));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->end_line, 2u);
}

TEST(TextTableGrowth, IrregularRowSpacingGivesAGridFallback) {
  struct Case {
    float last_y;
    bool grid;
  };
  for (const Case c : {Case{140, false}, Case{150, true}}) {  // pitches 10/10/20 and 10/10/30
    SCOPED_TRACE(c.last_y);
    const Lines lines = {row3(100, "Item", "Qty", "Price"), row3(110, "Bolts", "4", "1.50"),
                         row3(120, "Nuts", "9", "0.20"), row3(c.last_y, "Pins", "2", "0.05")};
    // At 150 the last row starts 20 points below the bottom of the one above, within 2.5 line
    // heights (25), so it is still taken. Only the variation of the row pitches, limited to 0.5,
    // then decides between table and grid.
    const auto run = grow_table_from_header(lines, 0, 0, split_cells(lines[0]));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->end_line, 4u);
    if (c.grid) {
      const auto* grid = std::get_if<blocks::GridFallback>(&run->block);
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->lines.front(), "Item Qty Price");
      EXPECT_EQ(grid->lines.size(), 4u);
    } else {
      EXPECT_TRUE(std::holds_alternative<blocks::Table>(run->block));
    }
  }
}

TEST(TextTableScan, TwoCellLinesMakeLabelTablesOnlyWhenAsked) {
  const Lines lines = {row_at(100, {{"Weight", 100, 140}, {"12 kg", 200, 240}}),
                       row_at(112, {{"Colour", 100, 140}, {"Red", 200, 230}}),
                       row_at(124, {{"Finish", 100, 140}, {"Matte", 200, 240}}),
                       row_at(136, {{"Height", 100, 140}, {"40 cm", 200, 240}})};
  // Growth needs three header cells; the scan tries a label table on two-cell lines only with the
  // key-value flag.
  EXPECT_TRUE(detect(lines, false).empty());
  const auto runs = detect(lines, true);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(body_texts(runs[0]).front(), (Texts{"Weight", "12 kg"}));
}

// Columns of running text (OCR'd prose cut at its gutters) line up like a table, but no column
// holds short entries; a column of short labels beside the same sentences is a table.
TEST(TextTableScan, ColumnsOfSentencesAreNoTable) {
  const char* const words[] = {"the pump was opened for its check", "and the seals were found worn out",
                               "on the inner side where water runs", "so the crew replaced them at once",
                               "before the season started in May", "and noted the work in the log book"};
  const char* const labels[] = {"Pump", "Seals", "Inner side", "Crew", "Season", "Log"};
  Lines prose;
  Lines labelled;
  for (std::size_t k = 0; k < 6; ++k) {
    const float y = 100 + 12.0f * static_cast<float>(k);
    const char* a = words[k];
    // Offsets of 2 and 4 put three different sentences on each line, and over six lines every
    // column holds all six.
    const char* b = words[(k + 2) % 6];
    const char* c = words[(k + 4) % 6];
    prose.push_back(row_at(y, {{a, 50, 200}, {b, 230, 380}, {c, 410, 560}}));
    labelled.push_back(row_at(y, {{labels[k], 50, 100}, {b, 230, 380}, {c, 410, 560}}));
  }
  // A run is dropped when, in every filled column, more than half the filled cells have five words
  // or more: here 6 of 6. The label column below has 0 of 6, which is enough to pass that filter.
  EXPECT_TRUE(detect(prose, true).empty());
  EXPECT_FALSE(detect(labelled, true).empty());
}

TEST(TextTableScan, EmptyLinesGiveNothing) { EXPECT_TRUE(detect({}).empty()); }

}  // namespace
}  // namespace quorrel::markdown_layout::tables
