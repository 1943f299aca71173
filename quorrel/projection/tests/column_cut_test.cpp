#include "quorrel/projection/column_cut.h"

#include <cstddef>
#include <limits>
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
using testing::two_columns;
using types::ProjectedTextItem;

constexpr float kMedian = 10;

float row_y(std::size_t row) { return 100 + 14 * static_cast<float>(row); }

struct Found {
  std::optional<CutCandidate> cut;
  bool weak = false;
};

Found find(const std::vector<ProjectedTextItem>& items, float median = kMedian) {
  Found found;
  found.cut = xy_find_column_cut(items, all_indices(items), 600, median, found.weak);
  return found;
}

TEST(ColumnCut, TooLittleTextHasNoColumns) {
  // Seven items, and eight items in one row-long column (eight starts needed, one per row).
  std::vector<ProjectedTextItem> seven = two_columns(4);
  seven.pop_back();
  std::vector<ProjectedTextItem> one_column;
  for (std::size_t r = 0; r < 4; ++r) {
    one_column.push_back(item("words", 72, row_y(r), 100, 10));
    one_column.push_back(item("more", 180, row_y(r), 100, 10));  // 8 units after: no start
  }
  for (const auto& items : {seven, one_column}) {
    const Found found = find(items);
    EXPECT_FALSE(found.cut);
    EXPECT_FALSE(found.weak);
  }
  bool weak = false;
  EXPECT_FALSE(xy_find_column_cut(two_columns(10), all_indices(two_columns(10)), 1, kMedian, weak));
}

TEST(ColumnCut, TwoFilledColumnsAreCutInTheGutter) {
  const Found found = find(two_columns(12));
  ASSERT_TRUE(found.cut);
  EXPECT_EQ(found.cut->axis, 1);
  EXPECT_EQ(found.cut->score, kColumnCutScore);
  EXPECT_EQ(found.cut->position, (292.0f + 330.0f) / 2);  // between the left text's end and the next start
  EXPECT_FALSE(found.weak);
}

// Equation numbers just right of the left column form a narrow third column of labels.
std::vector<ProjectedTextItem> columns_with_equation_numbers() {
  std::vector<ProjectedTextItem> items = two_columns(20);
  const std::vector<std::string> labels = {"(1)", "(2)", "(2.3)", "(4)", "(5a)", "(6)", "(A.7)", "(8)"};
  for (std::size_t k = 0; k < labels.size(); ++k) items.push_back(item(labels[k], 303, row_y(2 * k + 1), 8, 10));
  return items;
}

TEST(ColumnCut, EquationNumbersAreDroppedAsAPhantomColumn) {
  const Found found = find(columns_with_equation_numbers());
  ASSERT_TRUE(found.cut);
  // The labels, flush right in the left column (303 to 311), stay on its side of the cut: the
  // right column starts at its own first start, not at the labels.
  EXPECT_GT(found.cut->position, 311);
  EXPECT_LT(found.cut->position, 330);
  EXPECT_FALSE(found.weak);

  // Kept as a column, the labels fill it too poorly: three weak columns, no cut.
  zyvocr::testing::ScopedEnv env({{"QUORREL_DISABLE_PHANTOM_COL_DROP", std::string()}});
  const Found kept = find(columns_with_equation_numbers());
  EXPECT_FALSE(kept.cut);
  EXPECT_TRUE(kept.weak);
}

// A right column of 7 starts against a left one of 20 is too unbalanced (7 < 0.4 x 20), unless a
// near start beside them joins it.
TEST(ColumnCut, NearStartBesideTwoStartsJoinsTheirPeak) {
  struct Case {
    float near_x;
    bool cut;
  };
  for (const Case& c : {Case{331.4f, true}, Case{331.6f, false}}) {
    SCOPED_TRACE(c.near_x);
    std::vector<ProjectedTextItem> items;
    for (std::size_t r = 0; r < 20; ++r) {
      if (r < 7) {
        items.push_back(item("left column words", 72, row_y(r), 220, 10));
        items.push_back(item("right column words", 330, row_y(r), 220, 10));
      } else if (r == 7) {
        // Ends 8.4 units before the near start: more than 0.6 but not a whole unit.
        items.push_back(item("a wider left line", 72, row_y(r), 251, 10));
        items.push_back(item("right column words", c.near_x, row_y(r), 200, 10));
      } else {
        items.push_back(item("left column words", 72, row_y(r), 220, 10));
      }
    }
    const Found found = find(items);
    EXPECT_EQ(found.cut.has_value(), c.cut);
    EXPECT_FALSE(found.weak);
  }
}

// Columns at 72, 180 and 400; the first two are too close together for a gutter.
std::vector<ProjectedTextItem> three_columns(std::size_t third_rows) {
  std::vector<ProjectedTextItem> items;
  for (std::size_t r = 0; r < 20; ++r) {
    items.push_back(item("first", 72, row_y(r), 93, 10));
    if (r < 18) items.push_back(item("second column", 180, row_y(r), 205, 10));
    if (r < third_rows) items.push_back(item("third column", 400, row_y(r), 160, 10));
  }
  return items;
}

// Peaks of 20, 18 and 6 or 7 starts keep only the two largest (6 is not even strong among 44
// starts; 7 is, but 7 < 0.4 x 18), which lie too close for a gutter; with 20, 18 and 8 or 9 all
// three stay (at least 0.4 x 20), and the second pair is cut.
TEST(ColumnCut, AWeakThirdPeakIsLeftOutAndClosePairsArePassedOver) {
  struct Case {
    std::size_t third;
    bool cut;
  };
  for (const Case& c : {Case{6, false}, Case{7, false}, Case{8, true}, Case{9, true}}) {
    SCOPED_TRACE(c.third);
    const Found found = find(three_columns(c.third));
    ASSERT_EQ(found.cut.has_value(), c.cut);
    EXPECT_FALSE(found.weak);
    if (c.cut) {
      EXPECT_EQ(found.cut->position, (385.0f + 400.0f) / 2);
    }
  }
}

TEST(ColumnCut, HalfFilledColumnsAreWeak) {
  std::vector<ProjectedTextItem> items;
  for (std::size_t r = 0; r < 20; ++r) {
    items.push_back(item("short", 72, row_y(r), 100, 10));  // 100 of the column's 225
    items.push_back(item(r % 2 == 0 ? "a long right line" : "x", 300, row_y(r), r % 2 == 0 ? 200 : 20, 10));
  }
  const Found found = find(items);
  EXPECT_FALSE(found.cut);
  EXPECT_TRUE(found.weak);
}

// Recognised words sit closer than typeset ones: half the median height is the gap that starts a
// column, but never less than 4 units.
TEST(ColumnCut, RecognisedWordsUseHalfTheMedianHeightAsTheGap) {
  struct Case {
    float median;
    float gutter;
    bool recognised;
    bool cut;
  };
  const std::vector<Case> cases = {
      {20, 12, false, false},  // 12 is no start when the unit is 20
      {20, 12, true, true},    // the unit is 10
      {6, 3.5f, true, false},  // the unit is 4, not 3
      {6, 4.5f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.median << " " << c.gutter << " " << c.recognised);
    std::vector<ProjectedTextItem> items;
    for (std::size_t r = 0; r < 12; ++r) {
      items.push_back(item("left words", 72, 100 + 30 * static_cast<float>(r), 200, c.median));
      items.push_back(item("right words", 272 + c.gutter, 100 + 30 * static_cast<float>(r), 200, c.median));
    }
    if (c.recognised) {
      for (auto& projected : items) projected.item.confidence = 90;
    }
    EXPECT_EQ(find(items, c.median).cut.has_value(), c.cut);
  }
}

TEST(ColumnCut, AHugeItemGivesABoundedHistogram) {
  for (const float width : {1e30f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(width);
    std::vector<ProjectedTextItem> items = two_columns(12);
    items.push_back(item("runaway", 72, row_y(12), width, 10));
    // Measured on the node, not on the runaway edge (~1e29 bins of 5 units): the gutter beside
    // the huge item is still found.
    const Found found = find(items);
    ASSERT_TRUE(found.cut);
    EXPECT_GT(found.cut->position, 292);
    EXPECT_LT(found.cut->position, 330);
  }
}

TEST(ColumnCut, FillStatisticsOfGivenPeaks) {
  std::vector<ProjectedTextItem> items;
  for (std::size_t r = 0; r < 4; ++r) {
    items.push_back(item("a", 0, row_y(r), 50, 10));    // half of the first column's 100
    items.push_back(item("b", 100, row_y(r), 100, 10));  // all of the second, which ends at 200
  }
  const std::vector<ColumnPeak> peaks = {{0, 4}, {100, 4}};
  const ColumnFill fill = xy_peak_fill_stats(items, all_indices(items), peaks, 5, 200);
  EXPECT_EQ(fill.min_fill, 0.5f);
  EXPECT_EQ(fill.mean_fill, 0.75f);
  const ColumnFill none = xy_peak_fill_stats(items, {}, peaks, 5, 200);
  EXPECT_EQ(none.min_fill, std::numeric_limits<float>::infinity());
  EXPECT_EQ(none.mean_fill, std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace quorrel::projection
