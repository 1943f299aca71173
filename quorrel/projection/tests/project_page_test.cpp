/*
 * Runs whole pages through project_page and checks what the result carries besides the grid text:
 * the items, the lines with their figure flags, the box pairs of rotated pages and the region
 * tree. Pages are built in memory by page_of, with strokes and rectangles added where tables or
 * figures matter. The items handed back keep their input geometry, whatever boxes the projection
 * works with. One test sends several pages through stages::project, and the last one feeds huge,
 * infinite and NaN sizes.
 */
#include "quorrel/projection/project_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/project_to_grid.h"
#include "quorrel/projection/tests/item_fixture.h"
#include "quorrel/stages/project.h"

namespace quorrel::projection {
namespace {

using testing::text_item;
using types::Rect;

// The number 3 and the label iii are there so that a result which fails to carry them over is
// noticed; a test with several pages has to overwrite pageNum itself.
types::Page page_of(std::vector<types::TextItem> items, std::vector<types::GraphicPrimitive> graphics = {},
                    float width = 600, float height = 800) {
  types::Page page;
  page.textItems = std::move(items);
  page.graphics = std::move(graphics);
  page.width = width;
  page.height = height;
  page.pageNum = 3;
  page.pageLabel = "iii";
  return page;
}

types::GraphicPrimitive stroke(float x1, float y1, float x2, float y2) {
  return types::StrokePrimitive{"ff000000", x1, y1, x2, y2, 1};
}

// A ruled box drawn with four thin strokes: a table grid, but no figure (thin rules and lone
// plumb lines never cluster into one).
std::vector<types::GraphicPrimitive> ruled_box(float x, float y, float width, float height) {
  // Two horizontal edges come first, then two vertical ones, and they meet at the corners. For
  // (100, 110, 300, 120) they run at y 110 and 230 and at x 100 and 400.
  return {stroke(x, y, x + width, y), stroke(x, y + height, x + width, y + height), stroke(x, y, x, y + height),
          stroke(x + width, y, x + width, y + height)};
}

// Gives null when the region is not a leaf, so tests assert on it before they read the items. The
// pointer leads into the region passed in and is valid only while that region lives.
const types::Region::Leaf* leaf_of(const types::Region& region) { return std::get_if<types::Region::Leaf>(&region.node); }

TEST(ProjectPage, PagesWithoutTextKeepAnEmptyLeaf) {
  // With no items at all the root box is all zero, although the page measures 600 x 800.
  const types::ParsedPage empty = project_page(page_of({}));
  EXPECT_TRUE(empty.textItems.empty());
  EXPECT_TRUE(empty.projected_lines.empty());
  EXPECT_TRUE(empty.rotated_item_boxes.empty());
  EXPECT_TRUE(empty.figure_rects.empty());
  // Comparing with the grid's own result for no items keeps the two functions in step without
  // fixing the text in a second place.
  EXPECT_EQ(empty.text, project_to_grid(600, 800, {}).text);
  ASSERT_NE(leaf_of(empty.region_root), nullptr);
  EXPECT_TRUE(leaf_of(empty.region_root)->items.empty());
  EXPECT_EQ(empty.region_root.bbox, (Rect{0, 0, 0, 0}));
  EXPECT_EQ(empty.pageNum, 3u);
  EXPECT_EQ(empty.pageLabel, "iii");
  EXPECT_TRUE(empty.markdown.empty());

  // Here an item exists but yields no line. The root box then spans the page instead of being
  // zero, and the page width of 0.5 is raised to 1.
  const types::ParsedPage blank = project_page(page_of({text_item("", 10, 10, 0, 10)}, {}, 0.5f, 300));
  ASSERT_NE(leaf_of(blank.region_root), nullptr);
  EXPECT_TRUE(leaf_of(blank.region_root)->items.empty());
  EXPECT_EQ(blank.region_root.bbox, (Rect{0, 0, 1, 300}));
  EXPECT_TRUE(blank.projected_lines.empty());
}

TEST(ProjectPage, ItemsKeepTheirInputGeometry) {
  // The fractional heights are deliberate: 12.4 and 10.3 would come back as 12 and 10 if rounded
  // working sizes leaked into the result.
  const std::vector<types::TextItem> items = {text_item("Heading text", 72, 100.3f, 90, 12.4f),
                                              text_item("body text here", 72, 130.6f, 110, 10.3f)};
  const types::ParsedPage page = project_page(page_of(items));
  ASSERT_EQ(page.textItems.size(), 2u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(page.textItems[i], items[i]) << i;
  }
  EXPECT_TRUE(page.rotated_item_boxes.empty());
  ASSERT_EQ(page.projected_lines.size(), 2u);
  EXPECT_EQ(page.projected_lines[0].text, "Heading text");
}

TEST(ProjectPage, ARotatedItemGivesABoxPairForEveryItem) {
  // One turned item is enough to fill rotated_item_boxes for the whole page. The list runs
  // parallel to textItems, so index i must mean the same item in both.
  const types::ParsedPage page = project_page(page_of({text_item("across one", 72, 100, 80, 10),
                                                       text_item("up the margin", 20, 300, 10, 90, 90),
                                                       text_item("across two", 72, 120, 80, 10)}));
  ASSERT_EQ(page.textItems.size(), 3u);
  ASSERT_EQ(page.rotated_item_boxes.size(), page.textItems.size());
  // Stays false if no item with rotation 90 comes back, or if its working box equals its input
  // box, so the check after the loop covers both. The item is found by its rotation because its
  // place in textItems is not assumed.
  bool turned = false;
  for (std::size_t i = 0; i < page.textItems.size(); ++i) {
    const types::TextItem& item = page.textItems[i];
    EXPECT_EQ(page.rotated_item_boxes[i].input, (Rect{item.x, item.y, item.width, item.height})) << i;
    if (item.rotation == 90) {
      turned = page.rotated_item_boxes[i].working != page.rotated_item_boxes[i].input;
      EXPECT_EQ(item.text, "up the margin");
      EXPECT_EQ(page.rotated_item_boxes[i].input, (Rect{20, 300, 10, 90}));
    }
  }
  EXPECT_TRUE(turned);
}

// Lines inside a ruled table are marked, yet the table is no figure; a rectangle covering 55 % of
// the page or more marks nothing.
TEST(ProjectPage, TableRectanglesMarkTextWithoutBecomingFigures) {
  // The ruled box below spans x 100 to 400 and y 110 to 230. The cells start at x 110 and at y 120
  // to 200, so they lie inside it, the last one ending at y 210; this first item ends at y 70,
  // above the box.
  std::vector<types::TextItem> items = {text_item("outside the table", 72, 60, 120, 10)};
  for (int row = 0; row < 5; ++row) {
    items.push_back(text_item("cell text " + std::to_string(row), 110, 120 + 20.0f * static_cast<float>(row), 80, 10));
  }
  const types::ParsedPage ruled = project_page(page_of(items, ruled_box(100, 110, 300, 120)));
  EXPECT_TRUE(ruled.figure_rects.empty());
  ASSERT_EQ(ruled.graphics.size(), 4u);
  ASSERT_EQ(ruled.projected_lines.size(), 6u);
  for (const types::ProjectedLine& line : ruled.projected_lines) {
    EXPECT_EQ(line.figure_text, line.text != "outside the table") << line.text;
  }

  // 450 x 600 of a 600 x 800 page is 56 %.
  const types::ParsedPage page_sized = project_page(page_of(items, ruled_box(20, 50, 450, 600)));
  // This box spans x 20 to 470 and y 50 to 650 and so encloses all six items, even the one that
  // lies outside the smaller table. Without the limit on size, the text of the whole page would
  // count as figure text.
  for (const types::ProjectedLine& line : page_sized.projected_lines) EXPECT_FALSE(line.figure_text) << line.text;

  // A drawn figure is kept in the result and marks the label inside it.
  const types::ParsedPage drawn = project_page(
      page_of({text_item("label", 120, 150, 30, 8), text_item("caption below", 100, 300, 100, 10)},
              {types::RectPrimitive{"ffcccccc", std::nullopt, 100, 120, 200, 150}}));
  // The rectangle reaches from y 120 to 270, so the label at 150 is inside and the caption at 300
  // is below it. At 200 x 150 it takes 6.25 % of the page, well under the 55 % limit.
  EXPECT_EQ(drawn.figure_rects, (std::vector<Rect>{{100, 120, 200, 150}}));
  ASSERT_EQ(drawn.projected_lines.size(), 2u);
  EXPECT_TRUE(drawn.projected_lines[0].figure_text);
  EXPECT_FALSE(drawn.projected_lines[1].figure_text);
}

TEST(ProjectPage, DocumentPagesKeepTheirOrder) {
  std::vector<types::Page> pages;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    pages.push_back(page_of({text_item("page " + std::to_string(n), 72, 72, 40, 10)}));
    pages.back().pageNum = n;
  }
  // Number and text are both compared at each position, so a page whose content ended up under
  // another page's number fails as well.
  const std::vector<types::ParsedPage> results = stages::project(std::move(pages));
  ASSERT_EQ(results.size(), 3u);
  for (std::uint32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(results[n - 1].pageNum, n);
    EXPECT_EQ(results[n - 1].text, "page " + std::to_string(n));
  }
}

// Pages 10^9 points wide (a large user unit) and coordinates that are NaN or infinite complete
// without a large allocation (the sanitizer build runs this with large allocations refused).
TEST(ProjectPage, HostileSizesComplete) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The first five graphics are huge but finite, and the two after them bring in NaN and infinity.
  // Ordered comparisons with NaN are false and infinity minus infinity is NaN, so any loop or
  // buffer sized from such bounds needs a limit that holds for them too.
  std::vector<types::GraphicPrimitive> graphics = ruled_box(1e8f, 1e8f, 3e8f, 2e8f);
  graphics.push_back(types::RectPrimitive{"ff000000", std::nullopt, 5e8f, 5e8f, 1e8f, 1e8f});
  graphics.push_back(stroke(nan, 0, 1e9f, 1e9f));
  graphics.push_back(types::RectPrimitive{std::nullopt, "ff000000", -inf, 0, inf, nan});
  const std::vector<types::TextItem> items = {text_item("far away", 2e8f, 2e8f, 1e7f, 1e6f),
                                              text_item("near", 10, 10, 30, 10),
                                              text_item("nan box", nan, nan, nan, nan),
                                              text_item("infinite", -inf, inf, inf, inf, 90)};
  for (const float side : {1e9f, inf, nan}) {
    const types::ParsedPage page = project_page(page_of(items, graphics, side, side));
    std::vector<std::string> kept;
    for (const types::TextItem& item : page.textItems) kept.push_back(item.text);
    std::vector<std::string> lines;
    for (const types::ProjectedLine& line : page.projected_lines) lines.push_back(line.text);
    // Nothing is lost and nothing is merged: every item comes back, each on a line of its own,
    // the near item read before the far one.
    SCOPED_TRACE(side);
    // The order of textItems is left open, so these texts are sorted before comparing. The lines
    // stay unsorted, because their reading order is what the next check is about.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"far away", "infinite", "nan box", "near"}));
    const auto near = std::find(lines.begin(), lines.end(), "near");
    const auto far = std::find(lines.begin(), lines.end(), "far away");
    // A text that is not found gives end(). If "near" is missing, near < far fails, as far cannot
    // lie past the end; if only "far away" is missing, the second condition catches it.
    EXPECT_TRUE(near < far && far != lines.end());
    EXPECT_EQ(lines.size(), items.size());
  }
}

}  // namespace
}  // namespace quorrel::projection
