/*
 * Checks how table runs on neighbouring lines are fused into one table. Small helpers lay out
 * lines at fixed coordinates and half-open line ranges of them become runs. Clustering then either
 * returns one table built on the column anchors of all the lines, or hands the runs back
 * separately. The anchor step is also tested alone, as is the step that looks for tables on lines
 * no run covers. Expected trace text pins down why a union was refused, which the number of runs
 * alone can't show.
 */
#include "quorrel/markdown_layout/tables/run_cluster.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/line_pieces.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::cell_texts;
using testing::row_at;
using testing::run_over;
using testing::Span;
using Texts = std::vector<std::string>;
using Lines = std::vector<types::ProjectedLine>;

// A row with one short cell at each of `xs`, `size` points high, at height y.
types::ProjectedLine cells_at(float y, const std::vector<float>& xs, float size = 10) {
  std::vector<types::TextItem> items;
  for (const float x : xs) items.push_back(testing::item("w", x, 1, {}, y, size));
  return testing::line(items);
}

// Rows 10 points apart from y = 100 with cells 30 wide at `xs`.
void add_rows(Lines& lines, std::size_t count, const std::vector<float>& xs, const std::string& tag) {
  // Height and label both come from the current length of `lines`, not from `i`, so successive
  // calls continue down the page at the same pitch. After three rows tagged "a", the first "b" row
  // is "b3" at y = 130.
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<Span> spans;
    for (const float x : xs) spans.push_back({tag + std::to_string(lines.size()), x, x + 30});
    lines.push_back(row_at(100 + 10.0f * static_cast<float>(lines.size()), spans));
  }
}

// Throws if the run holds another kind of block, such as a grid fallback. The reference points
// into `run`, so the run must outlive it.
const blocks::Table& table_of(const TableRun& run) { return std::get<blocks::Table>(run.block); }

TEST(UnionAnchors, BinsNeedMoreEdgesInLongerStretches) {
  for (const std::size_t span : {30u, 25u}) {
    SCOPED_TRACE(span);
    Lines lines;
    for (std::size_t i = 0; i < span; ++i) {
      std::vector<float> xs = {100, 200};
      if (i < 2) xs.push_back(400);  // two edges: enough for 25 lines, too few for 30
      lines.push_back(cells_at(100 + 12.0f * static_cast<float>(i), xs));
    }
    EXPECT_EQ(union_anchors(lines, 0, span).size(), span == 30 ? 2u : 3u);
  }
}

TEST(UnionAnchors, MergeDistanceFollowsTheTextSize) {
  struct Case {
    float size;
    float second;
    std::vector<float> anchors;
  };
  // In the first case six edges at 100 and two at 114 average to 828 / 8 = 103.5, so the merged
  // anchor stays near the more frequent edge. The second case puts the edges 20 apart in the same
  // text size, which is too far to merge.
  const Case cases[] = {
      {12, 114, {(100 * 6 + 114 * 2) / 8.0f, 300}},  // 14 apart in 12-point text: merged by counts
      {12, 120, {100, 120, 300}},
      {8, 114, {100, 114, 300}},  // merge distance 12 in small text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.second);
    Lines lines;
    for (int i = 0; i < 6; ++i) {
      std::vector<float> xs = {100, 300};
      if (i < 2) xs = {100, c.second, 300};
      lines.push_back(cells_at(100 + 20.0f * static_cast<float>(i), xs, c.size));
    }
    EXPECT_EQ(union_anchors(lines, 0, lines.size()), c.anchors);
  }
}

// Three runs with 3, 4 and 3 columns on one 4-column grid.
Lines shifting_table() {
  Lines lines;
  add_rows(lines, 3, {100, 200, 300}, "a");
  add_rows(lines, 3, {100, 200, 300, 400}, "b");
  add_rows(lines, 3, {100, 200, 400}, "c");
  return lines;
}

TEST(ClusterRuns, ShiftingRunsBecomeOneUnionTable) {
  const Lines lines = shifting_table();
  // The switch is read once per process: trace first, in the child, before any other call.
  testing::expect_table_trace(
      [&] { (void)cluster_runs({run_over(lines, 0, 3), run_over(lines, 3, 6), run_over(lines, 6, 9)}, lines); },
      {"[tbl-cluster] merged 3 runs (lines 0..9) into one table"});
  const auto runs = cluster_runs({run_over(lines, 0, 3), run_over(lines, 3, 6), run_over(lines, 6, 9)}, lines);
  ASSERT_EQ(runs.size(), 1u);
  const auto& table = table_of(runs[0]);
  ASSERT_EQ(table.rows.size(), 9u);
  // The first run has nothing at 400 and the last nothing at 300. Each gap must stay an empty cell
  // in its own column, or later values would slide left under the wrong heading.
  EXPECT_EQ(cell_texts(table.rows[0]), (Texts{"a0", "a0", "a0", ""}));
  EXPECT_EQ(cell_texts(table.rows[8]), (Texts{"c8", "c8", "", "c8"}));
  EXPECT_EQ(runs[0].first_line, 0u);
  EXPECT_EQ(runs[0].end_line, 9u);
  EXPECT_EQ(runs[0].bbox, lines_bbox(lines, 0, 9));
}

TEST(ClusterRuns, PassesRepeatWhileTheyFuseRuns) {
  Lines lines;
  add_rows(lines, 3, {100, 200, 300, 400}, "a");
  add_rows(lines, 3, {100, 200, 300}, "b");
  add_rows(lines, 3, {100, 400, 500}, "c");  // one of three tracks meets the run above: apart at first
  add_rows(lines, 3, {100, 200, 400, 500}, "d");
  const auto runs = cluster_runs(
      {run_over(lines, 0, 3), run_over(lines, 3, 6), run_over(lines, 6, 9), run_over(lines, 9, 12)}, lines);
  // The first pass makes two unions of four columns, three of whose tracks meet; the second fuses
  // them on five anchors.
  ASSERT_EQ(runs.size(), 1u);
  // The unions hold 100, 200, 300, 400 and 100, 200, 400, 500; together that makes anchors at 100,
  // 200, 300, 400 and 500.
  EXPECT_EQ(table_of(runs[0]).rows.front().size(), 5u);
  EXPECT_EQ(runs[0].end_line, 12u);
}

// Only the tracks at 100 and 200 meet, and two of four is too few. Three of four is enough in the
// test above, so the two tests hold the limit from both sides.
TEST(ClusterRuns, RunsWhoseTracksDoNotMeetStayApart) {
  Lines lines;
  add_rows(lines, 3, {100, 200, 300, 400}, "a");
  add_rows(lines, 3, {100, 200, 600, 700}, "b");
  const auto cluster = [&] { return cluster_runs({run_over(lines, 0, 3), run_over(lines, 3, 6)}, lines); };
  testing::expect_table_trace([&] { (void)cluster(); },
                              {"[tbl-cluster] adjacency reject @0..6: tracks 2/4 matched "
                               "(narrow=[100-130,200-230,300-330,400-430] wide=[100-130,200-230,600-630,700-730])"});
  EXPECT_EQ(cluster().size(), 2u);
}

// Two runs of two rows with `captions` one-cell lines between them.
Lines captioned(std::size_t captions) {
  Lines lines;
  add_rows(lines, 2, {100, 200, 300}, "a");
  for (std::size_t i = 0; i < captions; ++i) {
    // The text spans 150 to 190, between the columns at 100-130 and 200-230, so it overlaps
    // neither. The double space is deliberate: the table cell is expected to hold a single one.
    lines.push_back(row_at(100 + 10.0f * static_cast<float>(lines.size()), {{"Note  well", 150, 190}}));
  }
  add_rows(lines, 2, {100, 200, 300}, "b");
  return lines;
}

std::vector<TableRun> cluster_captioned(const Lines& lines, std::size_t captions) {
  // The caption lines belong to neither run. They can enter a table only when the union takes in
  // the whole range from the first run's start to the last run's end.
  return cluster_runs({run_over(lines, 0, 2), run_over(lines, 2 + captions, lines.size())}, lines);
}

TEST(ClusterRuns, AnUnbinnableLineKeepsItsText) {
  const Lines lines = captioned(1);
  const auto runs = cluster_captioned(lines, 1);
  ASSERT_EQ(runs.size(), 1u);
  const auto& rows = table_of(runs[0]).rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(cell_texts(rows[2]), (Texts{"Note well", "", ""}));
  // The cell keeps the box of the whole caption line, not that of the first column it is placed
  // in.
  EXPECT_EQ(rows[2][0].bbox, line_box(lines[2]));
}

TEST(ClusterRuns, ARightAlignedShortValueKeepsItsColumn) {
  Lines lines;
  add_rows(lines, 2, {100, 200, 300}, "a");
  // "-" ends where the values above it end, far right of its column's left edge.
  lines.push_back(row_at(120, {{"Arunachal", 100, 130}, {"-", 226, 230}, {"38.91", 300, 330}}));
  add_rows(lines, 2, {100, 200, 300}, "b");
  const auto runs = cluster_runs({run_over(lines, 0, 2), run_over(lines, 3, lines.size())}, lines);
  ASSERT_EQ(runs.size(), 1u);
  const auto& rows = table_of(runs[0]).rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(cell_texts(rows[2]), (Texts{"Arunachal", "-", "38.91"}));
}

// Two of six lines without a column refuse the union, whereas one of five is accepted above. A
// refusal leaves both input runs in the result.
TEST(ClusterRuns, TooManyUnbinnableLinesRejectTheUnion) {
  const Lines lines = captioned(2);
  testing::expect_table_trace([&] { (void)cluster_captioned(lines, 2); },
                              {"[tbl-cluster] reject: 2/6 lines unbinnable",
                               "[tbl-cluster] union build failed for 2 runs @0..6"});
  EXPECT_EQ(cluster_captioned(lines, 2).size(), 2u);
}

// The second run is four columns wide, but the union finds only three anchors. Fusing would cost
// that run a column, so both stay as they were.
TEST(ClusterRuns, FewerAnchorsThanTheWidestRunRejectTheUnion) {
  Lines lines;
  add_rows(lines, 3, {100, 200, 300}, "a");
  add_rows(lines, 1, {100, 200, 300, 400}, "b");  // one edge at 400: no bin of its own
  add_rows(lines, 1, {100, 200, 300}, "b");
  const auto cluster = [&] { return cluster_runs({run_over(lines, 0, 3), run_over(lines, 3, 5)}, lines); };
  testing::expect_table_trace([&] { (void)cluster(); },
                              {"[tbl-cluster] reject: 3 tracks < widest fragment 4 ([100,200,300])"});
  EXPECT_EQ(cluster().size(), 2u);
  EXPECT_TRUE(cluster_runs({}, lines).empty());
}

TEST(AddUncoveredInferred, KeepsOnlyTablesInsideTheirStretch) {
  // The title sits 12 points above the first row, the same pitch as the rows, so spacing doesn't
  // set it apart.
  Lines lines = {row_at(88, {{"Quarterly figures", 100, 190}})};
  for (int i = 0; i < 6; ++i) {
    const float y = 100 + 12.0f * static_cast<float>(i);
    lines.push_back(row_at(y, {{"r" + std::to_string(i), 100, 130}, {"1", 200, 230}, {"2", 300, 330}}));
  }
  std::vector<std::vector<SpanPiece>> pieces;
  // One entry per line in the same order, so this has to run after the last line is added.
  for (const auto& l : lines) pieces.push_back(line_pieces(l));

  const auto found = add_uncovered_inferred({}, lines, pieces);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].end_line, lines.size());

  TableRun blocker;
  blocker.block = blocks::GridFallback{};
  blocker.first_line = 3;
  blocker.end_line = 5;
  const auto kept = add_uncovered_inferred({blocker}, lines, pieces);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].first_line, 3u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
