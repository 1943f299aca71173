/*
 * Pins down how finalize_table_run turns a stretch of detected body rows into a table, and which
 * lines above it become its header. The finalisation tests build a short page with the body last,
 * wrap the body lines in rows_of, and compare the run's line bounds, header, interstitial cells
 * and boxes with values worked out by hand. The search for a header goes upward from the start of
 * the run and stops at the floor, so the y distances and x extents of the lines decide each case.
 * recover_merged_cell and run_body_tracks are also called directly.
 */
#include "quorrel/markdown_layout/tables/run_finalize.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::item;
using testing::row_at;
using testing::Span;
using Texts = std::vector<std::string>;


// Covers the half-open range [from, to). Each RunRow keeps its index into the whole line list, not
// its place in the run, so rows taken from the middle of a page still point at their own lines.
std::vector<RunRow> rows_of(const std::vector<types::ProjectedLine>& lines, std::size_t from, std::size_t to) {
  std::vector<RunRow> rows;
  for (std::size_t i = from; i < to; ++i) rows.push_back(RunRow{i, lines[i], split_cells(lines[i])});
  return rows;
}

Texts texts(const std::vector<blocks::Cell>& cells) { return testing::cell_texts(cells); }

// std::get throws when the block holds another alternative, so a run that is no table fails the
// calling test here.
const blocks::Table& table_of(const TableRun& run) { return std::get<blocks::Table>(run.block); }

// Four columns; body rows at y 100 and 112.
const std::vector<ColumnTrack> kFour = {{0, 40}, {100, 140}, {200, 240}, {300, 340}};

// The body always ends up as the last two lines, which finalize_above_body relies on. Its cells
// are 30 wide inside tracks 40 wide, so they lie on their tracks without filling them.
std::vector<types::ProjectedLine> with_four_column_body(std::vector<types::ProjectedLine> above,
                                                        const std::string& first_cell = "12") {
  above.push_back(row_at(100, {{first_cell, 0, 30}, {"b", 100, 130}, {"c", 200, 230}, {"d", 300, 330}}));
  above.push_back(row_at(112, {{"13", 0, 30}, {"f", 100, 130}, {"g", 200, 230}, {"h", 300, 330}}));
  return above;
}

std::optional<TableRun> finalize_above_body(const std::vector<types::ProjectedLine>& lines, std::size_t floor = 0,
                                            bool first_row_is_header = false) {
  const std::size_t start = lines.size() - 2;
  const auto rows = rows_of(lines, start, lines.size());
  return finalize_table_run(lines, start, floor, rows, kFour, 4, lines.size(), first_row_is_header);
}

// One row is refused whether or not it is flagged as a header. Two rows are enough in both
// readings: two body rows, or a header with a single body row.
TEST(FinalizeTableRun, TooSmallRunsAreNoTables) {
  const auto lines = with_four_column_body({});
  const auto one = rows_of(lines, 0, 1);
  EXPECT_FALSE(finalize_table_run(lines, 0, 0, one, kFour, 4, 1, false).has_value());
  EXPECT_FALSE(finalize_table_run(lines, 0, 0, one, kFour, 4, 1, true).has_value());

  const auto both = rows_of(lines, 0, 2);
  const auto plain = finalize_table_run(lines, 0, 0, both, kFour, 4, 2, false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(table_of(*plain).header.has_value());
  EXPECT_EQ(table_of(*plain).rows.size(), 2u);
  // The union of the body cells: x from 0 to 330, y from 100 to 112 + 10 = 122, hence a height of
  // 22.
  EXPECT_EQ(plain->bbox, (types::Rect{0, 100, 330, 22}));
  EXPECT_EQ(table_of(*plain).rows[0][1].bbox, (types::Rect{100, 100, 30, 10}));

  // The flag moves the first row into the header rather than copying it, so only the line at y 112
  // is left in the body.
  const auto headed = finalize_table_run(lines, 0, 0, both, kFour, 4, 2, true);
  ASSERT_TRUE(headed.has_value());
  EXPECT_EQ(texts(*table_of(*headed).header), (Texts{"12", "b", "c", "d"}));
  EXPECT_EQ(table_of(*headed).rows.size(), 1u);
}

// Lines above a four-column body of two rows at y 100 and 112; every line is 10 points high.
TEST(FinalizeTableRun, HeaderAbsorption) {
  // first_line indexes the lines with the body appended: with two lines above, 0 means both were
  // taken in, 1 only the lower one, 2 neither. A header of nullopt still expects a run, only one
  // without a header.
  struct Case {
    const char* name;
    std::vector<types::ProjectedLine> above;
    std::size_t floor;
    std::size_t first_line;
    std::optional<Texts> header;
    Texts interstitial;
  };
  const types::ProjectedLine item_price = row_at(76, {{"Item", 0, 30}, {"Price", 100, 130}});
  // The extent 150 to 190 falls between the second track (100 to 140) and the third (200 to 240),
  // so this cell sits on no column.
  const types::ProjectedLine unit = row_at(88, {{"(in USD)", 150, 190}});
  // Gaps run from the bottom of a candidate to the top of the line below. At y 65 the line ends at
  // 75, 25 points above the body, exactly 2.5 x 10, and is taken; at y 64.5 the gap is 25.5 and it
  // is not. At y 100 the gap is -10, which is still accepted. Stepping over a line is provisional:
  // if no header is accepted above it, first_line goes back to the body and interstitial stays
  // empty.
  const Case cases[] = {
      {"header line", {row_at(88, {{"A", 0, 30}, {"B", 100, 130}, {"C", 200, 230}, {"D", 300, 330}})}, 0, 0,
       Texts{"A", "B", "C", "D"}, {}},
      {"unit line stepped over", {item_price, unit}, 0, 0, Texts{"Item", "Price", "", ""}, {"(in USD)"}},
      {"header naming one of four columns after a skip",
       {row_at(76, {{"Item", 0, 20}, {"No", 35, 45}}), unit}, 0, 2, std::nullopt, {}},
      {"a second single-cell line", {row_at(76, {{"Notes", 0, 30}}), unit}, 0, 2, std::nullopt, {}},
      {"single-cell line above a taken header",
       {row_at(64, {{"Notes", 0, 30}}), row_at(76, {{"Item", 0, 30}, {"Price", 100, 130}}), unit}, 0, 1,
       Texts{"Item", "Price", "", ""}, {"(in USD)"}},
      {"single-cell line above a header line", {row_at(76, {{"Notes", 0, 30}}), row_at(88, {{"Item", 0, 30}, {"Price", 100, 130}})},
       0, 1, Texts{"Item", "Price", "", ""}, {}},
      {"gap of exactly 2.5 line heights", {row_at(65, {{"A", 0, 30}, {"B", 100, 130}})}, 0, 0,
       Texts{"A", "B", "", ""}, {}},
      {"gap beyond 2.5 line heights", {row_at(64.5f, {{"A", 0, 30}, {"B", 100, 130}})}, 0, 1, std::nullopt, {}},
      {"overlap of exactly one line height", {row_at(100, {{"A", 0, 30}, {"B", 100, 130}})}, 0, 0,
       Texts{"A", "B", "", ""}, {}},
      {"more cells than columns",
       {row_at(88, {{"A", 0, 30}, {"B", 100, 130}, {"C", 200, 230}, {"D", 300, 330}, {"E", 400, 430}})}, 0, 1,
       std::nullopt, {}},
      {"a cell off every track", {row_at(88, {{"A", 0, 30}, {"Z", 500, 530}})}, 0, 1, std::nullopt, {}},
      {"run-together header cut at the left edges", {row_at(88, {{"Quantities Unitprice Totalcost Tax", 0, 340}})}, 0,
       0, Texts{"Quantities", "Unitprice", "Totalcost", "Tax"}, {}},
      {"floor at the run", {row_at(88, {{"A", 0, 30}, {"B", 100, 130}})}, 1, 1, std::nullopt, {}},
      {"unit line at the floor is not stepped over", {unit}, 0, 1, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = with_four_column_body(c.above);
    const auto run = finalize_above_body(lines, c.floor);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->first_line, c.first_line);
    // detected_start keeps the place where the body was found, even when first_line has moved up
    // over a header.
    EXPECT_EQ(run->detected_start, lines.size() - 2);
    EXPECT_EQ(run->end_line, lines.size());
    const auto& header = table_of(*run).header;
    EXPECT_EQ(header.has_value(), c.header.has_value());
    // The expectation above does not end the test on a mismatch, so both optionals are checked
    // before either is dereferenced.
    if (header && c.header) {
      EXPECT_EQ(texts(*header), *c.header);
    }
    EXPECT_EQ(texts(run->interstitial), c.interstitial);
    EXPECT_EQ(table_of(*run).rows.size(), 2u);  // an absorbed header leaves every row in the body
    // The box grows with the absorbed lines: its top is that of the first line taken, or the
    // body's 100 when none was.
    EXPECT_EQ(run->bbox->y, lines[c.first_line].y);
  }
}

// A label on the upper header line is repeated over every column of its group when it is centred
// on the group and short enough. The last two tracks together run from 200 to 290, with their
// middle at 245. A label starting at 215 is 60 wide and centred on 245, so it spans both; one
// starting at 225 is centred on 255 and names only the third column.
TEST(FinalizeTableRun, StackedHeaderSpansItsGroupLabel) {
  const std::vector<ColumnTrack> tracks = {{50, 100}, {200, 240}, {250, 290}};
  struct Case {
    const char* label;
    float x0;
    Texts header;
  };
  const Case cases[] = {
      {"Revenue", 215, {"Region", "Revenue 2023", "Revenue 2024"}},
      // A group name of a few words heads its group as a one-word one does.
      {"Net revenue (EUR)", 215, {"Region", "Net revenue (EUR) 2023", "Net revenue (EUR) 2024"}},
      {"Revenue", 225, {"Region", "2023", "Revenue 2024"}},  // off the group's middle: one column
      {"Net revenue in EUR m", 215, {"Region", "Net revenue in EUR m 2023", "2024"}},  // five words: one column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<types::ProjectedLine> lines = {
        row_at(76, {{"Region", 50, 100}, {c.label, c.x0, c.x0 + 60}}),
        row_at(88, {{"2023", 205, 235}, {"2024", 255, 285}}),
        row_at(100, {{"North", 50, 100}, {"1", 205, 235}, {"2", 255, 285}}),
        row_at(112, {{"South", 50, 100}, {"3", 205, 235}, {"4", 255, 285}}),
    };
    // Both header lines lie above the run. The upper one has to be absorbed too, because it alone
    // names the first column.
    const auto rows = rows_of(lines, 2, 4);
    const auto run = finalize_table_run(lines, 2, 0, rows, tracks, 3, 4, false);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->first_line, 0u);
    EXPECT_EQ(texts(*table_of(*run).header), c.header);
    if (c.header[1] == "Revenue 2023") {
      // The label (215 to 275, y 76) united with "2023" (205 to 235, y 88): x from 205 to 275 and
      // y from 76 to 98.
      EXPECT_EQ((*table_of(*run).header)[1].bbox, (types::Rect{205, 76, 70, 22}));
    }
  }
}

// A skipped label may belong to the first body row instead of the space between header and body.
// Its left edge decides: up to 8 points to either side of the first column's edge at 0 it is
// joined in front of the cell's text, and at 8.5 it stays interstitial. It is never reported in
// both places.
TEST(FinalizeTableRun, SteppedOverLabelNearTheFirstColumnPrefixesTheFirstBodyCell) {
  struct Case {
    float label_x;
    std::string first_cell;
    Texts interstitial;
  };
  const Case cases[] = {{8.0f, "Total 12", {}}, {8.5f, "12", {"Total"}}, {-8.0f, "Total 12", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label_x);
    const auto lines = with_four_column_body(
        {row_at(76, {{"Item", 0, 30}, {"Price", 100, 130}}), row_at(88, {{"Total", c.label_x, c.label_x + 25}})});
    const auto run = finalize_above_body(lines);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(table_of(*run).rows[0][0].text, c.first_cell);
    EXPECT_EQ(texts(run->interstitial), c.interstitial);
    if (c.interstitial.empty()) {
      // The label (y 88 to 98) and the cell (0 to 30, y 100 to 110) are united. At 8 the box runs
      // from 0 to 33, at -8 from -8 to 30, and both are 22 high.
      const float left = std::fmin(c.label_x, 0.0f);
      const float right = std::fmax(c.label_x + 25, 30.0f);
      EXPECT_EQ(table_of(*run).rows[0][0].bbox, (types::Rect{left, 88, right - left, 22}));
    }
  }
}

// One cell that covers several column edges is cut into a cell per edge. Each piece starts on its
// edge and ends one point before the next, as in 0 to 99 and 100 to 199, while the last keeps the
// original right end of 340. The flag in the fourth field is passed on to every piece.
TEST(RecoverMergedCell, CutsAtTheLeftEdgesItCovers) {
  const std::vector<float> edges = {0, 100, 200, 300};
  const TableCell merged{"Quantities Unitprice Totalcost Tax", 0, 340, true};
  const auto four = recover_merged_cell({merged}, edges, 4);
  ASSERT_TRUE(four.has_value());
  const std::vector<TableCell> expected = {
      {"Quantities", 0, 99, true}, {"Unitprice", 100, 199, true}, {"Totalcost", 200, 299, true}, {"Tax", 300, 340, true}};
  EXPECT_EQ(*four, expected);

  EXPECT_FALSE(recover_merged_cell({merged}, edges, 1).has_value());  // already enough cells
  // The cell covers four edges and would give four cells where two are wanted, so the whole cut is
  // refused rather than trimmed.
  EXPECT_FALSE(recover_merged_cell({merged}, edges, 2).has_value());  // the cut overshoots
  EXPECT_FALSE(recover_merged_cell({}, edges, 2).has_value());
  EXPECT_FALSE(recover_merged_cell({TableCell{"a b", 0, 40, false}}, edges, 2).has_value());  // one edge
  EXPECT_FALSE(recover_merged_cell({TableCell{"Quantities", 0, 140, false}}, edges, 2).has_value());  // no white space

  // A cell already cut keeps its place among the others.
  const auto three = recover_merged_cell({TableCell{"x", -50, -40, false}, TableCell{"Totalcost Tax", 200, 340, false}},
                                         edges, 3);
  // The second cell covers the edges at 200 and 300, which makes two cells into the three wanted;
  // "x" lies left of every edge and stays first.
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ((*three)[1].text, "Totalcost");
  EXPECT_EQ((*three)[2].text, "Tax");
}

// Only lines with as many cells as the table has columns count. For two columns these are the
// lines at y 100 and 112: the first track unites 2 to 30 with 0 to 20 into 0 to 30, the second 100
// to 130 with 95 to 140. The spanning header and the three-cell line are ignored.
TEST(RunBodyTracks, WidestExtentsOfTheLinesWithTheColumnCount) {
  std::vector<types::ProjectedLine> lines = {
      row_at(88, {{"Header spanning", 0, 150}}),
      row_at(100, {{"a", 2, 30}, {"b", 100, 130}}),
      row_at(112, {{"c", 0, 20}, {"d", 95, 140}}),
      row_at(124, {{"e", 0, 20}, {"f", 95, 140}, {"g", 300, 310}}),
  };
  TableRun run;
  run.first_line = 0;
  run.end_line = 9;  // clamped to the lines
  run.block = blocks::Table{{{blocks::Cell{}, blocks::Cell{}}}, std::nullopt};
  EXPECT_EQ(run_body_tracks(run, lines), (std::vector<ColumnTrack>{{0, 30}, {95, 140}}));

  // With no rows, the header's three cells give the column count, and only the line at y 124
  // matches it.
  run.block = blocks::Table{{}, std::vector<blocks::Cell>(3)};
  EXPECT_EQ(run_body_tracks(run, lines), (std::vector<ColumnTrack>{{0, 20}, {95, 140}, {300, 310}}));
  // Neither rows nor header means no column count, hence no tracks.
  run.block = blocks::Table{};
  EXPECT_FALSE(run_body_tracks(run, lines).has_value());
  run.block = blocks::GridFallback{{"a"}};
  EXPECT_FALSE(run_body_tracks(run, lines).has_value());
  // One column matches just the spanning line, so its full extent becomes the track.
  run.block = blocks::Table{{{blocks::Cell{}}}, std::nullopt};
  EXPECT_EQ(run_body_tracks(run, lines), (std::vector<ColumnTrack>{{0, 150}}));
  // A run that starts at the end of the list covers no lines once end_line is clamped from 9 to 4.
  run.first_line = 4;
  run.block = blocks::Table{{{blocks::Cell{}, blocks::Cell{}}}, std::nullopt};
  EXPECT_FALSE(run_body_tracks(run, lines).has_value());
}

// Fixes the wording and order of the trace: candidates are reported from the body upward, and the
// detection line comes last, once the header is settled.
TEST(FinalizeTableRun, Traces) {
  testing::expect_table_trace(
      [] {
        const auto lines = with_four_column_body(
            {row_at(76, {{"Item", 0, 30}, {"Price", 100, 130}}), row_at(88, {{"(in USD)", 150, 190}})});
        (void)finalize_above_body(lines);
        // "Item" (0 to 20) and "No" (35 to 45) both fall on the first track (0 to 40), so two
        // cells name one column of four and the header is rejected.
        const auto sparse = with_four_column_body(
            {row_at(76, {{"Item", 0, 20}, {"No", 35, 45}}), row_at(88, {{"(in USD)", 150, 190}})});
        (void)finalize_above_body(sparse);
      },
      {
          "[tbl-absorb cand @1 \"(in USD)\"] cells=[\"(in USD)\"] extents=[(150, 190)]",
          "[tbl-absorb skip @1] single-cell interstitial, continuing up",
          "[tbl-absorb cand @0 \"Item Price\"] cells=[\"Item\", \"Price\"] extents=[(0, 30), (100, 130)]",
          "[tbl-detect @2..4] cols=4 header=Some([Cell { text: \"Item\", bbox: Some(Rect { x: 0.0, y: 76.0, width: "
          "30.0, height: 10.0 }) }, Cell { text: \"Price\", bbox: Some(Rect { x: 100.0, y: 76.0, width: 30.0, "
          "height: 10.0 }) }, Cell { text: \"\", bbox: None }, Cell { text: \"\", bbox: None }]) rows=2",
          "[tbl-absorb reject] post-skip header names 1/4 columns",
          "[tbl-detect @2..4] cols=4 header=None rows=2",
      });
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
