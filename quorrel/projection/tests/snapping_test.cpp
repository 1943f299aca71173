#include "quorrel/projection/snapping.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection {
namespace {

using testing::item;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

LineMetas metas_for(const std::vector<Line>& lines) {
  LineMetas metas;
  for (const Line& line : lines) metas.emplace_back(line.size());
  return metas;
}

Block whole(const std::vector<Line>& lines) { return {0, lines.size()}; }

// One line per x, each holding one item of width 20 (text "w").
std::vector<Line> column_lines(const std::vector<float>& xs) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < xs.size(); ++i) lines.push_back({item("w", xs[i], 10.0f * static_cast<float>(i), 20, 10)});
  return lines;
}

std::vector<AnchorMember> members_of(const AnchorMap& map, std::int32_t key) {
  const auto found = map.find(key);
  return found == map.end() ? std::vector<AnchorMember>{} : found->second;
}

// A column edge drifts by a few units between lines; an item of a neighbouring line that misses
// the group by a little must still line up with it.
TEST(AdoptNeighbourItems, NearestKeyOfTheLineAboveOrBelowWithinFourUnits) {
  struct Case {
    float x;
    std::vector<AnchorMember> members;
    const char* note;
  };
  for (const Case& c : {Case{104.0f, {{0, 0}, {2, 0}, {1, 0}}, "exactly 4 units: adopted"},
                        Case{104.25f, {{0, 0}, {2, 0}}, "4.25 units: not adopted"},
                        Case{96.0f, {{0, 0}, {2, 0}, {1, 0}}, "to the left as well"}}) {
    SCOPED_TRACE(c.note);
    const std::vector<Line> lines = column_lines({100, c.x, 100});
    AnchorGroups groups;
    groups.left[400] = {{0, 0}, {2, 0}};
    adopt_neighbour_items(groups, lines, whole(lines));
    EXPECT_EQ(members_of(groups.left, 400), c.members);
  }
}

TEST(AdoptNeighbourItems, PreviousLineKeepsATieAndOnlyBlockLinesAreSearched) {
  // The item at 102 is 2 from the key 400 of the line above and 2 from the key 416 below.
  std::vector<Line> lines = column_lines({100, 102, 104});
  AnchorGroups groups;
  groups.left[400] = {{0, 0}};
  groups.left[416] = {{2, 0}};
  adopt_neighbour_items(groups, lines, whole(lines));
  EXPECT_EQ(members_of(groups.left, 400), (std::vector<AnchorMember>{{0, 0}, {1, 0}}));
  EXPECT_EQ(members_of(groups.left, 416), (std::vector<AnchorMember>{{2, 0}}));

  // A block starting at line 1 never looks at line 0, and a re-laid rotated item never joins.
  groups.left.clear();
  groups.left[400] = {{0, 0}};
  groups.left[800] = {{3, 0}};
  lines = column_lines({100, 101, 200, 200});
  lines[2][0].was_rotated = true;
  adopt_neighbour_items(groups, lines, {1, 4});
  EXPECT_EQ(members_of(groups.left, 400), (std::vector<AnchorMember>{{0, 0}}));
  EXPECT_EQ(members_of(groups.left, 800), (std::vector<AnchorMember>{{3, 0}}));
}

TEST(AdoptNeighbourItems, EachKindMeasuresItsOwnPosition) {
  // Right edges at 120, 123 and 120: the middle item joins the right group only (its left edge
  // and centre are 3 units off too, but those maps have no group).
  std::vector<Line> lines = {{item("w", 100, 0, 20, 10)}, {item("w", 103, 10, 20, 10)}, {item("w", 100, 20, 20, 10)}};
  AnchorGroups groups;
  groups.right[480] = {{0, 0}, {2, 0}};
  adopt_neighbour_items(groups, lines, whole(lines));
  EXPECT_EQ(members_of(groups.right, 480), (std::vector<AnchorMember>{{0, 0}, {2, 0}, {1, 0}}));
  EXPECT_TRUE(groups.left.empty());
  EXPECT_TRUE(groups.center.empty());
}

// Without groups of two, nothing is a column: every item is placed on its own.
TEST(DropSmallGroups, ABlockOfLoneEdgesLeavesEveryItemFloating) {
  const std::vector<Line> lines = {{item("a", 10, 0, 20, 10), item("b", 60, 0, 20, 10)}, {item("c", 30, 10, 20, 10)}};
  AnchorGroups groups = build_anchor_groups(lines, whole(lines));
  groups.left[120].push_back({1, 0});  // one group of two survives in the left map
  drop_small_groups(groups);
  EXPECT_EQ(groups.left.size(), 1u);
  EXPECT_TRUE(groups.right.empty());
  EXPECT_TRUE(groups.center.empty());

  groups.left.clear();
  LineMetas metas = metas_for(lines);
  snap_items(groups, lines, whole(lines), metas, page_width_metrics(600), false);
  for (const auto& line : metas) {
    for (const BoxMeta& meta : line) EXPECT_FALSE(meta.snap.has_value());
  }
  const KeyLists keys = make_key_lists(groups, lines, whole(lines), metas);
  EXPECT_FALSE(keys.anchors_left());
  EXPECT_EQ(keys.floating, (std::vector<std::int32_t>{40, 120, 240}));
}

// Groups of the given sizes at keys 0 (left), 1000 (right) and 2000 (centre); the item under test
// is line 0, item 0, with the keys of the groups that exist.
TEST(ChooseSnapKinds, LeftWinsTiesAndNearTiesRightWinsOverCenter) {
  struct Case {
    std::size_t left, right, center;
    std::optional<SnapKind> snap;
  };
  const std::vector<Case> cases = {
      {4, 5, 0, SnapKind::Left},   {3, 4, 0, SnapKind::Right},  {2, 2, 3, SnapKind::Center},
      {0, 2, 2, SnapKind::Right},  {2, 2, 2, SnapKind::Left},   {0, 0, 2, SnapKind::Center},
      {0, 0, 0, std::nullopt},     {8, 10, 0, SnapKind::Left},  {8, 11, 0, SnapKind::Right},
      {4, 5, 5, SnapKind::Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "L" << c.left << " R" << c.right << " C" << c.center);
    AnchorGroups groups;
    LineMetas metas(1, std::vector<BoxMeta>(1));
    const auto add = [&](AnchorMap& map, std::int32_t key, std::size_t size, std::optional<std::int32_t> BoxMeta::*field) {
      if (size == 0) return;
      for (std::size_t i = 0; i < size; ++i) map[key].push_back({0, 0});
      metas[0][0].*field = key;
    };
    add(groups.left, 0, c.left, &BoxMeta::left_key);
    add(groups.right, 1000, c.right, &BoxMeta::right_key);
    add(groups.center, 2000, c.center, &BoxMeta::center_key);
    choose_snap_kinds(groups, {0, 1}, metas);
    EXPECT_EQ(metas[0][0].snap, c.snap);
  }
}

// A right group of `total` members, all ending at 140; the first `with_left` of them also have a
// left key and start at 100, the others start at `other_x`. The item under test is the last one.
struct GroupFixture {
  std::vector<Line> lines;
  AnchorGroups groups;
  LineMetas metas;
};

GroupFixture right_group(std::size_t total, std::size_t with_left, float other_x) {
  GroupFixture f;
  for (std::size_t i = 0; i < total; ++i) {
    const float x = i < with_left ? 100.0f : other_x;
    f.lines.push_back({item("amount", x, 10.0f * static_cast<float>(i), 140.0f - x, 10)});
    f.groups.right[560].push_back({i, 0});
  }
  f.metas = metas_for(f.lines);
  for (std::size_t i = 0; i < total; ++i) {
    f.metas[i][0].right_key = 560;
    f.metas[i][0].snap = SnapKind::Right;
    if (i < with_left) f.metas[i][0].left_key = 400;
  }
  return f;
}

// A left-aligned column whose entries happen to end together is no right-aligned column: its
// stray member without a left edge must not be pulled to the right.
TEST(RightFixup, TakesTheRightSnapBackOnlyAtAndBeyondItsEdges) {
  struct Case {
    std::size_t total, with_left;
    float x;
    bool unsnapped;
    const char* note;
  };
  // W = 400: a quarter width is 100 and median_x is 100.
  for (const Case& c : {Case{10, 9, 200, true, "10 members, 9 with a left key, x exactly 0.25 W away"},
                        Case{10, 9, 200.5f, false, "a little more than 0.25 W away"},
                        Case{9, 8, 200, false, "9 members"},
                        Case{10, 8, 200, false, "8 of 10 with a left key"},
                        Case{12, 11, 20, true, "to the left of median_x"}}) {
    SCOPED_TRACE(c.note);
    GroupFixture f = right_group(c.total, c.with_left, c.x);
    right_fixup(f.groups, f.lines, whole(f.lines), f.metas, page_width_metrics(400).quarter_width, false);
    const BoxMeta& last = f.metas.back()[0];
    EXPECT_EQ(!last.snap.has_value(), c.unsnapped);
    EXPECT_EQ(!last.right_key.has_value(), c.unsnapped);
    // Members with a left key are never touched.
    EXPECT_EQ(f.metas[0][0].snap, SnapKind::Right);
  }
}

TEST(RightFixup, TraceNamesTheGroupAndTheItem) {
  GroupFixture f = right_group(10, 9, 200);
  f.lines.back()[0].item.text = "A stray entry whose text is longer than thirty characters";
  ::testing::internal::CaptureStderr();
  right_fixup(f.groups, f.lines, whole(f.lines), f.metas, 100, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[debug] FIXUP unsnap: line=9 right_anchor=560 total=10 has_left=9 median_x=100.0 item_x=200.0 "
            "text='A stray entry whose text is lo'\n");
}

// The group's median x is the middle of its left-edged members' x values sorted in total order
// (NaN last), not of the members in line order.
TEST(RightFixup, MedianXOfTheSortedLeftEdges) {
  GroupFixture f = right_group(10, 9, 120);
  const std::vector<float> xs = {kNaN, 10, 80, 20, 70, 30, 60, 40, 50};
  for (std::size_t i = 0; i < xs.size(); ++i) f.lines[i][0].item.x = xs[i];
  ::testing::internal::CaptureStderr();
  right_fixup(f.groups, f.lines, whole(f.lines), f.metas, 100, true);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find(" median_x=50.0 item_x=120.0 "), std::string::npos) << trace;
}

// A left group of `total` members at key `key`, `right_snapped` of them snapped Right (with a right
// key), the rest snapped Left without a right key.
GroupFixture left_group(std::int32_t key, std::size_t total, std::size_t right_snapped) {
  GroupFixture f;
  for (std::size_t i = 0; i < total; ++i) {
    f.lines.push_back({item("12", static_cast<float>(key) / 4, 10.0f * static_cast<float>(i), 10, 10)});
    f.groups.left[key].push_back({i, 0});
  }
  f.metas = metas_for(f.lines);
  for (std::size_t i = 0; i < total; ++i) {
    BoxMeta& meta = f.metas[i][0];
    meta.left_key = key;
    meta.snap = i < right_snapped ? SnapKind::Right : SnapKind::Left;
    if (i < right_snapped) meta.right_key = key + 40;
  }
  return f;
}

// Short entries of a right-aligned column start together by chance; held at their left edge they
// would break the column. Only right of about 0.4 W: a text column at the margin stays left.
TEST(LeftFixup, UnsnapsTheLeftMembersOfAMostlyRightSnappedGroup) {
  struct Case {
    std::int32_t key;
    std::size_t total, right_snapped;
    bool unsnapped;
    const char* note;
  };
  // W = 400: the key threshold is round(1.6 x 400) = 640.
  for (const Case& c : {Case{640, 4, 2, true, "exactly 4 members, 2 snapped Right, at the threshold"},
                        Case{639, 4, 2, false, "left of the threshold"},
                        Case{640, 4, 1, false, "a quarter snapped Right"},
                        Case{640, 3, 2, false, "3 members"},
                        Case{900, 6, 3, true, "half of 6"}}) {
    SCOPED_TRACE(c.note);
    GroupFixture f = left_group(c.key, c.total, c.right_snapped);
    left_fixup(f.groups, f.lines, whole(f.lines), f.metas, page_width_metrics(400).key_threshold, false);
    for (std::size_t i = 0; i < c.total; ++i) {
      const BoxMeta& meta = f.metas[i][0];
      if (i < c.right_snapped) {
        EXPECT_EQ(meta.snap, SnapKind::Right);
        continue;
      }
      EXPECT_EQ(meta.left_unsnapped, c.unsnapped);
      EXPECT_EQ(meta.snap, c.unsnapped ? std::nullopt : std::optional<SnapKind>(SnapKind::Left));
      EXPECT_EQ(meta.left_key.has_value(), !c.unsnapped);
    }
  }
}

TEST(LeftFixup, TraceNamesTheGroupAndTheItem) {
  GroupFixture f = left_group(640, 4, 2);
  ::testing::internal::CaptureStderr();
  left_fixup(f.groups, f.lines, whole(f.lines), f.metas, 640, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[debug] FIXUP left-unsnap: line=2 left_anchor=640 total=4 right_snapped=2 text='12'\n"
            "[debug] FIXUP left-unsnap: line=3 left_anchor=640 total=4 right_snapped=2 text='12'\n");
}

// The spaces an item wants in front of it: none for touching pieces, one between words, more
// between columns, fewer where the item follows no column anyway.
TEST(AssignShouldSpace, FromTheGapToThePreviousItem) {
  struct Case {
    float previous_width;  // of the text "ab": a character width of half of it
    float gap;
    std::optional<SnapKind> previous_snap, snap;
    bool left_unsnapped;
    std::size_t spaces;
    const char* note;
  };
  const std::optional<SnapKind> none;
  const std::optional<SnapKind> left = SnapKind::Left, right = SnapKind::Right, center = SnapKind::Center;
  // W = 1000 (a tenth is 100), median width 5; no middle gutter (both items left of 500).
  const std::vector<Case> cases = {
      {4, 2, none, none, false, 0, "a gap of exactly 2"},
      {4, 4, none, none, false, 1, "exactly twice the character width"},
      {4, 4.5f, left, left, false, 2, "near and snapped Left: wide"},
      {4, 100, left, left, false, 4, "0.1 W: far"},
      {4, 100, center, center, false, 4, "far, both snapped"},
      {40, 100, none, none, false, 2, "far, no snap, at most 8 character widths"},
      {4, 100, none, none, false, 4, "far, no snap, more than 8 character widths"},
      {4, 100, none, none, true, 2, "far, more than 8 character widths, but left_unsnapped"},
      {4, 100, center, none, false, 4, "the previous item snaps, this one not"},
      {40, 50, none, center, false, 1, "near, at most 8 character widths, one without a snap"},
      {40, 50, right, none, false, 2, "after a Right snap: wide"},
      {4, kNaN, none, none, false, 2, "a NaN gap is neither near nor wide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::vector<Line> lines = {{item("ab", 10, 0, c.previous_width, 10),
                                      item("cd", 10 + c.previous_width + c.gap, 0, 10, 10)}};
    LineMetas metas = metas_for(lines);
    metas[0][0].snap = c.previous_snap;
    metas[0][1].snap = c.snap;
    metas[0][1].left_unsnapped = c.left_unsnapped;
    assign_should_space(lines, whole(lines), metas, page_width_metrics(1000), 5);
    EXPECT_EQ(metas[0][0].should_space, 0u);
    EXPECT_EQ(metas[0][1].should_space, c.spaces);
  }
}

TEST(AssignShouldSpace, MiddleGutterAndRenderedNeighbours) {
  // A gap of 60 (< 0.1 W, > 2 median widths) across the middle of the page: far.
  std::vector<Line> lines = {{item("ab", 440, 0, 20, 10), item("cd", 520, 0, 10, 10)}};
  LineMetas metas = metas_for(lines);
  metas[0][0].snap = SnapKind::Left;
  metas[0][1].snap = SnapKind::Left;
  assign_should_space(lines, whole(lines), metas, page_width_metrics(1000), 5);
  EXPECT_TRUE(has_middle_gutter(lines[0], 500, 5));
  EXPECT_EQ(metas[0][1].should_space, 4u);

  // After a rendered item nothing is wanted; a rendered item keeps its value.
  metas[0][0].rendered = true;
  metas[0][1].should_space = 7;
  assign_should_space(lines, whole(lines), metas, page_width_metrics(1000), 5);
  EXPECT_EQ(metas[0][1].should_space, 0u);
  metas[0][1].rendered = true;
  metas[0][1].should_space = 7;
  assign_should_space(lines, whole(lines), metas, page_width_metrics(1000), 5);
  EXPECT_EQ(metas[0][1].should_space, 7u);
}

TEST(KeyLists, AnchorKeysAscendingAndDistinctFloatingPositions) {
  const std::vector<Line> lines = {{item("a", 10, 0, 5, 10), item("b", 30, 0, 5, 10)},
                                   {item("c", 10, 10, 5, 10), item("d", 20, 10, 5, 10)}};
  AnchorGroups groups;
  groups.left[40] = {{0, 0}, {1, 0}};
  groups.right[300] = {};
  groups.right[-8] = {};
  LineMetas metas = metas_for(lines);
  metas[0][0].snap = SnapKind::Left;
  metas[1][0].snap = SnapKind::Left;
  metas[1][1].rendered = true;
  const KeyLists keys = make_key_lists(groups, lines, whole(lines), metas);
  EXPECT_EQ(keys.left, (std::deque<std::int32_t>{40}));
  EXPECT_EQ(keys.right, (std::deque<std::int32_t>{-8, 300}));
  EXPECT_TRUE(keys.center.empty());
  EXPECT_EQ(keys.floating, (std::vector<std::int32_t>{120}));
}

TEST(NextAnchor, SmallestKeyLeftBeforeRightBeforeCenter) {
  KeyLists keys;
  EXPECT_EQ(next_anchor(keys), std::nullopt);
  keys.left = {40, 80};
  keys.right = {40};
  keys.center = {12};
  EXPECT_EQ(next_anchor(keys), (AnchorRef{SnapKind::Center, 12}));
  keys.center = {40};
  EXPECT_EQ(next_anchor(keys), (AnchorRef{SnapKind::Left, 40}));
  keys.left.pop_front();
  EXPECT_EQ(next_anchor(keys), (AnchorRef{SnapKind::Right, 40}));
}

TEST(AnchorMembers, ByKeyAndSnapAmongUnrenderedItems) {
  using Key = std::optional<std::int32_t>;
  const auto meta = [](Key left, Key right, Key center, std::optional<SnapKind> snap, bool rendered = false) {
    BoxMeta m;
    m.left_key = left;
    m.right_key = right;
    m.center_key = center;
    m.snap = snap;
    m.rendered = rendered;
    return m;
  };
  LineMetas metas(3, std::vector<BoxMeta>(2));
  metas[0][0] = meta(40, {}, {}, SnapKind::Left);
  metas[0][1] = meta(40, 90, {}, SnapKind::Right);
  metas[1][0] = meta(40, {}, {}, {});  // no snap: still placed with its left group
  metas[1][1] = meta(40, {}, 60, SnapKind::Center);
  metas[2][0] = meta(40, {}, {}, SnapKind::Left, true);
  metas[2][1] = meta({}, 90, {}, SnapKind::Right);
  EXPECT_EQ(anchor_members({SnapKind::Left, 40}, {0, 3}, metas), (std::vector<AnchorMember>{{0, 0}, {1, 0}}));
  EXPECT_EQ(anchor_members({SnapKind::Right, 90}, {0, 3}, metas), (std::vector<AnchorMember>{{0, 1}, {2, 1}}));
  EXPECT_EQ(anchor_members({SnapKind::Center, 60}, {0, 3}, metas), (std::vector<AnchorMember>{{1, 1}}));
  EXPECT_EQ(anchor_members({SnapKind::Right, 90}, {1, 3}, metas), (std::vector<AnchorMember>{{2, 1}}));
}

TEST(MissingSpaces, CountsTrailingWhitespaceAlreadyThere) {
  struct Case {
    std::string row;
    std::size_t should_space, missing;
  };
  for (const Case& c : {Case{"", 4, 4}, Case{"ab", 1, 1}, Case{"ab ", 1, 0}, Case{"ab ", 4, 3}, Case{"ab    ", 4, 0},
                        Case{"ab      ", 2, 0}, Case{"ab\t", 1, 1}, Case{"ab\t\t\t", 2, 2}, Case{"ab\u00A0 ", 4, 2},
                        Case{"ab", 0, 0}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(missing_spaces(c.row, c.should_space), c.missing);
  }
}

// One line per member, all on empty rows unless given; median width 5.
struct AnchorCase {
  std::vector<Line> lines;
  LineMetas metas;
  std::vector<std::string> rows;
  std::vector<AnchorMember> members;
};

AnchorCase anchor_case(const std::vector<std::pair<std::string, std::string>>& texts_and_rows, float x) {
  AnchorCase c;
  for (std::size_t i = 0; i < texts_and_rows.size(); ++i) {
    c.lines.push_back({item(texts_and_rows[i].first, x, 10.0f * static_cast<float>(i), 15, 10)});
    c.rows.push_back(texts_and_rows[i].second);
    c.members.push_back({i, 0});
  }
  c.metas = metas_for(c.lines);
  return c;
}

TEST(AnchorColumn, StartMiddleOrEndOfTheTextsAtLeastTheBaseAndTheEarlierColumn) {
  struct Case {
    SnapKind kind;
    std::int32_t key;
    std::vector<std::pair<std::string, std::string>> members;
    std::size_t should_space;
    std::size_t column;
    const char* note;
  };
  const std::vector<Case> cases = {
      {SnapKind::Left, 0, {{"a", ""}}, 0, 1, "empty rows: at least 1"},
      {SnapKind::Left, 200, {{"a", ""}}, 0, 4, "base round(50 / 5) capped at 4"},
      {SnapKind::Left, 8, {{"a", "abc"}, {"b", "abcdef"}}, 2, 9, "longest row + missing spaces + 1"},
      {SnapKind::Center, 0, {{"hello", "abc "}}, 2, 4 + 2 + 1, "row + half the text + missing spaces"},
      {SnapKind::Right, 0, {{"xyz", "ab  "}}, 1, 3 + 3, "text + trimmed row + should_space"},
      {SnapKind::Right, 80, {{"xyz", ""}}, 0, 4, "the base when the texts are short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    AnchorCase a = anchor_case(c.members, static_cast<float>(c.key) / 4);
    for (auto& line : a.metas) line[0].should_space = c.should_space;
    ColumnMaps columns;
    EXPECT_EQ(anchor_column({c.kind, c.key}, a.members, a.lines, a.metas, a.rows, columns, 5, false), c.column);
    const ColumnMap& own = c.kind == SnapKind::Left ? columns.left : (c.kind == SnapKind::Right ? columns.right : columns.center);
    EXPECT_EQ(own, (ColumnMap{{c.key, c.column}}));
  }
}

TEST(AnchorColumn, RightEndsAfterTheLargestLeftColumnAtOrLeftOfTheMember) {
  AnchorCase a = anchor_case({{"xyz", ""}}, 25);  // left key 100
  ColumnMaps columns;
  columns.left = {{40, 7}, {80, 3}, {101, 30}};
  EXPECT_EQ(anchor_column({SnapKind::Right, 160}, a.members, a.lines, a.metas, a.rows, columns, 5, false), 3u + 7u);
}

// Column maps live for the page: a column edge shared by two blocks stays one column.
TEST(AnchorColumn, AColumnOfAnEarlierBlockCarriesOver) {
  ColumnMaps columns;
  AnchorCase first = anchor_case({{"a", "                   "}}, 100);  // 19 characters: column 20
  EXPECT_EQ(anchor_column({SnapKind::Left, 400}, first.members, first.lines, first.metas, first.rows, columns, 5, false),
            20u);
  AnchorCase second = anchor_case({{"b", ""}}, 100);
  EXPECT_EQ(
      anchor_column({SnapKind::Left, 400}, second.members, second.lines, second.metas, second.rows, columns, 5, false),
      20u);
}

TEST(AnchorColumn, SnapTrace) {
  AnchorCase a = anchor_case({{"first member text that runs past thirty", ""}, {"second", "ab"}, {"third", ""}}, 0);
  ColumnMaps columns;
  ::testing::internal::CaptureStderr();
  anchor_column({SnapKind::Center, 0}, a.members, a.lines, a.metas, a.rows, columns, 5, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[debug] SNAP Center anchor=0 target_x=19 line_max=19 items=3 "
            "samples='first member text that runs pa', 'second'\n");
  ::testing::internal::CaptureStderr();
  anchor_column({SnapKind::Center, 0}, a.members, a.lines, a.metas, a.rows, columns, 5, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(FloatingColumn, AfterTheRowAndLeftColumnsMovingTowardsARaisedColumn) {
  struct Case {
    std::string row;
    bool left_unsnapped;
    std::size_t column;
    const char* note;
  };
  // x 0: t0 = 0; should_space 2; floating_columns holds 12 for key 0.
  for (const Case& c : {Case{"abcde", false, 11, "target 7 moves 4 towards 12"},
                        Case{"abcdefgh   ", false, 12, "target 10 moves to 12"},
                        Case{"abcde", true, 7, "left_unsnapped ignores the entry"},
                        Case{"abcdefghijklmn", false, 16, "beyond the raised column"}}) {
    SCOPED_TRACE(c.note);
    ColumnMaps columns;
    columns.floating[0] = 12;
    BoxMeta meta;
    meta.should_space = 2;
    meta.left_unsnapped = c.left_unsnapped;
    EXPECT_EQ(floating_column(item("t", 0, 0, 5, 10).item, meta, c.row, columns, 5), c.column);
  }
  ColumnMaps columns;
  columns.left = {{0, 9}, {400, 50}};
  EXPECT_EQ(floating_column(item("t", 60, 0, 5, 10).item, BoxMeta{}, "", columns, 5), 9u);
  EXPECT_EQ(floating_column(item("t", 60, 0, 5, 10).item, BoxMeta{}, "", ColumnMaps{}, 5), 4u);
  EXPECT_EQ(floating_column(item("t", 10, 0, 5, 10).item, BoxMeta{}, "", ColumnMaps{}, 5), 2u);
}

// A written item pushes the anchors still to come on its right, and those just left of them,
// past its end, so that later columns never overwrite it.
TEST(RaiseAfterWrite, PendingKeysAtOrRightOfTheEndAndTheirNearNeighbours) {
  // The written item ends at x 100: R = 400. Its row holds 6 characters, the next item wants 2.
  const std::vector<Line> lines = {{item("abc", 85, 0, 15, 10), item("d", 120, 0, 5, 10)}};
  LineMetas metas = metas_for(lines);
  metas[0][1].should_space = 2;
  const std::vector<std::string> rows = {"   abc"};
  KeyLists keys;
  keys.left = {391, 395, 403};
  keys.right = {300, 399};
  keys.center = {500};
  keys.floating = {380, 400};
  ColumnMaps columns;
  columns.left[403] = 20;
  columns.left[391] = 1;
  raise_after_write({0, 0}, lines, metas, rows, keys, columns);
  EXPECT_EQ(columns.left, (ColumnMap{{391, 1}, {395, 8}, {403, 20}}));
  EXPECT_TRUE(columns.right.empty());
  EXPECT_TRUE(columns.center.empty());
  EXPECT_EQ(columns.floating, (ColumnMap{{400, 8}}));

  // The last item of a line adds no spacing of a next one.
  ColumnMaps last;
  KeyLists pending;
  pending.left = {500};
  raise_after_write({0, 1}, lines, metas, {"   abc  d"}, pending, last);
  EXPECT_EQ(last.left, (ColumnMap{{500, 9}}));
}

// An invoice: descriptions flush left, amounts of different widths flush right. After the groups
// of the block, the descriptions follow their left edge and the amounts their right edge.
TEST(Snapping, InvoiceDescriptionsSnapLeftAndAmountsRight) {
  const std::vector<std::pair<float, float>> amounts = {{470, 30}, {455, 45}, {480, 20}, {460, 40}};
  std::vector<Line> lines;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const float y = 100 + 20 * static_cast<float>(i);
    lines.push_back({item("description " + std::to_string(i), 50, y, 60 + 10 * static_cast<float>(i), 10),
                     item("amount", amounts[i].first, y, amounts[i].second, 10)});
  }
  const Block block = whole(lines);
  AnchorGroups groups = anchor_groups_for_block(lines, block, 800);
  adopt_neighbour_items(groups, lines, block);
  drop_small_groups(groups);
  LineMetas metas = metas_for(lines);
  snap_items(groups, lines, block, metas, page_width_metrics(600), false);
  assign_should_space(lines, block, metas, page_width_metrics(600), 5);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(metas[l][0].snap, SnapKind::Left);
    EXPECT_EQ(metas[l][1].snap, SnapKind::Right);
    EXPECT_EQ(metas[l][1].should_space, 4u);
  }
  const KeyLists keys = make_key_lists(groups, lines, block, metas);
  EXPECT_EQ(keys.left, (std::deque<std::int32_t>{200}));
  EXPECT_EQ(keys.right, (std::deque<std::int32_t>{2000}));
  EXPECT_TRUE(keys.floating.empty());
}

// Coordinates that are not numbers or not finite give extreme keys and capped columns; no step
// reads past a list.
TEST(Snapping, NonFinitePositionsGiveExtremeKeysWithoutFailing) {
  std::vector<Line> lines = {{item("a", kNaN, 0, 10, 10), item("b", kInf, 0, kInf, 10), item("c", 50, 0, kNaN, kNaN)},
                             {item("d", -kInf, 10, 5, 10), item("e", 0, 10, 10, 10), item("f", kNaN, 10, -kInf, 10)},
                             {item("g", kNaN, 20, 10, 10), item("h", kInf, 20, 5, 10)}};
  const Block block = whole(lines);
  LineMetas metas = metas_for(lines);
  AnchorGroups groups = anchor_groups_for_block(lines, block, kNaN);
  adopt_neighbour_items(groups, lines, block);
  groups.left[0] = {{0, 0}, {2, 0}, {1, 1}};
  groups.right[std::numeric_limits<std::int32_t>::max()] = {{0, 1}, {2, 1}};
  drop_small_groups(groups);
  snap_items(groups, lines, block, metas, page_width_metrics(kInf), false);
  assign_should_space(lines, block, metas, page_width_metrics(kNaN), kNaN);
  KeyLists keys = make_key_lists(groups, lines, block, metas);
  std::vector<std::string> rows(lines.size());
  ColumnMaps columns;
  while (const auto anchor = next_anchor(keys)) {
    const std::vector<AnchorMember> members = anchor_members(*anchor, block, metas);
    if (!members.empty()) {
      const std::size_t column = anchor_column(*anchor, members, lines, metas, rows, columns, kNaN, false);
      for (const AnchorMember& member : members) {
        rows[member.line].append(column > 100 ? 1 : column, ' ');
        rows[member.line] += lines[member.line][member.item].item.text;
        metas[member.line][member.item].rendered = true;
        raise_after_write(member, lines, metas, rows, keys, columns);
      }
    }
    keys.of(anchor->kind).pop_front();
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      if (metas[l][i].rendered) continue;
      EXPECT_LE(floating_column(lines[l][i].item, metas[l][i], rows[l], columns, kNaN), 100u);
      EXPECT_LE(floating_column(lines[l][i].item, metas[l][i], rows[l], columns, 0), 100u);
    }
  }
  EXPECT_EQ(metas[2][1].right_key, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace quorrel::projection
