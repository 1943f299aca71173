// The orders projection sorts by: total order of floats (-NaN first, -0 before +0, +NaN last),
// stable ties, and the row buckets of line forming.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/column_cut.h"
#include "quorrel/projection/form_lines.h"
#include "quorrel/projection/page_steps.h"
#include "quorrel/projection/projected_lines.h"
#include "quorrel/projection/rotation.h"
#include "quorrel/projection/tests/item_fixture.h"
#include "quorrel/projection/xy_common.h"
#include "quorrel/projection/xy_cut.h"

namespace quorrel::projection {
namespace {

using testing::item;
using testing::texts;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<std::string> texts_at(const std::vector<types::ProjectedTextItem>& items,
                                  const std::vector<std::size_t>& order) {
  std::vector<std::string> out;
  for (std::size_t i : order) out.push_back(items[i].item.text);
  return out;
}

// The y-then-x order of the X-Y cut's split walk, the column cut's rows and a leaf's lines: y in
// total order, x only between bit-identical y values, input order between identical pairs.
TEST(Orderings, YThenXInTotalOrder) {
  const std::vector<types::ProjectedTextItem> items = {
      item("plus zero", 10, 0.0f, 5, 5),   item("minus zero", 90, -0.0f, 5, 5), item("nan", 0, kNaN, 5, 5),
      item("minus nan", 50, -kNaN, 5, 5),  item("inf", 0, kInf, 5, 5),        item("b", 30, 7, 5, 5),
      item("a", 20, 7, 5, 5),              item("b again", 30, 7, 5, 5),      item("x nan", kNaN, 7, 5, 5),
      item("x minus zero", -0.0f, 7, 5, 5), item("x plus zero", 0.0f, 7, 5, 5),
  };
  const std::vector<std::size_t> all = testing::all_indices(items);
  EXPECT_EQ(texts_at(items, sorted_by_y_then_x(items, all)),
            (std::vector<std::string>{"minus nan", "minus zero", "plus zero", "x minus zero", "x plus zero", "a", "b",
                                      "b again", "x nan", "inf", "nan"}));
}

// Line forming buckets items by round(y / q), q = max(half the median height, 5): with a median
// height of 12, y = 100 and 102 share bucket 17 and are ordered by x; y = 98 (bucket 16) comes
// first.
TEST(Orderings, RowBucketsOfLineForming) {
  std::vector<types::ProjectedTextItem> items = {item("right", 50, 100, 30, 12), item("left", 10, 102, 30, 12),
                                                 item("above", 90, 98, 30, 12)};
  const PageMedians medians = page_medians(items);
  EXPECT_EQ(medians.line_tolerance, 6.0f);
  form_lines::order_in_row_buckets(items, medians.line_tolerance);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"above", "left", "right"}));

  std::vector<types::ProjectedTextItem> small = {item("a", 0, 0, 4, 4)};
  EXPECT_EQ(page_medians(small).line_tolerance, 5.0f);
  // A NaN y falls in bucket 0 with the items near the top; a NaN x sorts after every number.
  std::vector<types::ProjectedTextItem> odd = {item("nan x", kNaN, 1, 5, 5), item("nan y", 40, kNaN, 5, 5),
                                               item("low", 0, 30, 5, 5), item("top", 20, 0, 5, 5)};
  form_lines::order_in_row_buckets(odd, 6);
  EXPECT_EQ(texts(odd), (std::vector<std::string>{"top", "nan y", "nan x", "low"}));
}

// Lines are ordered by the y of their leftmost item, an empty line last; each line's items by x.
TEST(Orderings, LinesByFirstItemYEmptyLast) {
  std::vector<Line> lines = {{item("b2", 50, 20, 5, 5), item("b1", 10, 21, 5, 5)},
                             {},
                             {item("nan", 0, kNaN, 5, 5)},
                             {item("a", 0, 10, 5, 5)},
                             {item("inf", 0, kInf, 5, 5)}};
  form_lines::sort_lines(lines);
  std::vector<std::string> firsts;
  for (const Line& line : lines) firsts.push_back(line.empty() ? "<empty>" : line.front().item.text);
  // The empty line counts as +infinity and keeps its place before the line at +infinity.
  EXPECT_EQ(firsts, (std::vector<std::string>{"a", "b1", "<empty>", "inf", "nan"}));
  EXPECT_EQ(texts(lines[1]), (std::vector<std::string>{"b1", "b2"}));
}

// The rotation pass sorts each rotation's items by y before it cuts them into runs at large gaps:
// spine labels given bottom first still split into the two runs their positions make, the far one
// a band of its own below the first.
TEST(Orderings, RotatedItemsAreCutIntoRunsInYOrder) {
  std::vector<types::ProjectedTextItem> items = {item("far", 10, 400, 10, 20, 90), item("a", 10, 100, 10, 20, 90),
                                                 item("b", 10, 150, 10, 20, 90)};
  relay_rotated_text(items, 600, 800);
  // Equal y after the pass: item order decides.
  EXPECT_EQ(texts(items), (std::vector<std::string>{"a", "b", "far"}));
  EXPECT_EQ(items[0].item.y, 0);
  EXPECT_EQ(items[1].item.y, 0);
  EXPECT_EQ(items[2].item.y, 810);  // the second run's band: below the first band and a page height
}

// After the rotation pass the page's items are ordered by y in total order, equal y in item order.
TEST(Orderings, RotationPassLeavesItemsInYOrder) {
  std::vector<types::ProjectedTextItem> items = {
      item("nan", 0, kNaN, 5, 5),       item("five a", 0, 5, 5, 5),  item("plus zero", 0, 0.0f, 5, 5),
      item("minus zero", 0, -0.0f, 5, 5), item("five b", 9, 5, 5, 5), item("tilted", 40, 3, 5, 5, 45),
      item("minus nan", 0, -kNaN, 5, 5)};
  relay_rotated_text(items, 600, 800);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"minus nan", "minus zero", "plus zero", "tilted", "five a",
                                                    "five b", "nan"}));
  EXPECT_EQ(items[3].item.rotation, 45);  // the pass ran, but turned nothing
}

// A line that absorbs overlapping lines is ordered by x once its absorbing ends, the last line of
// the page too; equal x keep the line's own items first, then each absorbed line's.
TEST(Orderings, MergedLinesAreOrderedByXOwnItemsFirst) {
  std::vector<Line> lines = {{item("a", 100, 100, 20, 10), item("own nan", kNaN, 100, 20, 10)},
                             {item("absorbed minus nan", -kNaN, 104, 20, 10), item("b", 40, 104, 20, 10),
                              item("absorbed nan", kNaN, 104, 20, 10)},
                             {item("c", 80, 300, 20, 10)},
                             {item("d", 10, 303, 20, 10)}};
  const std::vector<Line> merged = form_lines::merge_overlapping_lines(std::move(lines), false);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(texts(merged[0]),
            (std::vector<std::string>{"absorbed minus nan", "b", "a", "own nan", "absorbed nan"}));
  EXPECT_EQ(texts(merged[1]), (std::vector<std::string>{"d", "c"}));
}

// The banner search reads the node's items in y order, whatever order the node holds them in.
TEST(Orderings, BannerBandsAreBuiltInYOrder) {
  std::vector<types::ProjectedTextItem> items;
  for (int k = 4; k >= 0; --k) items.push_back(item("words of a line", 72, 100 + 14 * static_cast<float>(k), 400, 10));
  items.push_back(item("A title over the text", 72, 50, 400, 12));
  const types::Region root =
      xy_cut_rec(items, testing::all_indices(items), {72, 50, 400, 116}, 0, 10, false, {});
  ASSERT_TRUE(std::holds_alternative<types::Region::Split>(root.node));
  const auto& first = std::get<types::Region::Split>(root.node).children[0];
  EXPECT_EQ(std::get<types::Region::Leaf>(first.node).items, std::vector<std::size_t>{5});
}

// The column cut orders each row by x before looking for column starts: a right column set a
// unit higher than the left one still starts a column in every row.
TEST(Orderings, ColumnStartsAreFoundInXOrderWithinARow) {
  std::vector<types::ProjectedTextItem> items = testing::two_columns(12);
  for (types::ProjectedTextItem& projected : items) {
    if (projected.item.x > 300) projected.item.y -= 1;
  }
  bool weak = false;
  const std::optional<CutCandidate> cut = xy_find_column_cut(items, testing::all_indices(items), 600, 10, weak);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->position, (292.0f + 330.0f) / 2);
}

// When a weak third peak is left out, the two strongest columns go back into position order, so
// a right column stronger than the left one is still cut from it.
TEST(Orderings, TheTwoStrongestColumnsAreCutInPositionOrder) {
  std::vector<types::ProjectedTextItem> items;
  for (std::size_t r = 0; r < 20; ++r) {
    const float y = 100 + 14 * static_cast<float>(r);
    if (r < 18) items.push_back(item("first", 72, y, 93, 10));
    if (r < 7) items.push_back(item("middle column", 180, y, 205, 10));
    items.push_back(item("right column", 400, y, 160, 10));
  }
  bool weak = false;
  const std::optional<CutCandidate> cut = xy_find_column_cut(items, testing::all_indices(items), 600, 10, weak);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->position, (385.0f + 400.0f) / 2);
}

// The median height of the lines is the upper middle element of the sorted heights: with four
// lines 10 high and four 30 high it is 30, so a gap of 20 between the two blocks (less than 1.4 x
// 30, and no banner gap of 1.5 x 30) cuts nothing.
TEST(Orderings, LinesMedianHeightIsTheUpperMiddle) {
  std::vector<types::ProjectedTextItem> items;
  for (int k = 0; k < 4; ++k) items.push_back(item("small words of a line", 72, 100 + 14 * static_cast<float>(k), 400, 10));
  for (int k = 0; k < 4; ++k) items.push_back(item("tall words of a line", 72, 172 + 34 * static_cast<float>(k), 400, 30));
  const ProjectedLines lines = build_projected_lines(items, 600, 800, {});
  ASSERT_EQ(lines.lines.size(), 8u);
  EXPECT_TRUE(std::holds_alternative<types::Region::Leaf>(lines.root.node));
  // One more small item makes 10 the median, and the gap a cut.
  items.push_back(item("more", 480, 142, 40, 10));
  EXPECT_TRUE(std::holds_alternative<types::Region::Split>(build_projected_lines(items, 600, 800, {}).root.node));
}

}  // namespace
}  // namespace quorrel::projection
