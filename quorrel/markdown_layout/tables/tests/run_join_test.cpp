/*
 * Checks when neighbouring table runs are joined into one, and the geometry helpers that such a
 * decision rests on. The helper tests feed bare tracks or lines to subset_mapping,
 * tracks_align_same and lines_bbox. The join tests lay out a page, cut it into runs with run_over,
 * and pass the runs in page order together with the same lines to join_adjacent_runs. A join shows
 * as fewer runs, with the line bounds, rows and header combined in the survivor.
 */
#include "quorrel/markdown_layout/tables/run_join.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::cell_texts;
using testing::row_at;
using testing::run_over;
using testing::Span;
using Texts = std::vector<std::string>;
using Lines = std::vector<types::ProjectedLine>;
using Tracks = std::vector<ColumnTrack>;

const std::vector<Span> kThree = {{"a", 100, 130}, {"b", 200, 230}, {"c", 300, 330}};
// The columns of kThree at the same extents, plus "m" between the first two, so the three narrow
// columns correspond to columns 0, 2 and 3 here.
const std::vector<Span> kFour = {{"a", 100, 130}, {"m", 150, 180}, {"b", 200, 230}, {"c", 300, 330}};

std::vector<Span> named(const std::vector<Span>& spans, const std::string& prefix) {
  std::vector<Span> out = spans;
  for (auto& s : out) s.text = prefix + s.text;
  return out;
}

const blocks::Table& table_of(const TableRun& run) { return std::get<blocks::Table>(run.block); }

// Entry i of the result is the wide track that narrow track i falls on. Skipping the middle track
// pairs 0 to 50 and 100 to 150 exactly, giving {0, 2}.
TEST(SubsetMapping, SkipsTheWideTrackThatCostsLeast) {
  const Tracks narrow = {{0, 50}, {100, 150}};
  EXPECT_EQ(subset_mapping(narrow, Tracks{{0, 50}, {60, 90}, {100, 150}}), (std::vector<std::size_t>{0, 2}));
  // Whichever wide track is skipped, the narrow track at 100 to 150 is left with a partner at 300
  // or beyond, so there is no mapping.
  EXPECT_FALSE(subset_mapping(narrow, Tracks{{0, 50}, {300, 350}, {400, 450}}));
  EXPECT_FALSE(subset_mapping(narrow, narrow));  // not one track more
  // An empty mapping is a success and differs from nullopt: there was nothing to place, and the
  // single wide track is the one skipped.
  EXPECT_EQ(subset_mapping(Tracks{}, Tracks{{0, 5}}), (std::vector<std::size_t>{}));
}

// The centres 5 and 8 are close enough, 5 and 12 are not. Tracks of different number never align,
// while two empty lists do.
TEST(TracksAlignSame, ComparesCentres) {
  EXPECT_TRUE(tracks_align_same(Tracks{{0, 10}}, Tracks{{3, 13}}));
  EXPECT_FALSE(tracks_align_same(Tracks{{0, 10}}, Tracks{{7, 17}}));
  EXPECT_FALSE(tracks_align_same(Tracks{{0, 10}}, Tracks{{0, 10}, {20, 30}}));
  EXPECT_TRUE(tracks_align_same(Tracks{}, Tracks{}));
}

// An empty range has no box. The end of 9 is cut to the two lines, whose cells reach from x 100 to
// 330 and from y 100 to 122.
TEST(LinesBbox, ClampsToTheLines) {
  const Lines lines = {row_at(100, kThree), row_at(112, kThree)};
  EXPECT_FALSE(lines_bbox(lines, 1, 1));
  const auto box = lines_bbox(lines, 0, 9);
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (types::Rect{100, 100, 230, 22}));
}

// The line between the runs belongs to neither, so joining has to make a row of it: 2 + 1 + 2 = 5
// rows. Its one cell goes into the first column and the row is padded to three cells, the padding
// having no box because nothing on the page stands behind it.
TEST(JoinAdjacentRuns, AShortLineBetweenTwoAlignedRunsJoinsThem) {
  struct Case {
    std::string between;
    bool joined;
  };
  for (const Case& c : {Case{"Continued", true}, Case{"See the notes below.", false}}) {
    SCOPED_TRACE(c.between);
    const Lines lines = {row_at(100, kThree), row_at(112, kThree), row_at(124, {{c.between, 100, 190}}),
                         row_at(136, kThree), row_at(148, kThree)};
    const auto joined = join_adjacent_runs({run_over(lines, 0, 2), run_over(lines, 3, 5)}, lines);
    ASSERT_EQ(joined.size(), c.joined ? 1u : 2u);
    if (!c.joined) continue;
    EXPECT_EQ(joined[0].first_line, 0u);
    EXPECT_EQ(joined[0].end_line, 5u);
    const auto& rows = table_of(joined[0]).rows;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(cell_texts(rows[2]), (Texts{"Continued", "", ""}));
    EXPECT_FALSE(rows[2][1].bbox);
  }
}

// Both lines in between are as short as one that would be joined, so it is their number that keeps
// the runs apart.
TEST(JoinAdjacentRuns, RunsTwoLinesApartStayApart) {
  const Lines lines = {row_at(100, kThree), row_at(112, kThree), row_at(124, {{"x", 100, 110}}),
                       row_at(136, {{"y", 100, 110}}), row_at(148, kThree), row_at(160, kThree)};
  EXPECT_EQ(join_adjacent_runs({run_over(lines, 0, 2), run_over(lines, 4, 6)}, lines).size(), 2u);
}

// When both runs have a header, the vertical gap decides: 20 points keeps two tables, 8 makes them
// one.
TEST(JoinAdjacentRuns, TwoHeadedTablesJoinOnlyWhenClose) {
  for (const float gap : {20.0f, 8.0f}) {
    SCOPED_TRACE(gap);
    Lines lines;
    for (int i = 0; i < 4; ++i) lines.push_back(row_at(100 + 12.0f * static_cast<float>(i), named(kThree, "p")));
    // Lines are 12 apart and 10 high, so the fourth ends at 100 + 36 + 10 = 146 and the second
    // table starts at 166 or 154.
    const float second = 100 + 36 + 10 + gap;  // the last line's bottom plus the gap
    for (int i = 0; i < 4; ++i) lines.push_back(row_at(second + 12.0f * static_cast<float>(i), named(kThree, "q")));
    const auto joined = join_adjacent_runs({run_over(lines, 0, 4, true), run_over(lines, 4, 8, true)}, lines);
    // The 10 only tells the two samples apart; it is not the limit used by the join.
    if (gap > 10) {
      EXPECT_EQ(joined.size(), 2u);
      continue;
    }
    ASSERT_EQ(joined.size(), 1u);
    const auto& table = table_of(joined[0]);
    EXPECT_EQ(cell_texts(*table.header), (Texts{"pa", "pb", "pc"}));
    // Three rows of the first table, the second table's header and its three rows.
    ASSERT_EQ(table.rows.size(), 7u);
    EXPECT_EQ(cell_texts(table.rows[3]), (Texts{"qa", "qb", "qc"}));  // the second header, now a row
  }
}

// The narrow run's rows are folded column by column into one header and placed on the wider
// table's columns. "Part" and "name" are joined with a space, "Unit" standing in both rows is kept
// once, and the column that the narrow run lacks gets an empty name. No row of the narrow run
// remains in the body.
TEST(JoinAdjacentRuns, ANarrowRunAboveAWiderTableBecomesItsHeader) {
  const Lines lines = {row_at(100, {{"Part", 100, 130}, {"Unit", 200, 230}, {"Cost", 300, 330}}),
                       row_at(112, {{"name", 100, 130}, {"Unit", 200, 230}, {"USD", 300, 330}}),
                       row_at(124, named(kFour, "1")), row_at(136, named(kFour, "2")),
                       row_at(148, named(kFour, "3"))};
  const auto joined = join_adjacent_runs({run_over(lines, 0, 2), run_over(lines, 2, 5)}, lines);
  ASSERT_EQ(joined.size(), 1u);
  const auto& table = table_of(joined[0]);
  ASSERT_TRUE(table.header);
  EXPECT_EQ(cell_texts(*table.header), (Texts{"Part name", "", "Unit", "Cost USD"}));
  // The boxes of "Part" (y 100) and "name" (y 112) united, 22 high.
  EXPECT_EQ((*table.header)[0].bbox, (types::Rect{100, 100, 30, 22}));
  EXPECT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(joined[0].first_line, 0u);
  // first_line moves up to the absorbed rows, while detected_start stays where the wider table
  // began.
  EXPECT_EQ(joined[0].detected_start, 2u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
