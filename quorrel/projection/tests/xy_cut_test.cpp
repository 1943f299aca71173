#include "quorrel/projection/xy_cut.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"
#include "tests/support/scoped_env.h"

namespace quorrel::projection {
namespace {

using testing::all_indices;
using testing::item;
using types::ProjectedTextItem;
using types::Rect;
using types::Region;

constexpr float kMedian = 10;

// `lines` lines of text 10 high, 14 apart, starting at (x, y).
void add_paragraph(std::vector<ProjectedTextItem>& items, float x, float y, std::size_t lines, float width,
                   const std::string& text = "words of a line") {
  for (std::size_t k = 0; k < lines; ++k) items.push_back(item(text, x, y + 14 * static_cast<float>(k), width, 10));
}

Region cut(const std::vector<ProjectedTextItem>& items, Rect box, std::uint32_t depth = 0) {
  return xy_cut_rec(items, all_indices(items), box, depth, kMedian, false, {});
}

bool is_leaf(const Region& region) { return std::holds_alternative<Region::Leaf>(region.node); }
const Region::Split& split_of(const Region& region) { return std::get<Region::Split>(region.node); }
const std::vector<std::size_t>& leaf_items(const Region& region) { return std::get<Region::Leaf>(region.node).items; }

TEST(XyCut, SmallOrDeepNodesAreLeaves) {
  struct Case {
    std::size_t lines_per_block;
    std::uint32_t depth;
    bool leaf;
  };
  for (const Case& c : {Case{2, 0, true}, Case{3, 0, false}, Case{3, 11, false}, Case{3, 12, true}}) {
    SCOPED_TRACE(::testing::Message() << c.lines_per_block << " lines at depth " << c.depth);
    std::vector<ProjectedTextItem> items;
    add_paragraph(items, 72, 100, c.lines_per_block, 300);
    add_paragraph(items, 72, 300, c.lines_per_block, 300);
    const Region region = cut(items, {72, 100, 300, 300}, c.depth);
    EXPECT_EQ(is_leaf(region), c.leaf);
    EXPECT_EQ(region.bbox, (Rect{72, 100, 300, 300}));
    if (is_leaf(region)) {
      EXPECT_EQ(leaf_items(region), all_indices(items));
    }
  }
}

// A title line over a paragraph is a banner of the page, but deeper down a single line stays with
// the paragraph under it unless it spans the paragraph's columns.
TEST(XyCut, SingleLinesAreCutOffOnlyAsBannersOrHeadingsOverColumns) {
  std::vector<ProjectedTextItem> over_paragraph = {item("A title over the text", 72, 50, 400, 12)};
  add_paragraph(over_paragraph, 72, 100, 5, 400);
  std::vector<ProjectedTextItem> over_columns = {item("A title over the columns", 72, 50, 478, 12)};
  add_paragraph(over_columns, 72, 100, 5, 220);
  add_paragraph(over_columns, 330, 100, 5, 220);
  struct Case {
    const char* note;
    const std::vector<ProjectedTextItem>& items;
    std::uint32_t depth;
    bool split;
  };
  const std::vector<Case> cases = {
      {"banner over a paragraph at the root", over_paragraph, 0, true},
      {"line over a paragraph below the root", over_paragraph, 1, false},
      {"heading over two columns below the root", over_columns, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const Region region = cut(c.items, {72, 50, 478, 116}, c.depth);
    ASSERT_EQ(!is_leaf(region), c.split);
    if (!c.split) continue;
    const Region::Split& split = split_of(region);
    EXPECT_EQ(split.axis, 0);
    EXPECT_EQ(leaf_items(split.children[0]), std::vector<std::size_t>{0});
    EXPECT_EQ(split.children[0].bbox, (Rect{72, 50, 478, 31}));  // the cut midway between 62 and 100
  }
}

TEST(XyCut, TitleAndTwoColumnsReadBannerThenLeftThenRight) {
  std::vector<ProjectedTextItem> items = {item("A title over the columns", 72, 50, 478, 12)};
  add_paragraph(items, 72, 100, 12, 220, "left column words");
  add_paragraph(items, 330, 100, 12, 220, "right column words");
  const Region root = cut(items, {72, 50, 478, 216});
  std::vector<std::string> order;
  std::vector<std::vector<std::uint16_t>> paths;
  for (const LeafVisit& leaf : xy_walk_leaves(root)) {
    paths.push_back(leaf.path);
    std::string texts;
    for (const std::size_t index : leaf.items) {
      if (texts.find(items[index].item.text) == std::string::npos) texts += items[index].item.text + "|";
    }
    order.push_back(texts);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A title over the columns|", "left column words|", "right column words|"}));
  EXPECT_EQ(paths, (std::vector<std::vector<std::uint16_t>>{{0}, {1, 0}, {1, 1}}));
}

// A banner or a column cut is refused, as a gap is, where it would split a figure or a table: a
// frame around the title and both columns keeps them in one leaf; a frame around the columns alone
// still lets the title go but keeps the columns together.
TEST(XyCut, BannersAndColumnsNeverSplitARectangle) {
  std::vector<ProjectedTextItem> items = {item("A title over the columns", 72, 50, 478, 12)};
  add_paragraph(items, 72, 100, 12, 220, "left column words");
  add_paragraph(items, 330, 100, 12, 220, "right column words");
  struct Case {
    const char* note;
    Rect frame;
    std::vector<std::vector<std::uint16_t>> paths;
  };
  // A frame that holds every item of a node (a page border) stops none of its cuts; one that
  // holds some of them keeps them together.
  const std::vector<Case> cases = {
      {"frame around everything", {70, 45, 482, 230}, {{0}, {1, 0}, {1, 1}}},
      {"frame around the columns", {70, 95, 482, 180}, {{0}, {1, 0}, {1, 1}}},
      {"frame beside the text", {560, 45, 30, 30}, {{0}, {1, 0}, {1, 1}}},
      {"figure across both columns", {70, 139, 482, 30}, {{0}, {1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::vector<Rect> rects = {c.frame};
    const Region root = xy_cut_rec(items, all_indices(items), {72, 50, 478, 216}, 0, kMedian, false, rects);
    std::vector<std::vector<std::uint16_t>> paths;
    for (const LeafVisit& leaf : xy_walk_leaves(root)) paths.push_back(leaf.path);
    EXPECT_EQ(paths, c.paths);
  }

  // Past a title whose banner cut would split the frame around it, the banner search goes on to
  // the next run: the framed paragraph is set off from the footer line below the frame.
  std::vector<ProjectedTextItem> framed = {item("A title inside the frame", 72, 50, 400, 12)};
  add_paragraph(framed, 72, 100, 5, 400);
  framed.push_back(item("A footer line below the frame", 72, 250, 400, 10));
  const std::vector<Rect> frame = {{70, 45, 404, 155}};
  const Region root = xy_cut_rec(framed, all_indices(framed), {72, 50, 400, 210}, 0, kMedian, false, frame);
  ASSERT_FALSE(is_leaf(root));
  EXPECT_EQ(split_of(root).children[0].bbox, (Rect{72, 50, 400, 158}));  // cut midway between 166 and 250
  EXPECT_EQ(leaf_items(split_of(root).children[1]), std::vector<std::size_t>{6});
}

TEST(XyCut, VerticalCutNeedsTwoLinesOnEachSideUnlessSwitchedOff) {
  // The label weighs as much as a line of the paragraph, so that the gap beside it shows.
  std::vector<ProjectedTextItem> items = {item("A label of the text", 72, 100, 60, 10)};
  add_paragraph(items, 200, 100, 6, 300);
  EXPECT_TRUE(is_leaf(cut(items, {72, 100, 428, 80})));
  const zyvocr::testing::ScopedEnv env({{"QUORREL_DISABLE_VCUT_MINLINES", std::string()}});
  const Region region = cut(items, {72, 100, 428, 80});
  ASSERT_FALSE(is_leaf(region));
  EXPECT_EQ(split_of(region).axis, 1);
  EXPECT_EQ(leaf_items(split_of(region).children[0]), std::vector<std::size_t>{0});
}

// Gaps narrower than 1.4 median heights between rows or 8 units between columns are no cuts.
TEST(XyBestCut, MinimumGaps) {
  struct Case {
    std::uint8_t axis;
    float gap;
    std::optional<float> position;
  };
  const std::vector<Case> cases = {
      {0, 12, std::nullopt}, {0, 14, 65.0f},  // bins of 2: rows end at 58, the next block starts at 58 + gap
      {1, 7, std::nullopt},  {1, 8, 104.0f},  // columns end at 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "axis " << int{c.axis} << " gap " << c.gap);
    std::vector<ProjectedTextItem> items;
    if (c.axis == 0) {
      add_paragraph(items, 0, 20, 3, 300);
      add_paragraph(items, 0, 58 + c.gap, 3, 300);
    } else {
      add_paragraph(items, 0, 0, 3, 100);
      add_paragraph(items, 100 + c.gap, 0, 3, 100);
    }
    const auto found = xy_find_best_cut(items, all_indices(items), {0, 0, 600, 400}, kMedian, c.axis, {});
    ASSERT_EQ(found.has_value(), c.position.has_value());
    if (!found) continue;
    EXPECT_EQ(found->position, *c.position);
    EXPECT_EQ(found->axis, c.axis);
  }
}

// No cut runs through a figure or table: a rectangle fills the profile, and a gap whose middle
// lies inside one is refused even when the rectangle is too thin to fill it.
TEST(XyBestCut, GapsInsideRectanglesAreRefused) {
  std::vector<ProjectedTextItem> items;
  add_paragraph(items, 0, 20, 3, 300, "twenty characters ok");
  add_paragraph(items, 0, 88, 3, 300, "twenty characters ok");
  struct Case {
    const char* note;
    std::vector<Rect> rects;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"no rectangle", {}, true},
      {"a thin rule through the gap", {{400, 40, 0.5f, 60}}, false},
      {"a figure over the gap", {{0, 40, 300, 60}}, false},
      {"a figure beside the text, above the gap", {{400, 0, 100, 30}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const auto found = xy_find_best_cut(items, all_indices(items), {0, 0, 600, 400}, kMedian, 0, c.rects);
    EXPECT_EQ(found.has_value(), c.cut);
  }
}

TEST(XyBestCut, EqualGapsGoToTheUpperOne) {
  std::vector<ProjectedTextItem> items;
  add_paragraph(items, 0, 20, 2, 300);
  add_paragraph(items, 0, 84, 2, 300);
  add_paragraph(items, 0, 148, 2, 300);
  const auto found = xy_find_best_cut(items, all_indices(items), {0, 0, 600, 400}, kMedian, 0, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->position, 64);  // between 44 and 84, not between 108 and 148
}

TEST(XyCandidates, OrderOfTrial) {
  const CutCandidate banner{50, std::numeric_limits<float>::infinity(), 0};
  const CutCandidate column{300, kColumnCutScore, 1};
  const CutCandidate h10{100, 10, 0};
  const CutCandidate v11{200, 11, 1};
  const CutCandidate v115{200, 11.5f, 1};
  struct Case {
    const char* note;
    std::optional<CutCandidate> banner, column, horizontal, vertical;
    bool suppressed;
    std::vector<CutCandidate> order;
  };
  const std::vector<Case> cases = {
      {"10 x 1.1 reaches 11", {}, {}, h10, v11, false, {h10, v11}},
      {"11.5 beats 10 x 1.1", {}, {}, h10, v115, false, {v115, h10}},
      {"suppressed vertical cuts", {}, {}, h10, v115, true, {h10}},
      {"banner first, column last", banner, column, h10, v11, false, {banner, h10, v11, column}},
      {"column alone", {}, column, {}, {}, false, {column}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(xy_order_candidates(c.banner, c.column, c.horizontal, c.vertical, c.suppressed), c.order);
  }
}

TEST(XyCut, DistinctLinesStartWhereYMovesPastTheTolerance) {
  const std::vector<ProjectedTextItem> items = {item("a", 0, 100, 5, 10), item("b", 50, 104, 5, 10),
                                                item("c", 0, 107, 5, 10), item("d", 0, 120, 5, 10)};
  EXPECT_EQ(xy_distinct_lines(items, {}, kMedian), 0u);
  EXPECT_EQ(xy_distinct_lines(items, all_indices(items), kMedian), 3u);  // 104 is within 5 of 100, 107 not
  EXPECT_EQ(xy_distinct_lines(items, all_indices(items), 2), 4u);        // the tolerance is at least 2
}

TEST(XyCut, WalkVisitsNonEmptyLeavesDepthFirst) {
  Region root{{0, 0, 10, 10}, Region::Split{}};
  auto& split = std::get<Region::Split>(root.node);
  split.children.push_back({{}, Region::Leaf{{0, 1}}});
  Region right{{}, Region::Split{}};
  std::get<Region::Split>(right.node).children.push_back({{}, Region::Leaf{}});
  std::get<Region::Split>(right.node).children.push_back({{}, Region::Leaf{{2}}});
  split.children.push_back(std::move(right));
  const std::vector<LeafVisit> leaves = xy_walk_leaves(root);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].path, std::vector<std::uint16_t>{0});
  EXPECT_EQ(std::vector<std::size_t>(leaves[0].items.begin(), leaves[0].items.end()), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(leaves[1].path, (std::vector<std::uint16_t>{1, 1}));
  EXPECT_TRUE(xy_walk_leaves(Region{}).empty());
}

}  // namespace
}  // namespace quorrel::projection
