// Seeded random line lists, NaN, infinite, overlapping and huge boxes included, through the
// run-level operations: nothing may crash, and every run found covers a non-empty stretch of the
// lines it was given.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/header_union.h"
#include "quorrel/markdown_layout/tables/inferred.h"
#include "quorrel/markdown_layout/tables/label_tables.h"
#include "quorrel/markdown_layout/tables/line_pieces.h"
#include "quorrel/markdown_layout/tables/run_finalize.h"
#include "quorrel/markdown_layout/tables/tests/random_lines.h"

namespace quorrel::markdown_layout::tables {
namespace {

// The bounds each run must keep: absorbing a header may move first_line up from detected_start but
// never below it, the stretch holds at least one line, and end_line is exclusive, so it may equal
// the line count.
void expect_within(const TableRun& run, std::size_t line_count) {
  EXPECT_LE(run.first_line, run.detected_start);
  EXPECT_LT(run.first_line, run.end_line);
  EXPECT_LE(run.end_line, line_count);
}

// Gives one to five tracks. About one in six is made of two unrelated coordinates, so x1 may lie
// left of x0 and the order of the tracks may break; the others start at ascending positions and
// are 0 to 59 wide.
std::vector<ColumnTrack> random_tracks(testing::RandomLines& random) {
  std::vector<ColumnTrack> tracks;
  for (const float x : random.ascending(1 + random.pick(5))) {
    tracks.push_back(random.pick(6) == 0 ? ColumnTrack{random.coordinate(), random.coordinate()}
                                         : ColumnTrack{x, x + static_cast<float>(random.pick(60))});
  }
  return tracks;
}

TEST(RunLevelRobustness, FinalisationOverRandomLines) {
  // The fixed seed repeats the same sequence of inputs on each run, so a failing round can be
  // reproduced.
  testing::RandomLines random(49);
  std::size_t found = 0;  // the lines must reach the paths that make runs
  for (int round = 0; round < 1500; ++round) {
    const auto lines = random.table_like_lines(1 + random.pick(12));
    const std::size_t start = random.pick(lines.size());
    // pick(n) stays below n, so the range is never empty and never passes the last line. With 5
    // lines and start 2, end is 3 to 5 and the floor below is 0 to 2.
    const std::size_t end = start + 1 + random.pick(lines.size() - start);
    const std::size_t floor = random.pick(start + 1);
    std::vector<RunRow> rows;
    for (std::size_t i = start; i < end; ++i) rows.push_back(RunRow{i, lines[i], split_cells(lines[i])});
    const auto tracks = random_tracks(random);
    // Half of the rounds draw the column count separately from 0 to 5, so it can be zero or
    // disagree with the number of tracks.
    const std::size_t columns = random.pick(2) == 0 ? tracks.size() : random.pick(6);
    if (auto run = finalize_table_run(lines, start, floor, rows, tracks, columns, end, random.pick(2) == 0)) {
      ++found;
      expect_within(*run, lines.size());
      // Header absorption must not reach above the floor, whatever the boxes look like.
      EXPECT_GE(run->first_line, floor);
      (void)run_body_tracks(*run, lines);
    }
    // The edges come straight from the random tracks, so they may be out of order, and the wanted
    // cell count of 0 to 6 may exceed them.
    std::vector<float> edges;
    for (const auto& t : tracks) edges.push_back(t.x0);
    (void)recover_merged_cell(split_cells(lines[start]), edges, random.pick(7));
  }
  // Without this the test would pass even if no round produced a run and the checks in the loop
  // were never reached.
  EXPECT_GT(found, 0u);
}

TEST(RunLevelRobustness, HeaderUnionOverRandomLines) {
  testing::RandomLines random(118);
  std::size_t found = 0;
  for (int round = 0; round < 1500; ++round) {
    const auto lines = random.table_like_lines(1 + random.pick(12));
    // start may equal the number of lines, a body after the last line, and floor may equal start,
    // which leaves nothing above to read.
    const std::size_t start = random.pick(lines.size() + 1);
    const std::size_t floor = random.pick(start + 1);
    const auto tracks = random_tracks(random);
    if (auto header = union_header_from_above(lines, start, floor, tracks, random.pick(2) == 0)) {
      ++found;
      // One header cell per track, empty or not, so that the header fits the body's columns.
      EXPECT_EQ(header->header.size(), tracks.size());
      EXPECT_GE(header->first_line, floor);
      // A header that was found has used at least one line above start.
      EXPECT_LT(header->first_line, start);
    }

    std::vector<TableRun> runs;
    std::size_t at = 0;
    // Cuts the page into adjoining stretches. Each end is at least at + 1, so the loop terminates.
    while (at < lines.size()) {
      const std::size_t end = at + 1 + random.pick(lines.size() - at);
      std::vector<RunRow> rows;
      for (std::size_t i = at; i < end; ++i) rows.push_back(RunRow{i, lines[i], split_cells(lines[i])});
      // Passing at as the floor too keeps a run from taking lines of the stretch before it, so the
      // collected runs are in page order and do not overlap.
      if (auto run = finalize_table_run(lines, at, at, rows, tracks, tracks.size(), end, false)) {
        runs.push_back(std::move(*run));
      }
      at = end;
    }
    // Changes the runs in place, so their bounds are checked only afterwards.
    absorb_cross_region_headers(lines, runs);
    for (const auto& run : runs) expect_within(run, lines.size());
  }
  EXPECT_GT(found, 0u);
}

TEST(RunLevelRobustness, InferredAndLabelTablesOverRandomLines) {
  testing::RandomLines random(121);
  // Counted separately, so that one kind of table being found cannot hide that the other never
  // was.
  std::size_t inferred = 0;
  std::size_t labelled = 0;
  for (int round = 0; round < 800; ++round) {
    const auto lines = random.table_like_lines(1 + random.pick(14));
    std::vector<std::vector<SpanPiece>> pieces;
    // One list of pieces per line, at the same index, as the detector takes both lists with a
    // shared start.
    for (const auto& l : lines) pieces.push_back(line_pieces(l));
    for (std::size_t start = 0; start < lines.size(); ++start) {
      const std::size_t floor = random.pick(start + 1);
      if (auto run = try_detect_table_inferred(lines, pieces, start, floor, random.pick(2) == 0, random.pick(2) == 0)) {
        ++inferred;
        expect_within(*run, lines.size());
        EXPECT_GE(run->first_line, floor);
      }
      const auto cells = split_cells(lines[start]);
      // A label table is tried from a pair of cells, so lines with any other number of cells are
      // passed over.
      if (cells.size() != 2) continue;
      if (auto run = try_label_table(lines, start, cells[0], cells[1])) {
        ++labelled;
        expect_within(*run, lines.size());
        // Unlike the inferred tables, a label table takes nothing from above: it begins at the
        // line it was tried on.
        EXPECT_EQ(run->first_line, start);
      }
    }
    // Fewer piece lists than lines: the lines without one have no pieces.
    pieces.resize(pieces.size() / 2);
    (void)try_detect_table_inferred(lines, pieces, 0, 0, true, true);
  }
  EXPECT_GT(inferred, 0u);
  EXPECT_GT(labelled, 0u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
