#include "quorrel/markdown_layout/cross_region/cross_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quorrel/markdown_layout/cross_region/zone.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::cross_region {
namespace {

using blocks::Cell;
using tables::TableRun;
using tables::testing::item;
using Path = std::vector<std::uint16_t>;

// A one-item line of 10-point text.
types::ProjectedLine at(std::string text, float x, float y, float width, Path path, float height = 10) {
  types::ProjectedLine l = tables::testing::line({item(std::move(text), x, width, {}, y, height)});
  l.region_path = std::move(path);
  return l;
}

// `rows` label lines at x 50 (path [0]) followed by `rows` value lines at x 200 (path [1]), 30
// points apart (far enough for the label/value fallback to see one label per row); the right side
// starts `right_top` lower.
std::vector<types::ProjectedLine> split_table(std::size_t rows, float right_top = 0,
                                              const std::string& label = "Label ") {
  std::vector<types::ProjectedLine> lines;
  for (std::size_t k = 0; k < rows; ++k) {
    lines.push_back(at(label + std::to_string(k), 50, 30.0f * static_cast<float>(k), 40, {0}));
  }
  for (std::size_t k = 0; k < rows; ++k) {
    lines.push_back(at(std::to_string(k * 7), 200, right_top + 30.0f * static_cast<float>(k), 20, {1}));
  }
  return lines;
}

// A detector that finds one two-column table over all the lines it is given.
std::vector<TableRun> whole_table(std::span<const types::ProjectedLine> lines) {
  TableRun run;
  blocks::Table table;
  for (const auto& l : lines) table.rows.push_back({Cell{l.text, std::nullopt}, Cell{"1", std::nullopt}});
  run.block = std::move(table);
  run.end_line = lines.size();
  return {run};
}

// Four densely set lines of prose 200 wide (path [0]) beside four numbers (path [1]).
std::vector<types::ProjectedLine> prose_beside_numbers() {
  std::vector<types::ProjectedLine> page;
  for (std::size_t k = 0; k < 4; ++k) {
    page.push_back(at("the justified prose text runs on line " + std::to_string(k), 50, 12.0f * static_cast<float>(k),
                      200, {0}));
  }
  for (std::size_t k = 0; k < 4; ++k) page.push_back(at("12", 300, 12.0f * static_cast<float>(k), 20, {1}));
  return page;
}

std::vector<TableRun> nothing(std::span<const types::ProjectedLine>) { return {}; }

std::vector<LineRef> refs(const std::vector<types::ProjectedLine>& lines) {
  return std::vector<LineRef>(lines.begin(), lines.end());
}

TEST(CrossRegionMedian, TakesTheUpperMiddleInTotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(median({}), 0.0f);
  EXPECT_EQ(median({1, 2}), 2.0f);
  EXPECT_EQ(median({3, 1, 2}), 2.0f);
  EXPECT_EQ(median({nan, 1, 2}), 2.0f);  // NaN sorts last
}

TEST(CrossRegionLeaves, PairsLeavesApartOrSiblingsWithLittleOverlap) {
  struct Case {
    const char* name;
    float right_x;
    Path left_path;
    Path right_path;
    bool paired;
  };
  const std::vector<Case> cases = {
      {"8 points apart", 158, {0}, {5, 1}, true},
      {"7.9 points apart, unrelated", 157.9f, {0}, {5, 1}, false},
      {"7.9 points apart, siblings", 157.9f, {2, 0}, {2, 1}, true},
      {"siblings overlapping by 40 %", 110, {2, 0}, {2, 1}, false},
      {"siblings overlapping by 39 %", 111, {2, 0}, {2, 1}, true},
      {"root leaves are no siblings", 157.9f, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left leaf x 50..150; the right leaf is 100 wide. Listed right first, so the pair must turn.
    const std::vector<types::ProjectedLine> lines = {at("b", c.right_x, 0, 100, c.right_path),
                                                     at("a", 50, 0, 100, c.left_path)};
    const auto leaves = leaf_spans(lines);
    ASSERT_EQ(leaves.size(), c.paired || !c.left_path.empty() ? 2u : 1u);
    if (leaves.size() < 2) continue;
    const auto pair = side_by_side(lines, leaves, 0, 1);
    ASSERT_EQ(pair.has_value(), c.paired);
    if (pair) {
      EXPECT_EQ(pair->left, 1u);
      EXPECT_EQ(pair->right, 0u);
    }
  }
}

TEST(CrossRegionMerge, OneLeafGivesNothing) {
  std::vector<types::ProjectedLine> lines = split_table(5);
  for (auto& l : lines) l.region_path = {3};
  EXPECT_FALSE(find_cross_region_table_merge_with(lines, whole_table));
}

TEST(CrossRegionMerge, FusesAlignedRowsIntoTheLinesTheyReplace) {
  std::vector<types::ProjectedLine> lines = {at("Title above", 50, -40, 200, {})};
  for (auto& l : split_table(5)) lines.push_back(l);
  const auto merge = find_cross_region_table_merge_with(lines, whole_table);
  ASSERT_TRUE(merge);
  EXPECT_EQ(merge->first_line, 1u);
  EXPECT_EQ(merge->end_line, 11u);
  ASSERT_EQ(merge->lines.size(), 5u);
  // Gap 200 - 90 = 110 over half the font size (5): 22 spaces.
  EXPECT_EQ(merge->lines[2].text, "Label 2" + std::string(22, ' ') + "14");
  EXPECT_EQ(merge->lines[2].items.size(), 2u);
  EXPECT_TRUE(merge->lines[2].region_path.empty());  // the common prefix of [0] and [1]
  ASSERT_EQ(merge->runs.size(), 1u);
  EXPECT_EQ(merge->runs[0].end_line, 5u);
}

TEST(CrossRegionMerge, NeedsThreeAlignedRows) {
  EXPECT_FALSE(find_cross_region_table_merge_with(split_table(2), whole_table));
  EXPECT_TRUE(find_cross_region_table_merge_with(split_table(3), whole_table));
  // Rows that do not line up: the right side sits between the left baselines.
  EXPECT_FALSE(find_cross_region_table_merge_with(split_table(6, 10), whole_table));
}

TEST(CrossRegionMerge, SidesMustOverlapByHalfTheShorterHeight) {
  // Left lines over y 0..280 (10 rows); the right side has the values of the last five rows (from
  // y 150) and a note ending 410 or 411 down: it is 260 or 261 high and overlaps by 130 points,
  // half of it or just under.
  for (const float note_top : {400.0f, 401.0f}) {
    SCOPED_TRACE(note_top);
    std::vector<types::ProjectedLine> lines = split_table(10);
    lines.resize(10);
    for (int k = 5; k < 10; ++k) lines.push_back(at("42", 200, 30.0f * static_cast<float>(k), 20, {1}));
    lines.push_back(at("(in kg)", 200, note_top, 30, {1}));
    EXPECT_EQ(find_cross_region_table_merge_with(lines, whole_table).has_value(), note_top == 400.0f);
  }
}

TEST(CrossRegionMerge, ClosesTheZoneWithAOneSidedLeafOutsideTheBand) {
  std::vector<types::ProjectedLine> lines = split_table(5);
  // A footnote of the left side, far below the band, whose lines sit between the two sides.
  lines.insert(lines.begin() + 5, at("note", 50, 500, 30, {2}));
  const auto merge = find_cross_region_table_merge_with(lines, whole_table);
  ASSERT_TRUE(merge);
  EXPECT_EQ(merge->first_line, 0u);
  EXPECT_EQ(merge->end_line, 11u);
  EXPECT_EQ(merge->lines.size(), 6u);
  EXPECT_EQ(merge->lines.back().text, "note");
}

// The switch is read once per process: trace tests call nothing before the traced work.
TEST(CrossRegionTrace, LeavesZoneCandidateAndMerge) {
  tables::testing::expect_trace(
      flags::DEBUG_CROSS_REGION,
      [] {
        std::vector<types::ProjectedLine> lines = split_table(5);
        lines.insert(lines.begin() + 5, at("note", 50, 500, 30, {2}));
        (void)find_cross_region_table_merge_with(lines, whole_table);
      },
      {"[cross-region] leaf 0: lines [0,5) x=[50.0,90.0] y=[0.0,130.0] path=[0]",
       "[cross-region] leaf 1: lines [5,6) x=[50.0,80.0] y=[500.0,510.0] path=[2]",
       "[cross-region] leaf 2: lines [6,11) x=[200.0,220.0] y=[0.0,130.0] path=[1]",
       "[cross-region] close cut@145.0: add leaf 1 lines [5,6)",
       "[cross-region] candidate cut@145.0: left n=6 wfill=1.00 vfill=0.12 | right n=5 wfill=1.00 vfill=0.38",
       "[cross-region] MERGE cut@145.0: lines [0,11) -> 6 fused rows, 1 run(s)"});
}

TEST(CrossRegionTrace, Rejections) {
  tables::testing::expect_trace(
      flags::DEBUG_CROSS_REGION,
      [] {
        (void)find_cross_region_table_merge_with(split_table(2), whole_table);
        // Labels too long for the label/value fallback.
        (void)find_cross_region_table_merge_with(split_table(4, 0, std::string(61, 'x')), nothing);
        (void)find_cross_region_table_merge_with(prose_beside_numbers(), whole_table);
      },
      {"[cross-region] reject cut@145.0: aligned=2 of min_side=2",
       "[cross-region] reject cut@145.0: fused zone failed table validation",
       "[cross-region] reject cut@275.0: a side is prose-like"});
}

TEST(CrossRegionProse, JustifiedLinesReadAsProseUnlessSplitAtGaps) {
  const std::vector<types::ProjectedLine> justified = {at("Lorem ipsum dolor sit amet, consectetur", 50, 0, 200, {0}),
                                                       at("adipiscing elit, sed do eiusmod tempor", 50, 12, 200, {0}),
                                                       at("incididunt ut labore et dolore magna", 50, 24, 200, {0})};
  EXPECT_TRUE(side_looks_like_prose(refs(justified), 50, 250));
  std::vector<types::ProjectedLine> split = justified;
  for (std::size_t k = 0; k < 2; ++k) {
    split[k] = tables::testing::line({item("Name", 50, 40, {}, split[k].y), item("Value", 190, 60, {}, split[k].y)});
  }
  EXPECT_FALSE(side_looks_like_prose(refs(split), 50, 250));
  // Two lines are never prose; neither are lines that leave much of the side empty.
  EXPECT_FALSE(side_looks_like_prose(refs({justified[0], justified[1]}), 50, 250));
  EXPECT_FALSE(side_looks_like_prose(refs(justified), 50, 400));

  EXPECT_FALSE(find_cross_region_table_merge_with(prose_beside_numbers(), whole_table));
}

// A column of short labels fills its side at single or one-and-a-half spacing as densely as prose
// does; its lines are too short to be running text, at every pitch from 12 to 16 points.
TEST(CrossRegionProse, ShortLabelsAreNotProseAtAnyPitch) {
  const char* const labels[] = {"Rent of the flat", "Power", "Water and waste", "Internet", "Home insurance"};
  for (const float pitch : {12.0f, 14.0f, 16.0f}) {
    SCOPED_TRACE(pitch);
    std::vector<types::ProjectedLine> left;
    for (std::size_t k = 0; k < 5; ++k) left.push_back(at(labels[k], 50, pitch * static_cast<float>(k), 90, {0}));
    EXPECT_FALSE(side_looks_like_prose(refs(left), 50, 140));
    std::vector<types::ProjectedLine> page = left;
    for (std::size_t k = 0; k < 5; ++k) page.push_back(at("85.50 EUR", 220, pitch * static_cast<float>(k), 50, {1}));
    EXPECT_TRUE(find_cross_region_table_merge_with(page, whole_table));
  }
}

TEST(CrossRegionFusion, SpacesStandForTheGapBetweenTheHalves) {
  struct Case {
    float right_x;
    std::size_t spaces;
  };
  // Left line x 50, width 60, font size 10: one space per 5 points, from 2 to 24.
  for (const Case c : {Case{200, 18}, Case{112, 2}, Case{500, 24}, Case{90, 2}}) {
    SCOPED_TRACE(c.right_x);
    types::ProjectedLine left = at("Rate", 50, 100, 60, {1, 0});
    types::ProjectedLine right = at("4 %", c.right_x, 98, 30, {1, 1}, 14);
    left.bold = true;
    right.bold = false;
    right.size_estimated = true;
    const types::ProjectedLine fused = fuse_cluster(Cluster{{left}, {right}}, {1});
    EXPECT_EQ(fused.text, "Rate" + std::string(c.spaces, ' ') + "4 %");
    EXPECT_EQ(fused.region_path, Path{1});
    EXPECT_EQ(fused.x, std::fmin(50.0f, c.right_x));
    EXPECT_EQ(fused.y, 98);
    EXPECT_EQ(fused.height, 14);
    EXPECT_EQ(fused.width, std::fmax(110.0f, c.right_x + 30) - fused.x);
    EXPECT_FALSE(fused.bold);
    EXPECT_TRUE(fused.size_estimated);
    EXPECT_EQ(fused.font_size, 10);
  }
}

TEST(CrossRegionFusion, RightToLeftRowStartsWithItsRightmostHalf) {
  types::ProjectedLine left = at("\u05E9\u05DC\u05D5\u05DD", 50, 0, 40, {0});
  types::ProjectedLine right = at("\u05E2\u05D5\u05DC\u05DD", 200, 0, 40, {1});
  const types::ProjectedLine fused = fuse_cluster(Cluster{{left}, {right}}, {});
  // Gap 200 - 90 = 110 measured from the left edge of the joined line: 22 spaces.
  EXPECT_EQ(fused.text, right.text + std::string(22, ' ') + left.text);
  EXPECT_TRUE(fused.rtl);
  ASSERT_EQ(fused.items.size(), 2u);
  EXPECT_EQ(fused.items[0].x, 50);
  EXPECT_EQ(fused.items[1].x, 200);
  EXPECT_EQ(fused.x, 50);
  EXPECT_EQ(fused.width, 190);
}

TEST(CrossRegionValidation, LongCellsKeepARunFromCounting) {
  // Five rows, ten filled cells, of which `long_cells` hold five words or more.
  for (const std::size_t long_cells : {std::size_t{3}, std::size_t{4}}) {
    SCOPED_TRACE(long_cells);
    TableRun detected;
    blocks::Table table;
    for (std::size_t k = 0; k < 10; k += 2) {
      const std::string a = k < long_cells ? "one two three four five" : "short";
      const std::string b = k + 1 < long_cells ? "one two three four five" : "short";
      table.rows.push_back({Cell{a, std::nullopt}, Cell{b, std::nullopt}});
    }
    detected.block = table;
    detected.end_line = 5;
    const auto merge = find_cross_region_table_merge_with(
        split_table(5), [&](std::span<const types::ProjectedLine>) { return std::vector<TableRun>{detected}; });
    ASSERT_TRUE(merge);
    ASSERT_EQ(merge->runs.size(), 1u);
    // Without the detected run the label/value fallback makes a table with a header row.
    EXPECT_EQ(merge->runs[0] == detected, long_cells == 3);
    EXPECT_EQ(merge->runs[0].detected_start, long_cells == 3 ? 0u : 1u);
  }
}

// Clusters of one label line (left, 10 high at `label_y`) and one value line (right) each.
std::vector<Cluster> label_rows(const std::vector<types::ProjectedLine>& labels,
                                const std::vector<types::ProjectedLine>& values) {
  std::vector<Cluster> clusters;
  for (std::size_t k = 0; k < std::max(labels.size(), values.size()); ++k) {
    Cluster c;
    if (k < labels.size()) c.left.push_back(labels[k]);
    if (k < values.size() && !values[k].text.empty()) c.right.push_back(values[k]);
    clusters.push_back(c);
  }
  return clusters;
}

TEST(CrossRegionLabelValue, WrappedLabelsStayOneAndTheFirstShortPairIsTheHeader) {
  // tol 6, so tol2 = 12 and a label 10 high continues the previous one up to 15 below it.
  const std::vector<types::ProjectedLine> labels = {at("Field", 50, 0, 40, {0}), at("Applicant", 50, 30, 40, {0}),
                                                    at("full name", 50, 55, 40, {0}), at("Born", 50, 80.5f, 40, {0})};
  const std::vector<types::ProjectedLine> values = {at("Value", 200, 0, 40, {1}), at("Ann Lee", 200, 30, 40, {1}),
                                                    at("", 200, 55, 40, {1}), at("1970", 200, 80.5f, 40, {1})};
  const auto run = label_value_table(label_rows(labels, values), 6);
  ASSERT_TRUE(run);
  const auto& table = std::get<blocks::Table>(run->block);
  ASSERT_TRUE(table.header);
  EXPECT_EQ(tables::testing::cell_texts(*table.header), (std::vector<std::string>{"Field", "Value"}));
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(tables::testing::cell_texts(table.rows[0]), (std::vector<std::string>{"Applicant full name", "Ann Lee"}));
  EXPECT_EQ(tables::testing::cell_texts(table.rows[1]), (std::vector<std::string>{"Born", "1970"}));
  EXPECT_EQ(table.rows[0][0].bbox, (types::Rect{50, 30, 40, 35}));
  EXPECT_EQ(run->first_line, 0u);
  EXPECT_EQ(run->end_line, 4u);
  EXPECT_EQ(run->detected_start, 1u);
  EXPECT_EQ(run->bbox, (types::Rect{50, 0, 190, 90.5f}));
}

TEST(CrossRegionLabelValue, RefusesTooFewPairsAndLongLabels) {
  // One pair per label, 40 points apart; the clusters refer to the lines, which must outlive them.
  struct Rows {
    std::vector<types::ProjectedLine> labels;
    std::vector<types::ProjectedLine> values;
    std::optional<TableRun> run() const { return label_value_table(label_rows(labels, values), 6); }
  };
  const auto rows = [](const std::vector<std::string>& label_texts) {
    Rows r;
    for (std::size_t k = 0; k < label_texts.size(); ++k) {
      r.labels.push_back(at(label_texts[k], 50, 40.0f * static_cast<float>(k), 40, {0}));
      r.values.push_back(at("v" + std::to_string(k), 200, 40.0f * static_cast<float>(k), 40, {1}));
    }
    return r;
  };
  EXPECT_TRUE(rows({"a", "b", "c"}).run());
  EXPECT_FALSE(rows({"a", "b"}).run());
  EXPECT_TRUE(rows({"a", std::string(60, 'x'), "c"}).run());
  EXPECT_FALSE(rows({"a", std::string(61, 'x'), "c"}).run());
  // A long first pair is no header; then three body rows.
  const auto no_header = rows({std::string(21, 'h'), "b", "c"}).run();
  ASSERT_TRUE(no_header);
  EXPECT_FALSE(std::get<blocks::Table>(no_header->block).header);
  EXPECT_EQ(std::get<blocks::Table>(no_header->block).rows.size(), 3u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::cross_region
