/*
 * Checks how items sharing a left, right or centre edge are gathered into anchor groups and how
 * unconvincing groups are thinned out again. The merge and the filters are tried one at a time on
 * hand-built maps, whose members are indices into the lines, so maps and lines have to be built to
 * match. The last cases build the groups of a whole block, also with coordinates that are not
 * numbers. Keys are quarter units: x 72 is key 288.
 */
#include "quorrel/projection/anchor_groups.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection {
namespace {

using testing::item;

// A map whose groups have the given sizes; members are numbered so their order can be followed.
AnchorMap map_of(const std::vector<std::pair<std::int32_t, std::size_t>>& groups) {
  AnchorMap map;
  std::size_t next = 0;
  for (const auto& [key, size] : groups) {
    for (std::size_t i = 0; i < size; ++i) map[key].push_back({next++, 0});
  }
  return map;
}

// Keeps the order of the members, which the merge cases compare too, but drops the item index.
std::vector<std::pair<std::int32_t, std::vector<std::size_t>>> layout(const AnchorMap& map) {
  std::vector<std::pair<std::int32_t, std::vector<std::size_t>>> out;
  for (const auto& [key, members] : map) {
    std::vector<std::size_t> lines;
    for (const AnchorMember& member : members) lines.push_back(member.line);
    out.emplace_back(key, lines);
  }
  return out;
}

TEST(AnchorKey, QuarterUnitsRoundedAndSaturated) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float position;
    std::int32_t key;
  };
  // -0.125 is half a quarter unit below zero and goes to -1, away from zero. Converting NaN or a
  // float beyond the integer's range is undefined in C++, hence the fixed results for them.
  for (const Case& c : {Case{72.1f, 288}, Case{72.0f, 288}, Case{71.9f, 288}, Case{72.13f, 289}, Case{-0.125f, -1},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{kInf, std::numeric_limits<std::int32_t>::max()},
                        Case{-kInf, std::numeric_limits<std::int32_t>::min()}, Case{1e10f, std::numeric_limits<std::int32_t>::max()}}) {
    EXPECT_EQ(anchor_key(c.position), c.key) << c.position;
  }
}

// Column edges drift by a unit or two between lines; without the merge one column would split
// into several thin groups and lose its alignment.
TEST(MergeNearbyAnchorGroups, LargerGroupTakesTheSmallerWithinTwoUnits) {
  struct Case {
    AnchorMap map;
    std::vector<std::pair<std::int32_t, std::vector<std::size_t>>> merged;
    const char* note;
  };
  // In the third case 288 first absorbs the 2 members of 292 and then, with 5, outnumbers the 4 of
  // 296; its original 3 would have lost. A distance of 8 quarter units, exactly 2 units, still
  // counts as near, while 9 does not.
  const std::vector<Case> cases = {
      {map_of({{288, 3}, {295, 5}}), {{295, {3, 4, 5, 6, 7, 0, 1, 2}}}, "the base goes to the end of the larger group"},
      {map_of({{288, 3}, {297, 5}}), {{288, {0, 1, 2}}, {297, {3, 4, 5, 6, 7}}}, "9 quarter units apart"},
      {map_of({{288, 3}, {292, 2}, {296, 4}}), {{288, {0, 1, 2, 3, 4, 5, 6, 7, 8}}}, "distance measured from the base"},
      {map_of({{288, 2}, {290, 2}}), {{288, {0, 1, 2, 3}}}, "a tie keeps the lower key"},
      {map_of({{std::numeric_limits<std::int32_t>::min(), 1}, {std::numeric_limits<std::int32_t>::max(), 1}}),
       {{std::numeric_limits<std::int32_t>::min(), {0}}, {std::numeric_limits<std::int32_t>::max(), {1}}},
       "the extreme keys do not overflow the distance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    AnchorMap map = c.map;
    merge_nearby_anchor_groups(map);
    EXPECT_EQ(layout(map), c.merged);
  }
}

// One line per item at the given y, every item at x 72.
std::vector<Line> column_at(const std::vector<float>& ys) {
  std::vector<Line> lines;
  for (float y : ys) lines.push_back({item("x", 72, y, 30, 10)});
  return lines;
}

AnchorMap one_group(std::size_t members) {
  AnchorMap map;
  for (std::size_t l = 0; l < members; ++l) map[288].push_back({l, 0});
  return map;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Two items far apart on a page are no column; the reach depends on the kind of edge.
TEST(DeltaMinFilter, MembersNeedANeighbourWithinTheirReach) {
  struct Case {
    std::vector<float> ys;
    float ratio;
    std::vector<std::size_t> kept;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{100, 350}, 0.25f, {}, "250 is not below 200"},
      {{100, 290}, 0.25f, {0, 1}, "190 is"},
      {{100, 200}, 0.17f, {0, 1}, "right edges reach 136"},
      {{100, 200}, 0.05f, {}, "centres reach 40"},
      {{600, 100, 150}, 0.25f, {1, 2}, "sorted by y first; the far member goes"},
      {{100}, 0.25f, {}, "a lone member goes"},
      {{kNaN, 100, -0.0f, 0.0f, 100, -kNaN},
       0.25f,
       {2, 3, 1, 4},
       "total order: -0 before +0, equal y in member order; NaN at either end has no neighbour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::vector<Line> lines = column_at(c.ys);
    AnchorMap map = one_group(c.ys.size());
    delta_min_filter(map, lines, 800, c.ratio);
    std::vector<std::size_t> kept;
    for (const auto& entry : map) {
      for (const AnchorMember& member : entry.second) kept.push_back(member.line);
    }
    EXPECT_EQ(kept, c.kept);
    // A group that loses its last member must leave the map too, not stay as an empty list.
    EXPECT_EQ(map.empty(), c.kept.empty());
  }
}

// Two items that happen to start at the same x with a paragraph running across that x between
// them are no column edge.
TEST(InterceptFilter, GroupsCrossedBetweenEveryPairAreRemoved) {
  const Line crossing = {item("paragraph running across", 50, 150, 300, 10)};
  const Line short_line = {item("short", 100, 140, 50, 10)};
  struct Case {
    std::vector<Line> lines;
    bool removed;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{column_at({100})[0], crossing, column_at({200})[0]}, true, "crossed"},
      {{column_at({100})[0], short_line, crossing, column_at({200})[0]}, true, "one crossing line per pair suffices"},
      {{column_at({100})[0], short_line, column_at({200})[0]}, false, "nothing reaches across"},
      {{column_at({100})[0], {item("p", 50, 100, 300, 10)}, column_at({200})[0]}, false,
       "a line starting at a member's y does not count"},
      {{column_at({100})[0], {item("edge", 72, 150, 300, 10)}, column_at({200})[0]}, false,
       "a line starting at the anchor does not cross it"},
      {{column_at({100})[0], crossing, column_at({200})[0], column_at({300})[0]}, false,
       "the second pair is not crossed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    AnchorMap map;
    for (std::size_t l = 0; l < c.lines.size(); ++l) {
      // The text is compared as well because the item called edge also starts at 72 but must not
      // become a member.
      if (c.lines[l].front().item.x == 72 && c.lines[l].front().item.text == "x") map[288].push_back({l, 0});
    }
    intercept_filter(map, c.lines);
    EXPECT_EQ(map.empty(), c.removed);
  }
}

TEST(AnchorGroupsForBlock, ColumnsOfTheBlockOnly) {
  std::vector<Line> lines = {{item("a", 72, 100, 30, 10), item("1.00", 300, 100, 20, 10)},
                             {item("b", 72.1f, 120, 40, 10), item("22.00", 295, 120, 25, 10)},
                             {},
                             {},
                             {item("c", 72, 300, 30, 10)}};
  const AnchorGroups groups = anchor_groups_for_block(lines, {0, 4}, 800);
  EXPECT_EQ(layout(groups.left), (std::vector<std::pair<std::int32_t, std::vector<std::size_t>>>{{288, {0, 1}}}));
  EXPECT_EQ(layout(groups.right), (std::vector<std::pair<std::int32_t, std::vector<std::size_t>>>{{1280, {0, 1}}}));
  EXPECT_TRUE(groups.center.empty());

  for (Line& line : lines) {
    for (types::ProjectedTextItem& projected : line) projected.was_rotated = true;
  }
  // The lines that gave groups above give none once every item is flagged, even with c inside the
  // block.
  const AnchorGroups rotated = build_anchor_groups(lines, {0, 5});
  EXPECT_TRUE(rotated.left.empty() && rotated.right.empty() && rotated.center.empty());
}

TEST(AnchorGroupsForBlock, NotANumberPositionsDoNotBreakTheGroups) {
  const std::vector<Line> lines = {{item("a", kNaN, 100, 30, 10)}, {item("b", 0, kNaN, kNaN, 10)},
                                   {item("c", 0, 120, 30, kNaN)}, {item("d", kNaN, kNaN, kNaN, kNaN)}};
  const AnchorGroups groups = anchor_groups_for_block(lines, {0, 4}, 800);
  // No particular grouping is expected, only indices that point at real items. The line is checked
  // first because the second check uses it as an index.
  for (const AnchorMap* map : {&groups.left, &groups.right, &groups.center}) {
    for (const auto& entry : *map) {
      for (const AnchorMember& member : entry.second) {
        ASSERT_LT(member.line, lines.size());
        ASSERT_LT(member.item, lines[member.line].size());
      }
    }
  }
}

}  // namespace
}  // namespace quorrel::projection
