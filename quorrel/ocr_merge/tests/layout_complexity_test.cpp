/*
 * Checks how a page's region tree, figure rectangles, ruled table rectangles and number of text
 * table runs become a column count, coverage shares and a list of reasons. Region trees are built
 * by hand from leaves and splits, then wrapped in a page whose item count matches the tree,
 * because the smallest size a column may have depends on that total. The page-level tests pass
 * such a page with the tables to one call and compare its statistics. The nested cases ask for the
 * column count directly, with a total of their own choosing.
 */
#include "quorrel/ocr_merge/layout_complexity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace quorrel::ocr_merge {
namespace {

using types::Rect;
using types::Region;

// Item indices start at 0 in each leaf, so sibling leaves repeat them. The expected values rest on
// how many items a leaf holds, not on which ones.
Region leaf(std::size_t items) {
  Region r;
  Region::Leaf l;
  for (std::size_t i = 0; i < items; ++i) l.items.push_back(i);
  r.node = std::move(l);
  return r;
}

// Axis 1 puts the parts side by side and axis 0 stacks them. The parts are taken by value, so a
// named region can be passed to several splits.
Region split(std::uint8_t axis, Region first, Region second) {
  Region r;
  Region::Split s;
  s.axis = axis;
  s.children.push_back(std::move(first));
  s.children.push_back(std::move(second));
  r.node = std::move(s);
  return r;
}

// A page of the given size whose root is `root`, with as many text items as its leaves hold.
types::ParsedPage page_with(Region root, float width = 600, float height = 800) {
  types::ParsedPage page;
  // Counted before the tree is moved into the page; after the move root could no longer be relied
  // on to hold its leaves.
  page.textItems.resize(region_item_count(root));
  page.region_root = std::move(root);
  page.width = width;
  page.height = height;
  return page;
}

TEST(CountColumns, MinimumColumnSizeIsComputedInSinglePrecision) {
  struct Case {
    std::size_t left;
    std::size_t right;
    std::uint64_t columns;
  };
  // 0.15 x 100 in single precision lies just above 15: the minimum is 16, so 15 items are too few.
  // With 40 items 0.15 x 40 = 6 is raised to 8.
  const std::vector<Case> cases = {{50, 50, 2}, {85, 15, 1}, {84, 16, 2}, {32, 8, 2}, {33, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "/" << c.right);
    const auto stats = layout_complexity_from(page_with(split(1, leaf(c.left), leaf(c.right))), {}, 0);
    EXPECT_EQ(stats.columnCount, c.columns);
    // With no tables and no figures, columns are the one thing left that can make the page
    // complex, so the flag has to follow the column count.
    EXPECT_EQ(stats.isComplex, c.columns == 2);
    if (c.columns == 2) {
      EXPECT_EQ(stats.reasons, std::vector<LayoutReason>{LayoutReason::MultiColumn});
    }
  }
}

TEST(CountColumns, StackedPartsTakeTheLargestCountAndSideBySidePartsAdd) {
  const Region two = split(1, leaf(20), leaf(20));
  const Region three = split(1, leaf(20), split(1, leaf(20), leaf(20)));
  // Each leaf of 20 passes the minimum of 16 for a total of 100. The upper part has 2 columns and
  // the lower 3, so stacking gives 3 and placing them side by side gives 5.
  const Region stacked = split(0, two, three);
  EXPECT_EQ(region_item_count(stacked), 100u);
  EXPECT_EQ(count_columns(stacked, 100), 3u);
  EXPECT_EQ(count_columns(split(1, two, three), 100), 5u);
  // A part below the minimum contributes nothing, even when it is itself split.
  EXPECT_EQ(count_columns(split(1, leaf(90), split(1, leaf(5), leaf(5))), 100), 1u);
  // A huge total saturates instead of overflowing the conversion.
  EXPECT_EQ(count_columns(leaf(3), std::numeric_limits<std::uint64_t>::max()), 0u);
}

TEST(LayoutComplexity, PageWithoutItemsHasOneColumn) {
  types::ParsedPage page;
  page.width = 600;
  page.height = 800;
  // A leaf below the minimum counts as 0 columns in count_columns, but the page-level figure for
  // an empty page is 1.
  const auto stats = layout_complexity_from(page, {}, 0);
  EXPECT_EQ(stats.columnCount, 1u);
  EXPECT_FALSE(stats.isComplex);
  EXPECT_TRUE(stats.reasons.empty());
}

TEST(LayoutComplexity, OneTableOfEitherKindIsEnough) {
  const Rect ruled{10, 10, 300, 200};
  const auto by_rule = layout_complexity_from(page_with(leaf(30)), std::vector<Rect>{ruled}, 0);
  EXPECT_EQ(by_rule.ruledTableCount, 1u);
  EXPECT_EQ(by_rule.ruledTableCoverage, 60000.0f / 480000.0f);
  EXPECT_EQ(by_rule.reasons, std::vector<LayoutReason>{LayoutReason::TableLikely});
  // A text table run comes as a bare count without a rectangle, so it can give the reason but adds
  // no coverage.
  const auto by_text = layout_complexity_from(page_with(leaf(30)), {}, 1);
  EXPECT_EQ(by_text.textTableRunCount, 1u);
  EXPECT_EQ(by_text.reasons, std::vector<LayoutReason>{LayoutReason::TableLikely});
  EXPECT_TRUE(by_text.isComplex);
}

TEST(LayoutComplexity, FiguresFromOneFifthOfThePageAreDense) {
  auto page = page_with(split(1, leaf(50), leaf(50)), 100, 100);
  // Each figure covers 1000 of the page's 10000 square points, together exactly 0.2, which already
  // counts as dense.
  page.figure_rects = {Rect{0, 0, 20, 50}, Rect{50, 50, 20, 50}};
  auto stats = layout_complexity_from(page, std::vector<Rect>{Rect{0, 0, 10, 10}}, 2);
  EXPECT_EQ(stats.figureCount, 2u);
  EXPECT_EQ(stats.figureCoverage, 0.2f);
  EXPECT_EQ(stats.reasons, (std::vector<LayoutReason>{LayoutReason::MultiColumn, LayoutReason::TableLikely,
                                                       LayoutReason::DenseGraphics}));
  // 19.9 x 100 is 1990 of 10000, just under a fifth, so the reason disappears.
  page.figure_rects = {Rect{0, 0, 19.9f, 100}};
  EXPECT_EQ(layout_complexity_from(page, {}, 0).reasons, std::vector<LayoutReason>{LayoutReason::MultiColumn});
}

TEST(LayoutComplexity, CoverageIsCappedAndIgnoresNegativeOrNaNSides) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto page = page_with(leaf(10), 100, 100);
  // The first figure alone is nine times the page and is capped at 1. The other two must add
  // nothing: a NaN area let into the sum would turn the whole share into NaN.
  page.figure_rects = {Rect{0, 0, 300, 300}, Rect{0, 0, -5, 10}, Rect{0, 0, nan, 10}};
  auto stats = layout_complexity_from(page, std::vector<Rect>{Rect{0, 0, 50, nan}}, 0);
  EXPECT_EQ(stats.figureCoverage, 1.0f);
  EXPECT_EQ(stats.ruledTableCoverage, 0.0f);
  EXPECT_EQ(stats.ruledTableCount, 1u);  // counted, though it covers nothing
  // A page with a zero or NaN side has no usable area to divide by, so both shares must come out
  // as 0 rather than infinite or NaN.
  for (const auto& [w, h] : std::vector<std::pair<float, float>>{{0, 800}, {600, 0}, {nan, 800}}) {
    auto flat = page_with(leaf(10), w, h);
    flat.figure_rects = {Rect{0, 0, 10, 10}};
    const auto zero = layout_complexity_from(flat, std::vector<Rect>{Rect{0, 0, 10, 10}}, 0);
    EXPECT_EQ(zero.figureCoverage, 0.0f);
    EXPECT_EQ(zero.ruledTableCoverage, 0.0f);
  }
}

TEST(LayoutComplexity, ReasonNames) {
  EXPECT_EQ(layout_reason_name(LayoutReason::MultiColumn), "multi-column");
  EXPECT_EQ(layout_reason_name(LayoutReason::TableLikely), "table-likely");
  EXPECT_EQ(layout_reason_name(LayoutReason::DenseGraphics), "dense-graphics");
}

}  // namespace
}  // namespace quorrel::ocr_merge
