#include "quorrel/projection/grid_render.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection {
namespace {

using testing::item;
using types::ProjectedTextItem;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A page 600 wide (its middle at 300) with a median character width of 5.
GridScale scale_600() { return {page_width_metrics(600), 5, 800}; }

// The tests of a whole block of `lines`, with the gutters it finds.
bool flowing_block(const AnchorGroups& groups, const std::vector<Line>& lines) {
  const Block block{0, lines.size()};
  return is_flowing_block(groups, lines, block, scale_600(), block_gutters(lines, block, scale_600().median_width));
}
std::vector<std::size_t> prose(const std::vector<Line>& lines, const LineMetas& metas) {
  const Block block{0, lines.size()};
  return prose_lines(lines, metas, block, scale_600(), block_gutters(lines, block, scale_600().median_width));
}

Line wide_line(float y) { return {item("a wide line of prose", 10, y, 400, 10)}; }
Line narrow_line(float y) { return {item("short", 10, y, 100, 10)}; }
Line gutter_line(float y) { return {item("left", 10, y, 200, 10), item("right", 320, y, 200, 10)}; }
// Three columns 11 units apart (more than 2 character widths): gutters at 196 and 397, none at
// the middle 300.
Line three_columns(float y) {
  return {item("first column", 10, y, 180, 10), item("second column", 201, y, 190, 10),
          item("third column", 402, y, 190, 10)};
}

// Running prose is written as flowing text, not forced onto columns; tables never are.
TEST(FlowingBlock, MostLinesWideFewGuttersFewEdges) {
  struct Case {
    std::vector<Line> lines;
    std::size_t left_groups;
    bool flowing;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{wide_line(0), wide_line(12), wide_line(24)}, 0, true, "3 wide lines"},
      {{wide_line(0), narrow_line(12), wide_line(24)}, 0, true, "2 of 3 wide: 0.67 > 0.6"},
      {{wide_line(0), {}, wide_line(24)}, 0, false, "2 lines (a blank line does not count)"},
      {{wide_line(0), narrow_line(12), narrow_line(24)}, 0, false, "1 of 3 wide"},
      {{gutter_line(0), gutter_line(12), wide_line(24)}, 0, false, "2 lines split down the middle"},
      {{gutter_line(0), wide_line(12), wide_line(24)}, 0, true, "1 line split down the middle"},
      {{three_columns(0), three_columns(12), three_columns(24)}, 0, false, "3 narrow columns, gutters off the middle"},
      {{three_columns(0), wide_line(12), wide_line(24)}, 0, true, "one line's gaps are no gutter"},
      {{wide_line(0), wide_line(12), wide_line(24)}, 3, true, "3 left groups"},
      {{wide_line(0), wide_line(12), wide_line(24)}, 4, false, "4 left groups are never tested"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    AnchorGroups groups;
    for (std::size_t g = 0; g < c.left_groups; ++g) groups.left[static_cast<std::int32_t>(100 * g)] = {};
    EXPECT_EQ(flowing_block(groups, c.lines), c.flowing);
  }
  AnchorGroups five;
  five.left[0] = {};
  five.right[0] = {};
  five.right[8] = {};
  five.center[0] = {};
  five.center[8] = {};
  const std::vector<Line> lines = {wide_line(0), wide_line(12), wide_line(24)};
  EXPECT_FALSE(flowing_block(five, lines));
}

std::string flowing(Line line, float min_x = 0, float median_width = 5) {
  std::vector<BoxMeta> metas(line.size());
  std::string text = render_line_as_flowing_text(line, metas, min_x, median_width);
  for (std::size_t i = 0; i < line.size(); ++i) {
    EXPECT_TRUE(line[i].rendered);
    EXPECT_TRUE(metas[i].rendered);
  }
  return text;
}

TEST(FlowingText, WordBreaksFromTheGapIndentFromTheBlockMargin) {
  struct Case {
    Line line;
    float min_x;
    std::string text;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{item("abcde", 0, 0, 25, 10), item("fghij", 26.4f, 0, 25, 10)}, 0, "abcdefghij", "gap 1.4 under 1.5: joined"},
      {{item("abcde", 0, 0, 25, 10), item("fghij", 26.6f, 0, 25, 10)}, 0, "abcde fghij", "gap 1.6: a space"},
      {{item("ab", 0, 0, 1, 1), item("cd", 1.25f, 0, 1, 1)}, 0, "abcd", "the threshold never falls below 0.3"},
      {{item("ab", 0, 0, 1, 1), item("cd", 1.35f, 0, 1, 1)}, 0, "ab cd", "0.35 is above 0.3"},
      {{item("abcde ", 0, 0, 25, 10), item("fghij", 30, 0, 25, 10)}, 0, "abcde fghij", "no second space"},
      {{item("abcde", 0, 0, 25, kNaN), item("fghij", 26.6f, 0, 25, kNaN)}, 0, "abcde fghij", "NaN height: the width rule"},
      {{item("abc", 18, 0, 15, 10)}, 0, "    abc", "3.6 character widths in: 4 spaces"},
      {{item("abc", 100, 0, 15, 10)}, 0, "        abc", "20 character widths in: 8 spaces"},
      {{item("abc", 40, 0, 15, 10)}, 50, "abc", "left of the margin: no indent"},
      {{item("a", 0, 0, 0, kNaN), item("b", 5, 0, 0, kNaN)}, 0, "ab", "nothing to measure, no height: never a space"},
      {{}, 0, "", "an empty line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(flowing(c.line, c.min_x), c.text);
  }
}

TEST(BlockMinX, SmallestFirstItemIgnoringNaN) {
  std::vector<Line> lines = {{item("a", kNaN, 0, 5, 5)}, {}, {item("b", 30, 0, 5, 5), item("c", 2, 0, 5, 5)},
                             {item("d", 20, 0, 5, 5)}};
  EXPECT_EQ(block_min_x(lines, {0, 4}), 20.0f);
  EXPECT_EQ(block_min_x(lines, {0, 2}), 0.0f);
  lines[3][0].item.x = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(block_min_x(lines, {0, 4}), 0.0f);
}

// Three word items of 100 units 2 apart, starting at x 10 (a line wider than half the page).
Line words(std::size_t count, float y, float gap = 2) {
  Line line;
  for (std::size_t i = 0; i < count; ++i) line.push_back(item("words", 10 + static_cast<float>(i) * (100 + gap), y, 100, 10));
  return line;
}

TEST(ProseLines, WideSeedsGrowForwardAndBackwardAmongConsistentLines) {
  struct Case {
    float first_gap;
    std::vector<std::size_t> prose;
    const char* note;
  };
  for (const Case& c : {Case{2, {0, 1, 2}, "the line above joins backward, the one below forward"},
                        Case{25, {1, 2}, "a gap of 5 character widths keeps the line above out"}}) {
    SCOPED_TRACE(c.note);
    const std::vector<Line> lines = {words(2, 0, c.first_gap), words(3, 12), words(1, 24), words(2, 36), words(1, 48)};
    LineMetas metas;
    for (const Line& line : lines) metas.emplace_back(line.size());
    metas[1][0].snap = SnapKind::Left;  // one snap kind among items without one: consistent
    metas[3][0].snap = SnapKind::Left;
    metas[3][1].snap = SnapKind::Right;  // mixed snaps: never prose, and it stops the forward pass
    EXPECT_EQ(prose(lines, metas), c.prose);
  }
}

TEST(ProseLines, RowsOfThreeNarrowColumnsAreNoProse) {
  const std::vector<Line> lines = {three_columns(0), three_columns(12), three_columns(24)};
  const LineMetas metas(3, std::vector<BoxMeta>(3));
  EXPECT_TRUE(prose(lines, metas).empty());
}

TEST(ProseLines, ALineSplitDownTheMiddleIsNoProse) {
  // Gaps of 2 and 15 (under 4 character widths), the second across the middle of the page.
  const std::vector<Line> lines = {{item("a", 10, 0, 150, 10), item("b", 162, 0, 128, 10), item("c", 305, 0, 100, 10)}};
  const LineMetas metas(1, std::vector<BoxMeta>(3));
  EXPECT_TRUE(prose(lines, metas).empty());
}

TEST(WriteAnchorMember, RightCutsTrailingSpacesCenterCentresLeftStarts) {
  struct Case {
    SnapKind kind;
    std::string row;
    std::string text;
    std::size_t target;
    std::string written;
    std::size_t column, pad_before;
  };
  for (const Case& c : {Case{SnapKind::Right, "ab  ", "xyz", 10, "ab     xyz", 7, 5},
                        Case{SnapKind::Right, "abcdefgh", "xyz", 10, "abcdefghxyz", 8, 0},
                        Case{SnapKind::Center, "", "abcde", 20, std::string(18, ' ') + "abcde", 18, 18},
                        Case{SnapKind::Left, "ab", "xyz", 6, "ab    xyz", 6, 4},
                        Case{SnapKind::Left, "abcdefgh", "xyz", 6, "abcdefghxyz", 8, 0}}) {
    SCOPED_TRACE(c.written);
    Grid grid = Grid::for_lines({{item(c.text, 100, 0, 15, 10)}});
    grid.rows[0] = c.row;
    write_anchor_member(grid, {0, 0}, c.kind, c.target, KeyLists{});
    EXPECT_EQ(grid.rows[0], c.written);
    EXPECT_EQ(grid.metas[0][0].column, c.column);
    EXPECT_EQ(grid.lines[0][0].pad_before, c.pad_before);
    EXPECT_TRUE(grid.lines[0][0].rendered);
    EXPECT_TRUE(grid.metas[0][0].rendered);
  }
}

void snap_left(Grid& grid, std::size_t line, std::size_t index, std::int32_t key) {
  grid.metas[line][index].snap = SnapKind::Left;
  grid.metas[line][index].left_key = key;
}

// Free-standing text left of every column edge still to come is written first, so the edge's
// column is pushed past it.
TEST(PlaceBlockItems, FloatingTextLeftOfAllAnchorsGoesFirst) {
  Grid grid = Grid::for_lines({{item("ab", 10, 0, 10, 10), item("aa", 100, 0, 10, 10)}, {item("bb", 100, 12, 10, 10)}});
  snap_left(grid, 0, 1, 400);
  snap_left(grid, 1, 0, 400);
  grid.metas[0][1].should_space = 4;
  KeyLists keys;
  keys.left = {400};
  keys.floating = {40};
  place_block_items(grid, {0, 2}, keys, scale_600(), false);
  EXPECT_EQ(grid.rows, (std::vector<std::string>{"  ab     aa", "         bb"}));
  EXPECT_EQ(grid.columns.left, (ColumnMap{{400, 9}}));
  EXPECT_TRUE(keys.left.empty());
}

TEST(PlaceBlockItems, FloatingTextRightOfAPendingAnchorWaitsForIt) {
  Grid grid = Grid::for_lines({{item("aa", 10, 0, 10, 10), item("ff", 200, 0, 10, 10)},
                               {item("z", 0, 12, 5, 10), item("bb", 10, 12, 10, 10)}});
  snap_left(grid, 0, 0, 40);
  snap_left(grid, 1, 1, 40);
  grid.metas[0][1].should_space = 4;
  KeyLists keys;
  keys.left = {40};
  keys.floating = {0, 800};
  place_block_items(grid, {0, 2}, keys, scale_600(), false);
  // "z" goes first (left of the anchor), then the anchor's members, then "ff", which keeps its
  // distance from "aa": 180 units of 5 per character.
  EXPECT_EQ(grid.rows, (std::vector<std::string>{"  aa" + std::string(36, ' ') + "ff", "z bb"}));
  EXPECT_EQ(grid.lines[0][1].pad_before, 36u);
  EXPECT_EQ(grid.metas[0][1].column, 40u);
  EXPECT_EQ(grid.columns.floating, (ColumnMap{{800, 8}}));
}

// Once the last anchor is placed the floating pass runs again: an item whose left snap was taken
// back, and free text right of the last anchor, are written at their floating columns (with the
// spaces they are owed) instead of being appended one space apart as leftovers.
TEST(PlaceBlockItems, LeftUnsnappedItemsComeAfterTheLastAnchor) {
  Grid grid = Grid::for_lines({{item("u", 10, 0, 5, 10), item("aa", 100, 0, 10, 10), item("note", 300, 0, 20, 10)},
                               {item("bb", 100, 12, 10, 10)}});
  grid.metas[0][0].left_unsnapped = true;
  grid.metas[0][0].should_space = 1;
  grid.metas[0][2].should_space = 4;
  snap_left(grid, 0, 1, 400);
  snap_left(grid, 1, 0, 400);
  KeyLists keys;
  keys.left = {400};
  keys.floating = {40, 1200};
  place_block_items(grid, {0, 2}, keys, scale_600(), false);
  // Before, the sweep stopped with the last anchor and both were leftovers: "    aa u note".
  // Now "note" keeps its distance from "aa" (190 units, 5 per character).
  EXPECT_EQ(grid.rows, (std::vector<std::string>{"    aa u" + std::string(38, ' ') + "note", "    bb"}));
  EXPECT_EQ(grid.lines[0][2].pad_before, 38u);
}

TEST(PlaceBlockItems, LeftoversOneSpaceApart) {
  // Snapped items whose groups are gone are never ready: they end as leftovers.
  Grid grid = Grid::for_lines({{item("one", 10, 0, 15, 10), item("two", 200, 0, 15, 10)}, {item("three", 10, 12, 25, 10)}});
  grid.metas[0][0].snap = SnapKind::Center;
  grid.metas[0][1].snap = SnapKind::Right;
  grid.metas[1][0].snap = SnapKind::Left;
  grid.rows[1] = "x ";
  KeyLists keys;
  place_block_items(grid, {0, 2}, keys, scale_600(), false);
  EXPECT_EQ(grid.rows, (std::vector<std::string>{"one two", "x three"}));
  EXPECT_EQ(grid.metas[0][1].column, 4u);
  EXPECT_EQ(grid.lines[0][1].pad_before, 0u);
}

TEST(PlaceBlockItems, FloatingTraceOnlyForTranslationTexts) {
  Grid grid = Grid::for_lines({{item("Translation of the text", 10, 0, 100, 10)}, {item("Other", 10, 12, 25, 10)}});
  KeyLists keys;
  keys.floating = {40};
  ::testing::internal::CaptureStderr();
  place_block_items(grid, {0, 2}, keys, scale_600(), true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[debug] FLOATING render 'Translation of the text' line=0 target_x=2 last_snap_left=0 raw_len=0 "
            "should_space=0\n"
            "[debug]   raw_line so far: ''\n");
  EXPECT_EQ(grid.rows, (std::vector<std::string>{"  Translation of the text", "  Other"}));
}

// The whole block: a table of descriptions and right-aligned amounts keeps its two columns.
TEST(RenderBlock, DescriptionsStartAndAmountsEndInOneColumn) {
  std::vector<Line> lines;
  const std::vector<std::pair<std::string, float>> amounts = {{"12.00", 25}, {"1,250.00", 40}, {"7.5", 15}};
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const float y = 100 + 14 * static_cast<float>(i);
    lines.push_back({item("item " + std::to_string(i), 50, y, 30, 10),
                     item(amounts[i].first, 500 - amounts[i].second, y, amounts[i].second, 10)});
  }
  Grid grid = Grid::for_lines(lines);
  render_block(grid, {0, 3}, scale_600(), false);
  ASSERT_EQ(grid.rows.size(), 3u);
  for (const std::string& row : grid.rows) {
    EXPECT_EQ(row.find("item"), grid.rows[0].find("item")) << row;
    EXPECT_EQ(row.size(), grid.rows[0].size()) << row;
  }
}

}  // namespace
}  // namespace quorrel::projection
