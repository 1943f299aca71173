// Seeded random lines, NaN, infinite, negative and huge boxes included, through every row-level
// operation: nothing may crash, and the pieces of a line stay non-empty and sorted by x0.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/numeric/numeric.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/line_pieces.h"
#include "quorrel/markdown_layout/tables/tests/random_lines.h"

namespace quorrel::markdown_layout::tables {
namespace {

TEST(RowLevelRobustness, RandomLinesNeverBreakTheOperations) {
  // The fixed seed makes a failing round come back on the next run.
  testing::RandomLines random(47);
  for (int round = 0; round < 3000; ++round) {
    const types::ProjectedLine l = random.line();
    const types::ProjectedLine next = random.line();

    const auto pieces = line_pieces(l);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_FALSE(pieces[i].text.empty());
      if (i > 0) {
        // With plain less-than, a NaN x0 would compare false and pass in any position; the total
        // order ranks it. Equal x0 values are allowed.
        EXPECT_FALSE(zyvocr::base::numeric::totalOrderLess(pieces[i].x0, pieces[i - 1].x0));
      }
    }
    for (const auto& cell : split_cells(l)) EXPECT_FALSE(cell.text.empty());

    const std::vector<float> anchors = random.ascending(1 + random.pick(5));
    (void)cells_from_pieces(pieces, anchors, random.pick(2) == 0);
    std::vector<ColumnTrack> tracks;
    // A track's right edge may be NaN, infinite or left of its start, so matching must cope with
    // broken extents.
    for (const float a : anchors) tracks.push_back({a, a + random.coordinate()});
    for (const auto& cell : split_cells(l)) {
      // No match is a valid answer; only a returned index is held to the range of tracks.
      const auto idx = match_track_idx(cell, tracks);
      if (idx) {
        EXPECT_LT(*idx, tracks.size());
      }
    }
    (void)lines_adjacent(l, next);

    // Two boundaries at least give one column and one row. The row index drawn below is then under
    // ys.size() - 1: three boundaries make rows 0 and 1.
    const std::vector<float> xs = random.ascending(2 + random.pick(5));
    const std::vector<float> ys = random.ascending(2 + random.pick(4));
    CellGrid grid = CellGrid::over(xs, ys);
    PlacementCounts counts;
    place_line_in_grid(grid, xs, ys, l, random.pick(ys.size() - 1), counts);
    // Straddling items are counted among the placed ones, so their share cannot exceed 1.
    EXPECT_LE(counts.straddling, counts.placed);

    // The result is not checked here; the call only has to survive special values, as do the
    // others whose result is dropped.
    std::vector<float> values = {random.coordinate(), random.coordinate(), random.coordinate()};
    dedup_close(values);
    (void)split_text_at_x_anchors(l.text, anchors, random.coordinate(), random.coordinate());
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
