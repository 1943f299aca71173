// The ruled-table builder over hand-made rules and lines: boundaries, every gate, the headers and
// the emptiness test.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "quorrel/markdown_layout/tables/ruled_builder.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::cell_texts;
using testing::row_at;
using testing::Span;

// Rules of one band: horizontal rules at `ys` over [x0, x1] and vertical rules at `xs` over
// [y0, y1], every rule named.
struct Band {
  std::vector<HSegment> h;
  std::vector<VSegment> v;
  std::vector<std::size_t> h_indices;
  std::vector<std::size_t> v_indices;

  void add_h(float x0, float x1, float y) {
    h_indices.push_back(h.size());
    h.push_back({x0, x1, y});
  }
  void add_v(float y0, float y1, float x) {
    v_indices.push_back(v.size());
    v.push_back({y0, y1, x});
  }
};

Band grid(const std::vector<float>& xs, const std::vector<float>& ys) {
  Band band;
  for (const float y : ys) band.add_h(xs.front(), xs.back(), y);
  for (const float x : xs) band.add_v(ys.front(), ys.back(), x);
  return band;
}

std::optional<RuledTable> build(const Band& band, const std::vector<types::ProjectedLine>& lines,
                                bool page_scope = false, float page_width = 0, float page_height = 0) {
  return build_ruled_table_from(band.h, band.v, band.h_indices, band.v_indices, lines, page_scope, page_width,
                                page_height);
}

const blocks::Table& table_of(const RuledTable& built) { return std::get<blocks::Table>(built.run.block); }

// The number of body rows, 0 without a table.
std::size_t body_rows(const std::optional<RuledTable>& built) { return built ? table_of(*built).rows.size() : 0; }

// One line per row of a grid: texts[r][c] centred in column c of boundaries `xs`, row r starting at
// ys[r] + 5 (10 points high).
std::vector<types::ProjectedLine> rows_of(const std::vector<float>& xs, const std::vector<float>& ys,
                                          const std::vector<std::vector<std::string>>& texts, bool bold_first = false) {
  std::vector<types::ProjectedLine> lines;
  for (std::size_t r = 0; r < texts.size(); ++r) {
    std::vector<Span> spans;
    for (std::size_t c = 0; c < texts[r].size(); ++c) {
      if (!texts[r][c].empty()) spans.push_back({texts[r][c], xs[c] + 5, xs[c] + 25});
    }
    types::ProjectedLine line = row_at(ys[r] + 5, spans);
    line.bold = bold_first && r == 0;
    lines.push_back(line);
  }
  return lines;
}

TEST(RuledBuilder, NearVerticalRulesMergeIntoTheirMean) {
  Band band = grid({100, 200, 300}, {10, 30, 50});
  band.add_v(10, 50, 104);
  const auto built = build(band, rows_of({102, 200, 300}, {10, 30}, {{"a", "b"}, {"c", "d"}}));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->run.bbox->x, 102.0f);
  EXPECT_EQ(built->run.bbox->width, 198.0f);
  EXPECT_EQ(table_of(*built).rows.size(), 2u);
  EXPECT_EQ(cell_texts(table_of(*built).rows[0]), (std::vector<std::string>{"a", "b"}));
}

TEST(RuledBuilder, OuterColumnsAndRowsReachTheRuleEndsWhenTextLiesThere) {
  // Horizontal rules run 100 points left of the first vertical rule, with text there.
  Band wider;
  for (const float y : {0.0f, 20.0f, 40.0f}) wider.add_h(0, 300, y);
  for (const float x : {100.0f, 200.0f, 300.0f}) wider.add_v(0, 40, x);
  const auto columns = build(wider, rows_of({0, 100, 200}, {0, 20}, {{"a", "b", "c"}, {"d", "e", "f"}}));
  ASSERT_TRUE(columns);
  EXPECT_EQ(cell_texts(table_of(*columns).rows[0]), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(columns->run.bbox->x, 0.0f);

  // Vertical rules reach 30 points above the top rule, with text there.
  Band taller;
  for (const float y : {30.0f, 50.0f, 70.0f}) taller.add_h(0, 200, y);
  for (const float x : {0.0f, 100.0f, 200.0f}) taller.add_v(0, 70, x);
  const auto rows = build(taller, rows_of({0, 100, 200}, {0, 30, 50}, {{"a", "b"}, {"c", "d"}, {"e", "f"}}));
  ASSERT_TRUE(rows);
  EXPECT_EQ(table_of(*rows).rows.size(), 3u);
  EXPECT_EQ(rows->run.bbox->y, 0.0f);
}

TEST(RuledBuilder, AnEmptyNarrowGutterCollapsesToItsMidpoint) {
  const std::vector<float> xs{100, 200, 210, 300, 400};
  const auto built = build(grid(xs, {0, 20, 40}), rows_of(xs, {0, 20}, {{"a", "", "b", "c"}, {"d", "", "e", "f"}}));
  ASSERT_TRUE(built);
  const auto& row = table_of(*built).rows[0];
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(cell_texts(row), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(row[1].bbox->x, 205.0f);
  EXPECT_EQ(row[1].bbox->width, 95.0f);
}

// The traces of the rejections, each test traced from its start (the switch is read once).
TEST(RuledBuilder, TracesGridTooSmall) {
  testing::expect_trace(
      flags::DEBUG_RULED, [] { (void)build(grid({0, 100, 200}, {0, 20}), rows_of({0, 100, 200}, {0}, {{"a", "b"}})); },
      {"[ruled] component: ys=[0.0, 20.0] xs=[0.0, 100.0, 200.0] (1 lines in scope)",
       "[ruled]   REJECT grid-too-small ys=2 xs=3"});
}

TEST(RuledBuilder, GatesOnTheGrid) {
  const std::vector<std::vector<std::string>> texts{{"a", "b"}, {"c", "d"}};
  const std::vector<float> wide{20, 500, 980};
  const std::vector<float> tall{5, 500, 995};
  testing::expect_trace(
      flags::DEBUG_RULED, [&] { (void)build(grid(wide, tall), rows_of(wide, tall, texts), false, 1000, 1000); },
      {"[ruled]   REJECT page-coverage 0.95"});
  // Two horizontal rules make one row.
  EXPECT_FALSE(build(grid({0, 100, 200}, {0, 20}), rows_of({0, 100, 200}, {0}, {{"a", "b"}})));

  // A frame of 96 % by 99 % of the page covers 0.9504 of it; 90 % by 100 % does not count, nor
  // does any frame on a page of unknown size.
  EXPECT_FALSE(build(grid(wide, tall), rows_of(wide, tall, texts), false, 1000, 1000));
  EXPECT_TRUE(build(grid(wide, tall), rows_of(wide, tall, texts), false, 0, 1000));
  const std::vector<float> nine{50, 500, 950};
  const std::vector<float> full{0, 500, 1000};
  EXPECT_TRUE(build(grid(nine, full), rows_of(nine, full, texts), false, 1000, 1000));
}

TEST(RuledBuilder, WithPageScopeShortRulesAreNoRowBoundaries) {
  const std::vector<float> xs{0, 100, 200, 300};
  Band band = grid(xs, {0, 20, 40});
  band.add_h(0, 100, 30);  // under the first column only
  // The lower band's second line wraps its first cell: without the short rule it is part of the
  // row above (a line of its own in every column would be a row of its own).
  const std::vector<types::ProjectedLine> lines =
      rows_of(xs, {0, 20, 28}, {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "", ""}});
  EXPECT_EQ(body_rows(build(band, lines, true)), 2u);
  EXPECT_EQ(body_rows(build(band, lines, false)), 3u);

  // With only two wide rules left, every rule counts again.
  Band sparse = grid(xs, {0, 40});
  sparse.add_h(0, 100, 20);
  EXPECT_EQ(body_rows(build(sparse, lines, true)), 2u);
}

TEST(RuledBuilder, LinesOverhangingTheGridBySevenPointsAreSkipped) {
  const std::vector<float> xs{100, 200, 300};
  const std::vector<float> ys{0, 20, 40, 60, 80};
  for (const auto& [left, consumed] : {std::pair{93.0f, false}, std::pair{94.0f, true}}) {
    std::vector<types::ProjectedLine> lines = rows_of(xs, ys, {{"", ""}, {"a", "b"}, {"c", "d"}, {"e", "f"}});
    lines[0] = row_at(5, {{"Heading", left, 180}});
    const auto built = build(grid(xs, ys), lines);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->consumed.front() == 0, consumed) << left;
  }
}

TEST(RuledBuilder, StraddlingItemsRejectFromSixItemsOnAtMoreThanFortyFivePercent) {
  const std::vector<float> xs{0, 100, 200};
  const std::vector<float> ys{0, 20, 40};
  // Three of six items cross the boundary at 100: 0.50.
  std::vector<types::ProjectedLine> half{row_at(5, {{"aa", 10, 40}, {"bb cc", 80, 130}, {"dd", 150, 190}}),
                                         row_at(25, {{"ee ff", 60, 140}, {"gg hh", 80, 130}, {"ii", 150, 190}})};
  testing::expect_trace(flags::DEBUG_RULED, [&] { (void)build(grid(xs, ys), half); },
                        {"[ruled]   straddle 3/6 = 0.50", "[ruled]   REJECT straddle-frac 0.50"});
  EXPECT_FALSE(build(grid(xs, ys), half));
  // Four of five straddle, but five items are too few to judge.
  std::vector<types::ProjectedLine> few{row_at(5, {{"aa bb", 60, 140}, {"cc dd", 70, 130}}),
                                        row_at(25, {{"ee ff", 60, 140}, {"gg hh", 80, 130}, {"ii", 150, 190}})};
  const auto built = build(grid(xs, ys), few);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->straddle_frac, 0.8f);
}

TEST(RuledBuilder, ThinEmptyRowsAndColumnsAreDropped) {
  const std::vector<float> xs{0, 100, 200};
  // An empty row of 4 points among rows of 20 goes (4 < 0.8 x 20); one of 17 stays in the grid,
  // where it counts as empty cells, but a row without text is never a body row.
  for (const auto& [thin, rows] : {std::pair{4.0f, 3u}, std::pair{17.0f, 3u}}) {
    const std::vector<float> ys{0, 20, 40, 40 + thin, 60 + thin};
    const auto built =
        build(grid(xs, ys), rows_of(xs, {0, 20, 40 + thin}, {{"a", "b"}, {"c", "d"}, {"e", "f"}}));
    EXPECT_EQ(body_rows(built), rows) << thin;
  }
  // A narrow empty column goes, leaving one column of two rows: no table.
  const std::vector<float> narrow{0, 100, 110};
  EXPECT_FALSE(build(grid(narrow, {0, 20, 40}), rows_of(narrow, {0, 20}, {{"a", ""}, {"b", ""}})));
}

TEST(RuledBuilder, HeaderIsABoldFirstRow) {
  const std::vector<float> xs{0, 100, 200};
  const auto built = build(grid(xs, {0, 20, 40}), rows_of(xs, {0, 20}, {{"Name", "Value"}, {"a", "b"}}, true));
  ASSERT_TRUE(built);
  ASSERT_TRUE(table_of(*built).header);
  EXPECT_EQ(cell_texts(*table_of(*built).header), (std::vector<std::string>{"Name", "Value"}));
  ASSERT_EQ(table_of(*built).rows.size(), 1u);
  EXPECT_EQ(cell_texts(table_of(*built).rows[0]), (std::vector<std::string>{"a", "b"}));
  // Without bold the first row is a body row.
  const auto plain = build(grid(xs, {0, 20, 40}), rows_of(xs, {0, 20}, {{"Name", "Value"}, {"a", "b"}}));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(table_of(*plain).header);
  EXPECT_EQ(table_of(*plain).rows.size(), 2u);
}

TEST(RuledBuilder, HeaderSpanningColumnsIsFlattenedOverTheRowBelow) {
  const std::vector<float> xs{0, 100, 200, 300, 400};
  const std::vector<float> ys{0, 20, 40, 60, 80};
  std::vector<types::ProjectedLine> lines =
      rows_of(xs, ys, {{"", "", "", ""}, {"First", "Incidence", "Rate", "Note"}, {"a", "1", "2", "x"}, {"b", "3", "4", "y"}});
  lines[0] = row_at(5, {{"Name", 5, 25}, {"Accidental Deaths", 110, 290}});
  testing::expect_trace(flags::DEBUG_RULED, [&] { (void)build(grid(xs, ys), lines); },
                        {"[ruled]   colspan header flatten: rows 0..=1 -> [\"Name First\", \"Accidental Deaths "
                         "Incidence\", \"Accidental Deaths Rate\", \"Note\"]"});
  const auto built = build(grid(xs, ys), lines);
  ASSERT_TRUE(built);
  ASSERT_TRUE(table_of(*built).header);
  EXPECT_EQ(cell_texts(*table_of(*built).header),
            (std::vector<std::string>{"Name First", "Accidental Deaths Incidence", "Accidental Deaths Rate", "Note"}));
  EXPECT_EQ(table_of(*built).rows.size(), 2u);
}

// Rules of a grid over `xs` and `ys` with some rules left out: a horizontal rule at ys[r] is drawn
// only over the columns `h_open` does not name for r, a vertical rule at xs[c] only through the rows
// `v_open` does not name for c (one segment per unbroken stretch).
Band merged_grid(const std::vector<float>& xs, const std::vector<float>& ys,
                 const std::vector<std::pair<std::size_t, std::size_t>>& h_open,
                 const std::vector<std::pair<std::size_t, std::size_t>>& v_open) {
  const auto open = [](const auto& list, std::size_t a, std::size_t b) {
    return std::find(list.begin(), list.end(), std::pair{a, b}) != list.end();
  };
  Band band;
  for (std::size_t r = 0; r < ys.size(); ++r) {
    for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
      if (!open(h_open, r, c)) band.add_h(xs[c], xs[c + 1], ys[r]);
    }
  }
  for (std::size_t c = 0; c < xs.size(); ++c) {
    std::size_t r = 0;
    while (r + 1 < ys.size()) {
      if (open(v_open, c, r)) {
        ++r;
        continue;
      }
      std::size_t end = r + 1;
      while (end + 1 < ys.size() && !open(v_open, c, end)) ++end;
      band.add_v(ys[r], ys[end], xs[c]);
      r = end;
    }
  }
  return band;
}

TEST(RuledBuilder, AMergedHeaderCellHeadsEveryColumnItSpans) {
  const std::vector<float> xs{0, 100, 200, 300, 400};
  const std::vector<float> ys{0, 20, 40, 60, 80};
  // "Sl." over "No." in a first-column cell two rows high; "Group" in a cell over columns 1 to 3,
  // its text short of the cell's middle, over the sub-labels a, b and c.
  const Band band = merged_grid(xs, ys, {{1, 0}}, {{2, 0}, {3, 0}});
  std::vector<types::ProjectedLine> lines = rows_of(xs, ys, {{}, {"", "a", "b", "c"}, {"x", "1", "2", "3"}, {"y", "4", "5", "6"}});
  lines[0] = row_at(5, {{"Sl.", 5, 25}, {"Group", 110, 160}});
  lines.insert(lines.begin() + 1, row_at(25, {{"No.", 5, 25}}));
  const auto built = build(band, lines);
  ASSERT_TRUE(built);
  ASSERT_TRUE(table_of(*built).header);
  EXPECT_EQ(cell_texts(*table_of(*built).header), (std::vector<std::string>{"Sl. No.", "Group a", "Group b", "Group c"}));
  ASSERT_EQ(table_of(*built).rows.size(), 2u);
  EXPECT_EQ(cell_texts(table_of(*built).rows[0]), (std::vector<std::string>{"x", "1", "2", "3"}));
}

TEST(RuledBuilder, TextOfAHeaderCellReachingBelowTheHeaderRowsStaysInTheHeader) {
  const std::vector<float> xs{0, 100, 200, 300, 400};
  const std::vector<float> ys{0, 20, 40, 60, 80};
  // Columns 1 and 2 share "Deaths" over "Incidence" and "Rate"; the last column's label runs on
  // into the first body row, whose rule it leaves out.
  const Band band = merged_grid(xs, ys, {{1, 0}, {1, 3}, {2, 3}}, {{2, 0}});
  std::vector<types::ProjectedLine> lines = rows_of(xs, ys, {{}, {"", "Incidence", "Rate"}, {}, {"y", "4", "5", "6"}});
  lines[0] = row_at(5, {{"Year", 5, 25}, {"Deaths", 180, 220}, {"Percentage", 305, 395}});
  lines[2] = row_at(45, {{"x", 5, 25}, {"1", 105, 125}, {"2", 205, 225}, {"growth", 305, 345}});
  const auto built = build(band, lines);
  ASSERT_TRUE(built);
  ASSERT_TRUE(table_of(*built).header);
  EXPECT_EQ(cell_texts(*table_of(*built).header),
            (std::vector<std::string>{"Year", "Deaths Incidence", "Deaths Rate", "Percentage growth"}));
}

TEST(RuledBuilder, ShortStackedHeaderRowsMergeIntoOne) {
  const std::vector<float> xs{0, 100, 200, 300};
  const std::vector<float> ys{0, 10, 20, 40, 60, 80};
  std::vector<types::ProjectedLine> lines;
  lines.push_back(row_at(1, {{"Region", 5, 25}, {"Sales", 105, 125}}));
  lines.push_back(row_at(11, {{"North", 105, 125}, {"South", 205, 225}}));
  for (const float y : {25.0f, 45.0f, 65.0f}) lines.push_back(row_at(y, {{"a", 5, 25}, {"1", 105, 125}, {"2", 205, 225}}));
  testing::expect_trace(flags::DEBUG_RULED, [&] { (void)build(grid(xs, ys), lines); },
                        {"[ruled]   stacked-header merge: top 2 rows \u2192 1"});
  const auto built = build(grid(xs, ys), lines);
  ASSERT_TRUE(built);
  ASSERT_TRUE(table_of(*built).header);
  EXPECT_EQ(cell_texts(*table_of(*built).header), (std::vector<std::string>{"Region", "Sales North", "South"}));
  EXPECT_EQ(table_of(*built).rows.size(), 3u);
}

TEST(RuledBuilder, GridsThatStayTooEmptyAreRejected) {
  const std::vector<float> xs{0, 100, 200, 300, 400};
  const std::vector<float> ys{0, 20, 40, 60, 80, 100, 120};
  // 6 x 4: a bold first row, a first column of short labels and a second column: 10 of 24 empty.
  const auto passing = rows_of(xs, ys,
                               {{"A", "B", "C", "D"}, {"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}, true);
  // The labels alone: 19 of 24 empty, more than 0.75 despite the spine.
  const auto sparse = rows_of(xs, ys, {{"A"}, {"a"}, {"b"}, {"c"}, {"d"}, {}}, true);
  // 3 x 3 with five cells empty and no spine.
  const std::vector<float> x3{0, 100, 200, 300};
  const std::vector<float> y3{0, 20, 40, 60};
  const auto holes = rows_of(x3, y3, {{"a", "b"}, {"", "c"}, {"", "", "d"}});
  testing::expect_trace(flags::DEBUG_RULED, [&] { (void)build(grid(xs, ys), sparse); },
                        {"[ruled]   REJECT empty-frac-with-spine 0.79"});
  testing::expect_trace(flags::DEBUG_RULED, [&] { (void)build(grid(x3, y3), holes); },
                        {"[ruled]   REJECT empty-frac 0.56 (3x3, no spine/long-prose) row_fills=[2, 1, 1]"});

  EXPECT_TRUE(build(grid(xs, ys), passing));
  EXPECT_FALSE(build(grid(xs, ys), sparse));
  EXPECT_FALSE(build(grid(x3, y3), holes));
}

TEST(RuledBuilder, CellsMergedWithAFilledCellAboveAreNotEmpty) {
  // The first column's cell spans all three rows: its rules at 20 and 40 are left out.
  const std::vector<float> xs{0, 100, 200};
  const std::vector<float> ys{0, 20, 40, 60};
  const auto lines = rows_of(xs, ys, {{"merged", "x"}, {"", "y"}, {"", "z"}});
  Band merged;
  merged.add_h(0, 200, 0);
  merged.add_h(100, 200, 20);
  merged.add_h(100, 200, 40);
  merged.add_h(0, 200, 60);
  for (const float x : xs) merged.add_v(0, 60, x);
  const auto built = build(merged, lines);
  ASSERT_TRUE(built);
  // Each row of the flattened table reads whole: the spanning cell's text fills the cells it covers.
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table_of(*built).rows) rows.push_back(testing::cell_texts(row));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"merged", "x"}, {"merged", "y"}, {"merged", "z"}}));
  // Drawn rules make the two cells empty: 2 of 6 without a spine.
  EXPECT_FALSE(build(grid(xs, ys), lines));
}

TEST(RuledBuilder, ALineAcrossTheWholeGridInItsFirstRowIsATitle) {
  const std::vector<float> xs{0, 100, 200, 300};
  const std::vector<float> ys{0, 20, 40, 60, 80};
  std::vector<types::ProjectedLine> lines = rows_of(xs, ys, {{}, {"Name", "Qty", "Price"}, {"a", "1", "2"}, {"b", "3", "4"}}, false);
  lines[0] = row_at(5, {{"Prices of parts during the year", 20, 280}});
  lines[1].bold = true;
  const auto built = build(grid(xs, ys), lines);
  ASSERT_TRUE(built);
  ASSERT_TRUE(table_of(*built).header);
  EXPECT_EQ(testing::cell_texts(*table_of(*built).header), (std::vector<std::string>{"Name", "Qty", "Price"}));
  EXPECT_EQ(body_rows(built), 2u);
  EXPECT_EQ(built->run.first_line, 1u);  // the title stays outside the table
  // A line over part of the grid is an ordinary first row.
  lines[0] = row_at(5, {{"Prices of parts", 20, 150}});
  const auto partial = build(grid(xs, ys), lines);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->run.first_line, 0u);
}

TEST(RuledBuilder, TheRunSpansTheGridAndItsConsumedLines) {
  const std::vector<float> xs{0, 100, 200};
  const std::vector<float> ys{0, 20, 40};
  std::vector<types::ProjectedLine> lines{row_at(300, {{"below", 5, 25}})};
  for (const auto& l : rows_of(xs, ys, {{"a", "b"}, {"c", "d"}})) lines.push_back(l);
  const auto built = build(grid(xs, ys), lines);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->consumed, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(built->run.first_line, 1u);
  EXPECT_EQ(built->run.end_line, 3u);
  EXPECT_EQ(built->run.detected_start, 1u);
  EXPECT_EQ(built->run.bbox, (types::Rect{0, 0, 200, 40}));
  EXPECT_TRUE(built->run.interstitial.empty());
}

TEST(RuledBuilder, LinesOfTheSameTopArePlacedInListOrder) {
  const std::vector<float> xs{0, 100, 200};
  const std::vector<float> ys{0, 20, 40};
  std::vector<types::ProjectedLine> lines = rows_of(xs, ys, {{"alpha", "x"}, {"c", "d"}});
  lines.push_back(row_at(5, {{"beta", 5, 25}}));
  const auto forward = build(grid(xs, ys), lines);
  ASSERT_TRUE(forward);
  EXPECT_EQ(table_of(*forward).rows[0][0].text, "alpha beta");
  std::swap(lines[0], lines[2]);
  const auto backward = build(grid(xs, ys), lines);
  ASSERT_TRUE(backward);
  EXPECT_EQ(table_of(*backward).rows[0][0].text, "beta alpha");
}

// A paragraph line running through the seventh row of a three-column grid of eight rows, below
// six table rows and above one.
const std::vector<float> kProseXs{0, 200, 400, 600};
const std::vector<float> kProseYs{0, 20, 40, 60, 80, 100, 120, 140, 160};

std::vector<types::ProjectedLine> rows_and_paragraph() {
  std::vector<types::ProjectedLine> lines;
  for (int r = 0; r < 6; ++r) {
    const std::string n = std::to_string(r);
    for (const auto& l : rows_of(kProseXs, {20.0f * static_cast<float>(r)}, {{"a" + n, "b" + n, "c" + n}})) {
      lines.push_back(l);
    }
  }
  std::string text;
  std::vector<types::WordBox> words;
  for (int i = 0; i < 16; ++i) {
    const std::string w = i == 15 ? "ended." : "wordsy";
    text += (text.empty() ? "" : " ") + w;
    words.push_back(testing::word(w, 10.0f + 33.0f * static_cast<float>(i), 30, 125));
  }
  lines.push_back(testing::line({testing::item(text, 10, 525, words, 125)}));
  lines.push_back(row_at(145, {{"g", 5, 25}, {"h", 205, 225}, {"i", 405, 425}}));
  return lines;
}

TEST(RuledBuilder, TracesTheStopAtRunningProse) {
  testing::expect_trace(
      flags::DEBUG_RULED,
      [] { (void)build(grid(kProseXs, kProseYs), rows_and_paragraph(), true); },
      {"[ruled] component: ys=[0.0, 20.0, 40.0, 60.0, 80.0, 100.0, 120.0, 140.0, 160.0] xs=[0.0, 200.0, 400.0, "
       "600.0] (8 lines in scope)",
       "[ruled] prose boundary decision idx=6 crossed=2 in_extent=2 ratio=1.00 stop=true",
       "[ruled] stop at running prose line idx=6 row=6: \"wordsy wordsy wordsy wordsy wordsy wordsy wordsy wordsy "
       "wordsy wordsy wordsy wordsy wordsy wordsy wordsy ended.\"",
       "[ruled]   straddle 0/18 = 0.00"});
}

TEST(RuledBuilder, PlacementStopsAtRunningProseOnlyOverAWholePage) {
  const Band band = grid(kProseXs, kProseYs);
  const auto page = build(band, rows_and_paragraph(), true);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->consumed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  const auto region = build(band, rows_and_paragraph(), false);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->consumed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
