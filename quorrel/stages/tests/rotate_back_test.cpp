// Pages recognised turned: their recognised items, word boxes, blocks and cells turned back about
// the page's centre, NaN corners ignored; text of the page's own and pages not turned stay.
#include "quorrel/stages/rotate_back.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/types/tests/text_item_fixture.h"

namespace quorrel::stages {
namespace {

using types::Rect;

void expect_box(const Rect& got, const Rect& want, const char* what) {
  const auto near = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-3f; };
  EXPECT_TRUE(near(got.x, want.x) && near(got.y, want.y) && near(got.width, want.width) &&
              near(got.height, want.height))
      << what << ": " << got.x << " " << got.y << " " << got.width << " " << got.height;
}

template <class Box>
Rect rect_of(const Box& b) {
  return {b.x, b.y, b.width, b.height};
}

// A 200 by 100 page (centre 100, 50) with one recognised item, one item of its own and a table
// block, every box at `box`.
types::ParsedPage page_with(Rect box, std::optional<float> skew) {
  types::ParsedPage page;
  page.width = 200;
  page.height = 100;
  page.ocrSkew = skew;
  types::TextItem recognised = types::testing::text_item("ocr", box.x, box.y, box.width, box.height);
  recognised.confidence = 0.9f;
  recognised.words.push_back({"ocr", box.x, box.y, box.width, box.height});
  page.textItems.push_back(recognised);
  page.textItems.push_back(types::testing::text_item("own", box.x, box.y, box.width, box.height));
  layout::LayoutBlock table;
  table.kind = "table";
  table.bbox = box;
  table.header = std::vector{layout::LayoutCell{"h", box, std::nullopt, std::nullopt}};
  table.rows = std::vector<std::vector<layout::LayoutCell>>{{layout::LayoutCell{"r", box, std::nullopt, std::nullopt}}};
  layout::LayoutBlock rule;
  rule.kind = "rule";
  page.blocks = std::vector{table, rule};
  return page;
}

TEST(RotateBack, RecognisedBoxesAndBlocksTurnAboutTheCentre) {
  struct Case {
    const char* what;
    float angle;
    Rect box;
    Rect turned;
  };
  const std::vector<Case> cases = {
      // (100,50) stays; (120,50) -> (100,70); (100,60) -> (90,50); (120,60) -> (90,70).
      {"a quarter turn", 90, {100, 50, 20, 10}, {90, 50, 10, 20}},
      {"a half turn", 180, {100, 50, 20, 10}, {80, 40, 20, 10}},
      {"no turn", 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      // Two corners have a NaN x: the other two make the box.
      {"a NaN width", 90, {100, 50, NAN, 10}, {90, 50, 10, 0}},
      {"every corner NaN", 90, {NAN, 50, 20, 10}, {NAN, NAN, NAN, NAN}},
  };
  for (const Case& c : cases) {
    types::ParsedPage page = page_with(c.box, std::nullopt);
    rotate_back_ocr_boxes(page, c.angle);
    expect_box(rect_of(page.textItems[0]), c.turned, c.what);
    expect_box(rect_of(page.textItems[0].words[0]), c.turned, c.what);
    expect_box(*(*page.blocks)[0].bbox, c.turned, c.what);
    expect_box(*(*page.blocks)[0].header->front().bbox, c.turned, c.what);
    expect_box(*(*page.blocks)[0].rows->front().front().bbox, c.turned, c.what);
    // The page's own text and a block without a box are not touched.
    expect_box(rect_of(page.textItems[1]), c.box, c.what);
    EXPECT_FALSE((*page.blocks)[1].bbox) << c.what;
  }
}

TEST(RotateBack, OnlyPagesWithAnOcrSkewTurn) {
  const Rect box{100, 50, 20, 10};
  std::vector<types::ParsedPage> pages{page_with(box, 90.0f), page_with(box, std::nullopt)};
  pages[1].blocks.reset();
  rotate_back_recognised_pages(pages);
  expect_box(rect_of(pages[0].textItems[0]), {90, 50, 10, 20}, "turned page");
  expect_box(*(*pages[0].blocks)[0].bbox, {90, 50, 10, 20}, "turned page");
  expect_box(rect_of(pages[1].textItems[0]), box, "page without skew");
  expect_box(rect_of(pages[1].textItems[0].words[0]), box, "page without skew");
}

}  // namespace
}  // namespace quorrel::stages
