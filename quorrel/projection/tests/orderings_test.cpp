// The orders projection sorts by: total order of floats (-NaN first, -0 before +0, +NaN last),
// stable ties, and the row buckets of line forming.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/form_lines.h"
#include "quorrel/projection/page_steps.h"
#include "quorrel/projection/tests/item_fixture.h"
#include "quorrel/projection/xy_common.h"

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

}  // namespace
}  // namespace quorrel::projection
