/*
 * Checks the work done on rows of characters once items have a place in them: shifting rotated
 * text left onto a snapped neighbour's column, shortening long space runs, and turning rows into
 * the page's final text. It also covers handing items back with their placement facts and dropping
 * page numbers. The realign tests need rows and metas that agree, so one helper builds both from a
 * nested list of items and columns. Realigning, compacting and dropping change their argument in
 * place; the other two calls return a new value.
 */
#include "quorrel/projection/grid_text.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection {
namespace {

using namespace std::string_literals;
using testing::item;
using types::ProjectedTextItem;

// An item already written at `column` with the given snap.
struct Placed {
  ProjectedTextItem projected;
  std::size_t column;
  // Empty means unsnapped; such an item is no target for rotated text to align to.
  std::optional<SnapKind> snap;
};

// Each item gets y 0 and height 10, so its row comes from its position in the nested lists given
// to grid_of, not from its coordinates.
Placed placed(std::string text, float x, std::size_t column, std::optional<SnapKind> snap, float width = 10) {
  return {item(std::move(text), x, 0, width, 10), column, snap};
}

// Only the was_rotated flag marks the item; its rotation angle stays at the fixture's default of
// 0.
Placed rotated(std::string text, float x, std::size_t column, float width = 10) {
  Placed p = placed(std::move(text), x, column, std::nullopt, width);
  p.projected.was_rotated = true;
  return p;
}

// A grid whose rows hold each line's items at their columns.
Grid grid_of(const std::vector<std::vector<Placed>>& lines) {
  std::vector<Line> plain;
  for (const auto& line : lines) {
    Line items;
    for (const Placed& p : line) items.push_back(p.projected);
    plain.push_back(items);
  }
  // The grid must exist before the loop below, which fills in its metas and rows by the same line
  // and item indices.
  Grid grid = Grid::for_lines(plain);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      grid.metas[l][i].column = lines[l][i].column;
      grid.metas[l][i].snap = lines[l][i].snap;
      grid.metas[l][i].rendered = true;
      std::string& row = grid.rows[l];
      // The sizes are unsigned, so the test before the subtraction keeps it from wrapping to a
      // huge count. With "ab" written and column 12 wanted, 10 spaces are added. An item whose
      // column is already covered is joined straight on, and its meta would then disagree with the
      // row, so list items in column order.
      row.append(lines[l][i].column > row.size() ? lines[l][i].column - row.size() : 0, ' ');
      row += lines[l][i].projected.item.text;
    }
  }
  return grid;
}

TEST(RealignRotatedText, MovesLeftOntoTheNearestSnappedNeighbourColumn) {
  struct Case {
    std::vector<std::vector<Placed>> lines;
    std::string row;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{{placed("left", 40, 8, SnapKind::Left)}, {rotated("rot", 41, 12)}}, "        rot", "column 12 moves to 8"},
      {{{placed("left", 40, 14, SnapKind::Left)}, {rotated("rot", 41, 12)}}, "            rot", "never to the right"},
      {{{placed("mid", 40, 5, SnapKind::Center), placed("left", 43, 8, SnapKind::Left)}, {rotated("rot", 41, 12)}},
       "        rot", "a Left candidate beats a nearer Center one"},
      {{{placed("left", 56, 8, SnapKind::Left)}, {rotated("rot", 41, 12)}}, "            rot", "15 units is 3 cells: too far"},
      {{{placed("free", 40, 8, std::nullopt)}, {rotated("rot", 41, 12)}}, "            rot", "unsnapped neighbours count not"},
      {{{placed("ab", 0, 0, std::nullopt), rotated("rot", 41, 12), rotated("more", 60, 17)},
        {placed("left", 40, 8, SnapKind::Left)}},
       "ab      rot  more", "text before it stays; every collected item shifts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Grid grid = grid_of(c.lines);
    // The row to check is the one with the rotated text: row 0 only when its second item is
    // rotated, as in the last case, otherwise row 1. A new case must fit one of these two shapes.
    const std::size_t line = c.lines[0].size() > 1 && c.lines[0][1].projected.was_rotated ? 0 : 1;
    realign_rotated_text(grid, {{0, c.lines.size()}}, 5, 600);
    EXPECT_EQ(grid.rows[line], c.row);
  }
}

// Text written on the row after the rotated text (a later anchor, a floating item) would vanish
// if the row were rebuilt from the rotated text's column.
TEST(RealignRotatedText, KeepsALineWithOtherTextAfterTheRotatedText) {
  Grid grid = grid_of({{placed("left", 40, 8, SnapKind::Left)},
                       {rotated("rot", 41, 12), placed("keep", 120, 20, std::nullopt)},
                       {placed("centred", 56, 9, SnapKind::Center)}});
  const std::vector<std::string> before = grid.rows;
  realign_rotated_text(grid, {{0, 3}}, 5, 600);
  EXPECT_EQ(grid.rows, before);
  EXPECT_EQ(grid.metas[1][0].column, 12u);
  EXPECT_EQ(grid.metas[2][0].column, 9u);
}

// "tail" is not centred but follows "mm" on its row, so it shifts by the same 2 columns, from 14
// to 16, and the three spaces between them remain.
TEST(RealignRotatedText, CentredItemsBesideMoveAlong) {
  // The rotated text spans 41..51 and moves from column 12 to 8; the centred item at x 56 is
  // round(15 / 5) = 3 cells right of it: column 11.
  Grid grid = grid_of({{placed("left", 40, 8, SnapKind::Left)},
                       {rotated("rot", 41, 12)},
                       {placed("mm", 56, 9, SnapKind::Center), placed("tail", 100, 14, std::nullopt)}});
  realign_rotated_text(grid, {{0, 3}}, 5, 600);
  EXPECT_EQ(grid.rows[1], "        rot");
  EXPECT_EQ(grid.rows[2], "           mm   tail");
  EXPECT_EQ(grid.metas[2][0].column, 11u);
}

// An item of absurd width must not make a row of billions of spaces.
TEST(RealignRotatedText, CentredItemsMoveAtMostAPageWidthRightOfTheirRow) {
  Grid grid = grid_of({{placed("left", 40, 8, SnapKind::Left)},
                       {rotated("rot", 41, 12, 1e30f)},
                       {placed("mm", 1e29f, 9, SnapKind::Center)}});
  realign_rotated_text(grid, {{0, 3}}, 5, 600);
  // The row held 11 characters; a page of 600 is 120 cells.
  EXPECT_EQ(grid.metas[2][0].column, 131u);
  EXPECT_EQ(grid.rows[2], std::string(131, ' ') + "mm");
}

TEST(CompactSparseBlocks, LongSpaceRunsOfLargeMostlyBlankBlocksBecomeTwo) {
  const std::string sparse = "a   b" + std::string(34, ' ') + "c";  // 40 bytes, 37 of them spaces
  for (const std::size_t count : {10u, 15u}) {
    SCOPED_TRACE(count);
    // Two trailing spaces are added to each row to show that they are removed whether or not the
    // block is compacted. At 40 bytes a row, 10 rows make 400 bytes and stay as they are, while 15
    // make 600 and are compacted: the run of 34 spaces becomes two, but the run of 3 is short
    // enough to survive.
    std::vector<std::string> rows(count, sparse + "  ");
    compact_sparse_blocks(rows, {{0, count}});
    EXPECT_EQ(rows.front(), count * 40 >= 500 ? "a   b  c" : sparse);
  }
  // Rows outside every block stay untouched.
  std::vector<std::string> rows = {"x  "};
  compact_sparse_blocks(rows, {});
  EXPECT_EQ(rows[0], "x  ");
}

TEST(ReturnedItems, LineByLineWithTheirPlacementFacts) {
  std::vector<Line> lines = {{item("a", 0, 0, 5, 5), item("b", 10, 0, 5, 5)}, {}, {item("c", 0, 20, 5, 5)}};
  lines[2][0].snap = SnapKind::Center;
  lines[2][0].anchor = types::Anchor::Floating;
  // This value must lose to the should_space of 4 set in the item's meta below.
  lines[0][0].pad_before = 9;
  LineMetas metas = {std::vector<BoxMeta>(2), {}, std::vector<BoxMeta>(1)};
  metas[0][0].should_space = 4;
  // A snap in the meta sets both snap and anchor of the returned item. "c" has none in its meta,
  // so it keeps its own Center snap and its Floating anchor, though the two differ.
  metas[0][1].snap = SnapKind::Right;
  metas[0][1].left_unsnapped = true;
  const std::vector<ProjectedTextItem> items = returned_items(lines, metas);
  ASSERT_EQ(testing::texts(items), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(items[0].pad_before, 4u);
  EXPECT_EQ(items[1].snap, SnapKind::Right);
  EXPECT_EQ(items[1].anchor, types::Anchor::Right);
  EXPECT_TRUE(items[1].left_unsnapped);
  EXPECT_EQ(items[2].snap, SnapKind::Center);
  EXPECT_EQ(items[2].anchor, types::Anchor::Floating);
}

TEST(DropLonePageNumbers, OnlyThoseAloneOnTheirRow) {
  // "3" at y 99.6 counts as on the row of "body" at y 100 and stays, although it is flagged too;
  // "12" has no other item near y 700.2 and goes.
  std::vector<ProjectedTextItem> items = {item("body", 10, 100, 50, 10), item("12", 300, 700.2f, 10, 10),
                                          item("3", 300, 99.6f, 10, 10)};
  items[1].is_page_number = true;
  items[2].is_page_number = true;
  drop_lone_page_numbers(items);
  EXPECT_EQ(testing::texts(items), (std::vector<std::string>{"body", "3"}));
}

TEST(PageText, NoBlankEdgesNoTrailingSpaceNoSharedMargin) {
  struct Case {
    std::vector<std::string> rows;
    std::string text;
    const char* note;
  };
  // The s suffix on the NUL case keeps the whole literal; without it the string would end at the
  // first NUL.
  const std::vector<Case> cases = {
      {{"", "   a", "    b", ""}, "a\n b", "the four-row indent case"},
      {{"a\0b"s, "c\0"s}, "a b\nc", "NUL becomes a space, and vanishes at a line end"},
      {{"  ", "", "\t"}, "", "all blank"},
      {{}, "", "no rows"},
      {{"  x  ", "", "   ", "  y"}, "x\n\n\ny", "blank lines inside are kept, empty"},
      {{"\u00A0a", "  b"}, "a\nb", "two-byte white space: two bytes of margin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(page_text(c.rows), c.text);
  }
}

// The margin is counted in bytes; a line whose white space is wider in bytes must not be cut
// inside a character (which would leave broken UTF-8).
TEST(PageText, CutsTheSharedMarginOnlyAtCharacterBoundaries) {
  // U+3000 takes three bytes in UTF-8, so the shared margin of 2 bytes ends inside it and the
  // character stays whole, while "b" loses both spaces.
  EXPECT_EQ(page_text({"\u3000a", "  b"}), "\u3000a\nb");
  // Here the margin is 4 bytes: the first wide space (bytes 0 to 2) is cut, and the second, which
  // the margin would split, is kept.
  EXPECT_EQ(page_text({"\u3000\u3000a", "    b"}), "\u3000a\nb");
}

}  // namespace
}  // namespace quorrel::projection
