/*
 * Builds table headers out of the lines above a table body and checks the result, its boxes and
 * its trace messages. The walk starts just above the body and goes upwards, layer by layer, until
 * a line is out of reach or does not fit the column tracks; the layers taken are then joined per
 * column from top to bottom. The direct cases pass in the tracks, while the cases on whole runs
 * let absorb_cross_region_headers measure them from the body and update the run in place.
 */
#include "quorrel/markdown_layout/tables/header_union.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::item;
using testing::row_at;
using testing::Span;
using Texts = std::vector<std::string>;


Texts texts(const std::vector<blocks::Cell>& cells) { return testing::cell_texts(cells); }

// The first two sets hold column extents with wide gaps between them; the narrow tracks of the
// third leave items standing between columns, which tests assignment by distance.
const std::vector<ColumnTrack> kTwo = {{0, 40}, {100, 140}};
const std::vector<ColumnTrack> kFour = {{0, 40}, {100, 140}, {200, 240}, {300, 340}};
const std::vector<ColumnTrack> kCentred = {{90, 110}, {190, 210}, {290, 310}};  // centres 100, 200, 300

// Lines stacked 12 points apart (10-point lines) down to a body line at y 100, which is the last.
std::vector<types::ProjectedLine> above_body(const std::vector<std::vector<Span>>& header_lines) {
  std::vector<types::ProjectedLine> lines;
  // Starting at 100 - 12n puts the lowest header line at 88 whatever their number: two lines stand
  // at 76 and 88. With 10-point lines this leaves gaps of 2, close enough for the walk to go on.
  float y = 100 - 12 * static_cast<float>(header_lines.size());
  for (const auto& spans : header_lines) {
    lines.push_back(row_at(y, spans));
    y += 12;
  }
  // The body line is the last, so its index is the number of lines minus one.
  lines.push_back(row_at(100, {{"1", 0, 30}, {"2", 100, 130}, {"3", 200, 230}, {"4", 300, 330}}));
  return lines;
}

TEST(UnionHeaderFromAbove, LayersUnitedPerColumn) {
  struct Case {
    const char* name;
    std::vector<std::vector<Span>> header_lines;
    std::vector<ColumnTrack> tracks;
    bool allow_skip;
    std::optional<Texts> header;
    std::size_t first_line;
    Texts interstitial;
  };
  // These two lines make the skip cases. The two names are accepted as a header over four columns
  // but rejected as too sparse over seven.
  const std::vector<Span> item_price = {{"Item", 0, 30}, {"Price", 100, 130}};
  // A single cell at 150..190, between the tracks at 100 and 200, so it cannot form a header
  // layer. With skipping allowed, one such line is passed over and its text returned apart from
  // the header; a second one ends the walk.
  const std::vector<Span> unit = {{"(USD)", 150, 190}};
  const std::vector<Span> ab = {{"a", 0, 30}, {"b", 100, 130}};
  // Some numbers behind the cases: "x" and "y" both lie in the track 0..40, so their line fills
  // one column and stops the walk. A centre at 160 is 60 from the track centred at 100 but 40 from
  // the one at 200. The point tracks at 4 and 100 take items whose left edges, 10 and 106, are
  // exactly 6 away. Header cells follow the order of the tracks, not of their positions, hence "b"
  // before "a" in the last case.
  const Case cases[] = {
      {"Net and Gross over Sales", {{{"Net", 0, 30}, {"Gross", 100, 130}}, {{"Sales", 0, 30}, {"Sales", 100, 130}}},
       kTwo, false, Texts{"Net Sales", "Gross Sales"}, 0, {}},
      {"Amount given once", {{{"Amount", 0, 30}, {"Paid", 100, 130}}, {{"Amount", 0, 30}, {"Due", 100, 130}}}, kTwo,
       false, Texts{"Amount", "Paid Due"}, 0, {}},
      {"a fifth layer is not taken", {{{"e", 0, 30}, {"f", 100, 130}}, ab, ab, ab, ab}, kTwo, false,
       Texts{"a", "b"}, 1, {}},
      {"a layer filling one column stops", {{{"x", 0, 10}, {"y", 25, 35}}, ab}, kTwo, false, Texts{"a", "b"}, 1, {}},
      {"unit line stepped over", {item_price, unit}, kFour, true, Texts{"Item", "Price", "", ""}, 0, {"(USD)"}},
      {"no stepping over without allow_skip", {item_price, unit}, kFour, false, std::nullopt, 0, {}},
      {"stepped over, header names 2 of 7 columns", {item_price, unit},
       {{0, 40}, {100, 140}, {200, 240}, {300, 340}, {400, 440}, {500, 540}, {600, 640}}, true, std::nullopt, 0, {}},
      {"two lines stepped over", {item_price, unit, unit}, kFour, true, std::nullopt, 0, {}},
      {"item centred at 160 goes to the track at 200, with skip", {{{"Near", 155, 165}, {"C", 295, 305}}}, kCentred,
       true, Texts{"", "Near", "C"}, 0, {}},
      {"item centred at 160 goes to the track at 200, without", {{{"Near", 155, 165}, {"C", 295, 305}}}, kCentred,
       false, Texts{"", "Near", "C"}, 0, {}},
      {"item centred at 420 is unassigned", {{{"A", 95, 105}, {"Far", 415, 425}}}, kCentred, true, std::nullopt, 0,
       {}},
      {"point tracks take items within 6 points", {{{"L", 10, 30}, {"R", 106, 130}}}, {{4, 4}, {100, 100}}, false,
       Texts{"L", "R"}, 0, {}},
      {"invalid tracks take nothing",
       {{{"a", 0, 30}, {"b", 100, 130}}},
       {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}, {100, 140}, {0, 40}},
       false, Texts{"", "b", "a"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = above_body(c.header_lines);
    const auto found = union_header_from_above(lines, lines.size() - 1, 0, c.tracks, c.allow_skip);
    ASSERT_EQ(found.has_value(), c.header.has_value());
    // Where no header is expected, the first line and interstitial texts in the table are only
    // fillers and are not compared.
    if (!found) continue;
    EXPECT_EQ(texts(found->header), *c.header);
    EXPECT_EQ(found->first_line, c.first_line);
    EXPECT_EQ(texts(found->interstitial), c.interstitial);
  }
}

TEST(UnionHeaderFromAbove, BoxesAndLimits) {
  const auto lines = above_body({{{"Net", 0, 30}, {"Gross", 100, 130}}, {{"Sales", 0, 20}, {"Sales", 100, 130}}});
  const auto found = union_header_from_above(lines, 2, 0, kTwo, false);
  ASSERT_TRUE(found.has_value());
  // The box joins both layers of the column: 0..30 across, and from the top of "Net" at 76 to the
  // bottom of "Sales" at 98, which is 22 high.
  EXPECT_EQ(found->header[0].bbox, (types::Rect{0, 76, 30, 22}));
  // The floor and the adjacency of the lines bound the walk.
  EXPECT_FALSE(union_header_from_above(lines, 2, 2, kTwo, false).has_value());
  // The floor is the lowest line index that the walk may take. At 1 it admits the "Sales" line but
  // not the one above; at 2, the body line itself, nothing is left to take.
  EXPECT_EQ(union_header_from_above(lines, 2, 1, kTwo, false)->first_line, 1u);
  auto apart = lines;
  // Moves the top line to y 52, so that its bottom at 62 lies 26 above the next line, one point
  // more than the 2.5 line heights allowed. The items are moved as well, to keep them in step with
  // their line.
  apart[0].y = apart[1].y - 36;
  for (auto& it : apart[0].items) it.y = apart[0].y;
  EXPECT_EQ(union_header_from_above(apart, 2, 0, kTwo, false)->first_line, 1u);
  // A body index beyond the three lines gives no header instead of reading outside them.
  EXPECT_FALSE(union_header_from_above(lines, 9, 0, kTwo, true).has_value());
}

// The line range is half open, from first up to but not including end. The box is left unset, so a
// box seen later must have come from the code under test.
TableRun headerless_run(std::size_t first, std::size_t end, std::vector<std::vector<blocks::Cell>> rows) {
  TableRun run;
  run.first_line = run.detected_start = first;
  run.end_line = end;
  run.block = blocks::Table{std::move(rows), std::nullopt};
  return run;
}

TEST(AbsorbCrossRegionHeaders, HeaderFittedToTheBodyExtents) {
  const std::vector<types::ProjectedLine> lines = {
      row_at(64, {{"Region", 0, 40}, {"Sales", 100, 140}}),
      row_at(76, {{"North", 0, 30}, {"12", 100, 130}}),
      row_at(88, {{"Item", 0, 30}, {"Price", 100, 130}}),
      row_at(100, {{"Pen", 0, 30}, {"3", 100, 120}}),
      row_at(112, {{"Ink", 5, 30}, {"4", 100, 130}}),
  };
  // The first run has a header; the second has none and the third no body cells to measure.
  TableRun headed = headerless_run(0, 2, {{blocks::Cell{"North", {}}, blocks::Cell{"12", {}}}});
  // Two blank cells are enough: a run that has a header at all is left exactly as it was.
  std::get<blocks::Table>(headed.block).header = std::vector<blocks::Cell>(2);
  TableRun body = headerless_run(3, 5, {{blocks::Cell{"Pen", {}}, blocks::Cell{"3", {}}}});
  std::vector<TableRun> runs = {headed, body};
  absorb_cross_region_headers(lines, runs);
  EXPECT_EQ(runs[0], headed);
  ASSERT_TRUE(std::get<blocks::Table>(runs[1].block).header.has_value());
  EXPECT_EQ(texts(*std::get<blocks::Table>(runs[1].block).header), (Texts{"Item", "Price"}));
  EXPECT_EQ(runs[1].first_line, 2u);  // the floor (the first run's end) keeps line 1 out
  // Only the first line moves up to take in the header; the start found by detection stays, so the
  // two now differ.
  EXPECT_EQ(runs[1].detected_start, 3u);
  EXPECT_EQ(runs[1].bbox, (types::Rect{0, 88, 130, 34}));

  // Without a run above, the walk takes lines 1 and 0 as well.
  std::vector<TableRun> alone = {body};
  absorb_cross_region_headers(lines, alone);
  // All three lines above fit the columns, so "North" and "12", body cells of the first run
  // before, end up inside the header. This is what the floor at the end of a preceding run
  // prevents.
  EXPECT_EQ(texts(*std::get<blocks::Table>(alone[0].block).header), (Texts{"Region North Item", "Sales 12 Price"}));
  EXPECT_EQ(alone[0].first_line, 0u);

  // Nothing to measure: the run stays as it is.
  const std::vector<types::ProjectedLine> unsplit = {row_at(88, {{"Item", 0, 30}, {"Price", 100, 130}}),
                                                     row_at(100, {{"Pen 3", 0, 130}})};
  // The body line is one item over 0..130 while its row has two cells without boxes, so there are
  // no column extents to fit a header to.
  std::vector<TableRun> bare = {headerless_run(1, 2, {{blocks::Cell{"Pen", {}}, blocks::Cell{"3", {}}}})};
  const auto before = bare;
  absorb_cross_region_headers(unsplit, bare);
  EXPECT_EQ(bare, before);
}

TEST(UnionHeaderFromAbove, Traces) {
  // The calls in the first argument are arranged so that each way of ending the walk leaves its
  // message; the expected lines follow in the order of those calls.
  testing::expect_table_trace(
      [] {
        auto lines = above_body({{{"Item", 0, 30}, {"Price", 100, 130}}, {{"(USD)", 150, 190}}});
        (void)union_header_from_above(lines, 2, 0, kFour, true);
        // The same lines as before, now over seven columns, bring out the rejection of the sparse
        // header.
        const std::vector<ColumnTrack> seven = {{0, 40},    {100, 140}, {200, 240}, {300, 340},
                                                {400, 440}, {500, 540}, {600, 640}};
        (void)union_header_from_above(lines, 2, 0, seven, true);
        // "Far" is centred at 420, 120 from the nearest track centre, so it is reported as
        // unassigned and the walk stops with no layer taken.
        const auto far = above_body({{{"A", 95, 105}, {"Far", 415, 425}}});
        (void)union_header_from_above(far, 1, 0, kCentred, true);
        // Only the line's own y changes, not that of its items, and this is enough to break
        // adjacency: its bottom at 50 is now 50 points above the body.
        lines[1].y = 40;
        (void)union_header_from_above(lines, 2, 0, kFour, true);
        const std::vector<types::ProjectedLine> unsplit = {row_at(100, {{"Pen 3", 0, 130}})};
        std::vector<TableRun> runs = {headerless_run(0, 1, {{blocks::Cell{"Pen", {}}, blocks::Cell{"3", {}}}})};
        absorb_cross_region_headers(unsplit, runs);
        const auto body = above_body({{{"Item", 0, 30}, {"Price", 100, 130}}});
        // The body cells carry boxes this time, and two columns result although the body line
        // itself holds four items.
        runs = {headerless_run(1, 2, {{blocks::Cell::located("1", 0, 100, 30, 10), blocks::Cell::located("2", 100, 100, 30, 10)}})};
        absorb_cross_region_headers(body, runs);
      },
      {
          "[tbl-cross-region-header] body tracks=[0.0..40.0,100.0..140.0,200.0..240.0,300.0..340.0]",
          "[tbl-cross-region-header] skip single-cell line @1",
          "[tbl-cross-region-header] reject sparse header: 2/7 columns",
          "[tbl-cross-region-header] unassigned @0 \"Far\" x=415.0..425.0",
          "[tbl-cross-region-header] stop @0: spans don't align",
          "[tbl-cross-region-header] no aligned header layers",
          "[tbl-cross-region-header] stop @1: not adjacent to line 2",
          "[tbl-cross-region-header] skip run: no body tracks",
          "[tbl-cross-region-header] absorbed lines 0..1 into 2 columns",
      });
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
