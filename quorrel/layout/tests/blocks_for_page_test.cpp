// Blocks as a parse reports them: one record per kind of block with exactly its fields, boxes
// fitted back to the extracted text on pages whose items projection turned, and table cells cut
// at the page's edges.
#include "quorrel/layout/blocks_for_page.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::layout {
namespace {

namespace blocks = markdown_layout::blocks;
using types::Rect;

constexpr Rect kBox{10, 20, 30, 40};

// A record of `kind` with the test's box and the fields `set` gives it.
template <class Set>
LayoutBlock record(std::string kind, Set set) {
  // Whatever the setter leaves alone keeps its default, so comparing whole records also proves
  // that no other field was set.
  LayoutBlock b;
  b.kind = std::move(kind);
  b.bbox = kBox;
  set(b);
  return b;
}

LayoutCell layout_cell(std::string text, std::optional<Rect> box, std::optional<std::uint16_t> colspan = {},
                       std::optional<std::uint16_t> rowspan = {}) {
  return LayoutCell{std::move(text), box, colspan, rowspan};
}

using Rows = std::vector<std::vector<LayoutCell>>;
using Lines = std::vector<std::string>;

TEST(LayoutBlockFrom, EachKindSetsExactlyItsFields) {
  const blocks::Cell cell{"a", Rect{1, 2, 3, 4}};
  const LayoutCell a = layout_cell("a", Rect{1, 2, 3, 4});
  struct Case {
    blocks::Block block;
    LayoutBlock expected;
  };
  const std::vector<Case> cases = {
      {blocks::Heading{"Title", 2}, record("heading", [](LayoutBlock& b) {
         b.level = 2;
         b.text = "Title";
       })},
      {blocks::Paragraph{"Body", true, false}, record("paragraph", [](LayoutBlock& b) {
         b.text = "Body";
         b.bold = true;
       })},
      {blocks::ListItem{"3.", "Step", true, false, true, 1}, record("list_item", [](LayoutBlock& b) {
         // The initialiser's order is marker, text, ordered, bold, italic, depth: this item is
         // numbered, italic and not bold, at depth 1, which the record reports as its level.
         b.text = "Step";
         b.marker = "3.";
         b.ordered = true;
         b.level = 1;
         b.italic = true;
       })},
      {blocks::ListItem{"-", "Point", false, false, false, 0}, record("list_item", [](LayoutBlock& b) {
         b.text = "Point";
         b.marker = "-";
         b.ordered = false;
         b.level = 0;
       })},
      {blocks::Code{{"x = 1", "y"}, "py"}, record("code", [](LayoutBlock& b) {
         b.lines = Lines{"x = 1", "y"};
         b.lang = "py";
       })},
      {blocks::Code{{"z"}, std::nullopt}, record("code", [](LayoutBlock& b) { b.lines = Lines{"z"}; })},
      {blocks::Table{{{cell}}, std::vector{cell}}, record("table", [&](LayoutBlock& b) {
         // The rows come first in the table's initialiser and the header second; both hold the
         // same cell here, and each must arrive in its own field.
         b.header = std::vector{a};
         b.rows = Rows{{a}};
       })},
      {blocks::Table{{{cell}}, std::nullopt}, record("table", [&](LayoutBlock& b) { b.rows = Rows{{a}}; })},
      {blocks::MergedTable{{{blocks::SpanCell{"wide", std::nullopt, 2, 1}, blocks::SpanCell{"tall", Rect{}, 1, 3}}}, 1},
       record("merged_table", [](LayoutBlock& b) {
         // Spans of 1 are expected to be absent, so "wide" keeps only its 2 columns and "tall"
         // only its 3 rows. The all-zero box of "tall" is still a box and must stay present,
         // unlike the missing one of "wide".
         b.rows = Rows{{layout_cell("wide", std::nullopt, 2), layout_cell("tall", Rect{}, std::nullopt, 3)}};
         b.header_row_count = 1;
       })},
      {blocks::GridFallback{{"a  b"}}, record("grid_fallback", [](LayoutBlock& b) { b.lines = Lines{"a  b"}; })},
      {blocks::Rule{}, record("rule", [](LayoutBlock&) {})},
      {blocks::Figure{"p1_1", "png"}, record("figure", [](LayoutBlock& b) {
         b.id = "p1_1";
         b.format = "png";
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutBlock::from({c.block, kBox}), c.expected) << c.expected.kind;
  }
  // A block without a box gives a record without one.
  LayoutBlock rule;
  rule.kind = "rule";
  EXPECT_EQ(LayoutBlock::from({blocks::Rule{}, std::nullopt}), rule);
}

types::ItemBoxPair pair(Rect working, Rect input) { return {working, input}; }

// The box a paragraph at `box` gets on a page with these item box pairs.
std::optional<Rect> fitted(std::optional<Rect> box, std::vector<types::ItemBoxPair> pairs,
                           blocks::Block block = blocks::Paragraph{"p"}) {
  // The page has a real size, so cutting at its edges is active too, yet a box fitted for a block
  // must come back without being cut.
  types::ParsedPage page;
  page.width = 600;
  page.height = 800;
  page.rotated_item_boxes = std::move(pairs);
  const std::vector<blocks::PositionedBlock> found{{std::move(block), box}};
  // One block goes in and one record comes out, so the first record is the one under test.
  return blocks_for_page(page, found).front().bbox;
}

TEST(BlocksForPage, BoxesFitTheExtractedBoxesOfTheItemsCentredInThem) {
  // The extracted boxes lie far from the working ones, so a fitted box cannot be mistaken for one
  // that stayed. This one covers x 500 to 510 and y 500 to 520, the next x 520 to 525 and y 480 to
  // 485; together they span 25 by 40 from (500, 480).
  const Rect a_in{500, 500, 10, 20};
  const Rect b_in{520, 480, 5, 5};
  struct Case {
    const char* what;
    std::vector<types::ItemBoxPair> pairs;
    std::optional<Rect> expected;
  };
  // Only the centre of the working box decides. {20, 30, 4, 4} has its centre at (22, 32), inside
  // the test's box; starting at x 8.4 with width 2 puts it at 9.4, just outside the margin. In the
  // last case the second item adds only its vertical edges, 480 and 485, so the height grows to 40
  // while the width stays 10.
  const std::vector<Case> cases = {
      {"one item inside", {pair({20, 30, 4, 4}, a_in)}, a_in},
      {"two items: their union", {pair({20, 30, 4, 4}, a_in), pair({30, 50, 2, 2}, b_in)}, Rect{500, 480, 25, 40}},
      // Centre at x 9.5: on the widened left edge, which counts.
      {"centre on the widened edge", {pair({8.5f, 30, 2, 2}, a_in)}, a_in},
      {"centre past the widened edge", {pair({8.4f, 30, 2, 2}, a_in)}, kBox},
      {"outside items only", {pair({100, 100, 2, 2}, a_in)}, kBox},
      {"a NaN working box contributes nothing", {pair({NAN, 30, 2, 2}, a_in)}, kBox},
      {"NaN edges of an extracted box are ignored",
       {pair({20, 30, 4, 4}, a_in), pair({30, 50, 2, 2}, Rect{NAN, 480, NAN, 5})},
       Rect{500, 480, 10, 40}},
  };
  for (const Case& c : cases) EXPECT_EQ(fitted(kBox, c.pairs), c.expected) << c.what;

  // Without pairs, boxes stay; rules and figures, and blocks without a box, are never fitted.
  EXPECT_EQ(fitted(kBox, {}), kBox);
  // The pair's centre is inside the box, so the paragraph above would have moved; here the kind of
  // block alone keeps it in place.
  EXPECT_EQ(fitted(kBox, {pair({20, 30, 4, 4}, a_in)}, blocks::Rule{}), kBox);
  EXPECT_EQ(fitted(kBox, {pair({20, 30, 4, 4}, a_in)}, blocks::Figure{"p1_1", "png"}), kBox);
  EXPECT_EQ(fitted(std::nullopt, {pair({20, 30, 4, 4}, a_in)}), std::nullopt);

  // Cells are fitted too, each to the items centred in it.
  const blocks::Table table{{{blocks::Cell{"x", kBox}, blocks::Cell{"y", Rect{200, 200, 10, 10}}}},
                            std::vector{blocks::Cell{"h", Rect{0, 0, 5, 5}}}};
  types::ParsedPage page;
  page.width = 600;
  page.height = 800;
  // The first centre, (22, 32), is in the first row cell, and the second, (1.5, 1.5), is in the
  // header cell. The table's own box holds both and so becomes their union, while the cell at
  // (200, 200) holds neither and stays.
  page.rotated_item_boxes = {pair({20, 30, 4, 4}, a_in), pair({1, 1, 1, 1}, b_in)};
  const std::vector<blocks::PositionedBlock> found{{table, Rect{0, 0, 300, 300}}};
  const LayoutBlock block = blocks_for_page(page, found).front();
  EXPECT_EQ(block.bbox, (Rect{500, 480, 25, 40}));
  EXPECT_EQ(block.header->front().bbox, b_in);
  EXPECT_EQ((*block.rows)[0][0].bbox, a_in);
  EXPECT_EQ((*block.rows)[0][1].bbox, (Rect{200, 200, 10, 10}));
}

TEST(BlocksForPage, TableCellsAreCutAtThePageEdges) {
  struct Case {
    const char* what;
    float width;
    float height;
    Rect cell;
    Rect expected;
  };
  // Cutting moves edges, not the cell: 590 plus 30 ends at 620, so the width drops to 10 on a page
  // 600 wide, and a cell from -5 to 15 becomes 0 to 15. A cell wholly outside is not dropped but
  // left with no height at the edge, which keeps the table's columns in step. One value that is
  // not finite leaves the whole cell as it was.
  const std::vector<Case> cases = {
      {"inside", 600, 800, {10, 10, 20, 20}, {10, 10, 20, 20}},
      {"past the right edge", 600, 800, {590, 10, 30, 20}, {590, 10, 10, 20}},
      {"above and left of the page", 600, 800, {-5, -10, 20, 20}, {0, 0, 15, 10}},
      {"wholly beyond the bottom", 600, 800, {10, 900, 20, 20}, {10, 800, 20, 0}},
      {"a NaN value: left alone", 600, 800, {NAN, 10, 900, 20}, {NAN, 10, 900, 20}},
      {"an infinite value: left alone", 600, 800, {10, 10, INFINITY, 20}, {10, 10, INFINITY, 20}},
      {"a page of no width: nothing is cut", 0, 800, {590, 10, 30, 20}, {590, 10, 30, 20}},
      {"a page of NaN height: nothing is cut", 600, NAN, {590, 10, 30, 20}, {590, 10, 30, 20}},
  };
  // NaN is unequal to itself, so the plain comparison of boxes would fail the cases where a NaN
  // must survive; here two NaN values match.
  const auto same = [](const Rect& a, const Rect& b) {
    const auto eq = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return eq(a.x, b.x) && eq(a.y, b.y) && eq(a.width, b.width) && eq(a.height, b.height);
  };
  for (const Case& c : cases) {
    types::ParsedPage page;
    page.width = c.width;
    page.height = c.height;
    // No item box pairs are set, so fitting changes nothing and any difference comes from cutting.
    // The same cell is tried in a row, a header and a merged table.
    const std::vector<blocks::PositionedBlock> found{
        {blocks::Table{{{blocks::Cell{"r", c.cell}}}, std::vector{blocks::Cell{"h", c.cell}}}, std::nullopt},
        {blocks::MergedTable{{{blocks::SpanCell{"m", c.cell, 1, 1}}}, 0}, std::nullopt},
        // Only tables' cells are cut: a block's own box stays.
        {blocks::Paragraph{"p"}, c.cell},
    };
    // Records keep the order of the blocks, which the indexes below rely on: table, merged table,
    // paragraph.
    const std::vector<LayoutBlock> out = blocks_for_page(page, found);
    EXPECT_TRUE(same(*(*out[0].rows)[0][0].bbox, c.expected)) << c.what;
    EXPECT_TRUE(same(*out[0].header->front().bbox, c.expected)) << c.what;
    EXPECT_TRUE(same(*(*out[1].rows)[0][0].bbox, c.expected)) << c.what;
    EXPECT_TRUE(same(*out[2].bbox, c.cell)) << c.what;
  }
}

}  // namespace
}  // namespace quorrel::layout
