#include "quorrel/markdown_layout/tables/column_tracks.h"

#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::tables {
namespace {

types::ProjectedLine box(float y, float height) {
  types::ProjectedLine l;
  l.y = y;
  l.height = height;
  return l;
}

TEST(LineAdjacency, GapWithinMinusOneToTwoAndAHalfLineHeights) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float ay, ah, by, bh;
    bool adjacent;
  } cases[] = {
      {0, 10, 35, 10, true},   // 25 below the bottom
      {0, 10, 36, 10, false},  // 26
      {0, 10, 0, 10, true},    // overlapping by a line height
      {0, 10, -0.5f, 10, false},
      {0, 10, 30, nan, true},   // the NaN height takes the other's
      {0, nan, 5, 10, false},   // no bottom, no gap
      {0, 0.2f, 2.6f, 0.5f, true},  // heights below 1 use 1
      {0, 0.2f, 2.8f, 0.5f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines_adjacent(box(c.ay, c.ah), box(c.by, c.bh)), c.adjacent) << c.ay << " " << c.by;
  }
}

TEST(MatchTrack, CentreThenLeftThenRightEdge) {
  const std::vector<ColumnTrack> tracks = {{0, 40}, {50, 90}, {200, 260}};
  const auto match = [&](float x0, float x1) { return match_track_idx(TableCell{"", x0, x1, false}, tracks); };
  EXPECT_EQ(match(10, 20), 0u);
  EXPECT_EQ(match(44, 47), 1u);  // centre 45.5 in both widened tracks, 24.5 from the second midpoint
  EXPECT_EQ(match(40, 50), 0u);  // centre 45 is 25 from both midpoints: the earlier keeps it
  EXPECT_EQ(match(196, 400), 2u);  // centre 298 outside, left edge within 6
  EXPECT_EQ(match(100, 262), 2u);  // centre 181 outside, right edge within 6
  EXPECT_EQ(match(140, 150), std::nullopt);
  EXPECT_EQ(match_track_idx(TableCell{"", 10, 20, false}, {}), std::nullopt);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
