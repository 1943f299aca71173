/*
 * Puts projected lines into a cell grid and checks which column, and which row, each text ends up
 * in. Most placement cases go through place(), which builds a one-row grid over shared column
 * edges and hands it, with its counters, to place_line_in_grid; the assertions then read the cell
 * texts, the replicated texts and the flags from the same grid. The last cases call the helpers
 * for splitting text at anchors, thinning close values and checking word boxes directly.
 */
#include "quorrel/markdown_layout/tables/cell_placement.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::item;
using testing::line;
using testing::word;

// Three columns, 100..150, 150..200 and 200..300, so 150 and 200 are the inner boundaries that an
// item can cross.
const std::vector<float> kXs = {100, 150, 200, 300};
const std::vector<float> kYs = {0, 20};

struct Placed {
  CellGrid grid;
  PlacementCounts counts;
};

// The grid and the counters are filled in place, with the line assigned to row 0, the only row
// that kYs gives.
Placed place(const types::ProjectedLine& l) {
  Placed p{CellGrid::over(kXs, kYs), {}};
  place_line_in_grid(p.grid, kXs, kYs, l, 0, p.counts);
  return p;
}

std::vector<std::string> texts(const CellGrid& grid) {
  std::vector<std::string> out;
  for (const auto& cell : grid.cells[0]) out.push_back(cell.text);
  return out;
}

using Texts = std::vector<std::string>;

TEST(CellPlacement, StraddleCountsOnlyItemsWhoseInnerExtentCrossesABoundary) {
  const struct {
    float x, width;
    bool straddles;
  } cases[] = {
      {95, 110, true},  // clamped ends 100 and 205, inner 100 and 202
      {148, 4, false},  // inner extent 151..149 is empty
      {120, 20, false},
      {140, 15, true},  // inner 143..152
  };
  for (const auto& c : cases) {
    const auto p = place(line({item("xx", c.x, c.width)}));
    EXPECT_EQ(p.counts.placed, 1u);
    EXPECT_EQ(p.counts.straddling, c.straddles ? 1u : 0u) << c.x;
  }
}

TEST(CellPlacement, SingleColumnItemsGoToTheCellUnderThem) {
  // The blank item over the middle column is neither counted nor written, which leaves two placed
  // items and an unfilled cell between them.
  const auto p = place(line({item("Revenue", 105, 30), item("  ", 160, 5), item("42", 250, 10)}, /*bold=*/true));
  EXPECT_EQ(texts(p.grid), (Texts{"Revenue", "", "42"}));
  EXPECT_EQ(p.grid.repl_text[0], (Texts{"Revenue", "", "42"}));
  EXPECT_EQ(p.counts.placed, 2u);
  EXPECT_TRUE(p.grid.filled[0][0]);
  EXPECT_FALSE(p.grid.filled[0][1]);
  EXPECT_TRUE(p.grid.bold[0][0]);  // the line is bold

  const auto plain = place(line({item("Revenue", 105, 30)}));
  EXPECT_FALSE(plain.grid.bold[0][0]);
  // A cell that received no text still reads as bold, while a plain item clears the flag of its
  // own cell. The bold flag alone therefore does not show that a cell holds anything.
  EXPECT_TRUE(plain.grid.bold[0][1]);
}

TEST(CellPlacement, SpanningItemSplitsAlongItsVerifiedWordsAndIsReplicated) {
  // The item covers 110..170 and crosses 150. Its word centres, 120 and 165, fall in columns 0 and
  // 1, so each word goes to its own cell, while the replicated text holds the whole item in both
  // columns it covers and leaves the third empty.
  const auto p = place(line({item("Total 42", 110, 60, {word("Total", 110, 20), word("42", 160, 10)})}));
  EXPECT_EQ(texts(p.grid), (Texts{"Total", "42", ""}));
  EXPECT_EQ(p.grid.repl_text[0], (Texts{"Total 42", "Total 42", ""}));
  EXPECT_TRUE(p.grid.spanning_alpha[0]);
  EXPECT_TRUE(p.grid.filled[0][1]);
  EXPECT_FALSE(p.grid.bold[0][0]);
}

TEST(CellPlacement, WordColumnsThatDoNotIncreaseFallBackToTheAnchorSplit) {
  // Word centres in columns 1, 1, 0: the words are set aside and the text is cut at x = 150.
  const auto p = place(line({item("ab cd ef", 120, 60,
                                  {word("ab", 160, 10), word("cd", 170, 10), word("ef", 120, 10)})}));
  // The spaces sit at characters 2 and 5 of 8, which puts them at about 135 and 157.5 over
  // 120..180. The second is nearer to 150, so the cut falls before "ef".
  EXPECT_EQ(texts(p.grid), (Texts{"ab cd", "ef", ""}));
  EXPECT_TRUE(p.grid.spanning_alpha[0]);
}

TEST(CellPlacement, SpanningItemWithoutWhiteSpaceGoesToTheColumnOfItsCentre) {
  // The extent 140..180 has its centre at 160, inside column 1 and 10 points off the middle of the
  // two columns it covers, so the text is written once and not treated as a title over both.
  const auto p = place(line({item("1234567", 140, 40)}));
  EXPECT_EQ(texts(p.grid), (Texts{"", "1234567", ""}));
  EXPECT_EQ(p.grid.repl_text[0], (Texts{"1234567", "1234567", ""}));
  EXPECT_FALSE(p.grid.spanning_alpha[0]);
  // Centred over the two columns (centre 150, their middle 150): a title heading both.
  const auto centred = place(line({item("Revenue", 130, 40)}));
  EXPECT_EQ(texts(centred.grid), (Texts{"Revenue", "Revenue", ""}));
}

TEST(CellPlacement, LineWithoutTextItemsGoesToTheColumnOfItsCentre) {
  types::ProjectedLine l = line({item(" ", 200, 90)});
  // The fixture would have made the line text a blank from its only item; setting it here gives a
  // line with text but no item to place. The line box 200..290 is centred at 245, in the last
  // column, and no item is counted.
  l.text = "Heading";
  const auto p = place(l);
  EXPECT_EQ(texts(p.grid), (Texts{"", "", "Heading"}));
  EXPECT_EQ(p.counts.placed, 0u);
}

TEST(CellPlacement, NonFiniteBoxesNeverLeaveTheGrid) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The extents are NaN, infinite and negative in width; the right edge of the second, -inf plus
  // inf, is itself NaN. Only the count is checked, not the cells the texts land in.
  const auto p = place(line({item("a b", nan, nan), item("c d", -inf, inf), item("e f", 120, -50)}));
  EXPECT_EQ(p.counts.placed, 3u);
}

TEST(CellPlacement, UnknownPositionsStayInTheLineRowAndGoToTheLastColumn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> ys = {0, 20, 40};
  const struct {
    float x, y;
  } cases[] = {{nan, 25}, {nan, nan}, {160, nan}};
  for (const auto& c : cases) {
    CellGrid grid = CellGrid::over(kXs, ys);
    PlacementCounts counts;
    types::TextItem unknown = item("n/a", c.x, 10);
    // The item fixture puts items at y 0, so the height is overwritten here. With the line in row
    // 1 (20..40), an item whose y is NaN must follow the line and not fall into row 0.
    unknown.y = c.y;
    types::TextItem known = item("Revenue", 105, 30);
    known.y = 25;
    place_line_in_grid(grid, kXs, ys, line({known, unknown}), 1, counts);
    EXPECT_TRUE(grid.cells[0][0].text.empty() && grid.cells[0][2].text.empty()) << c.x << " " << c.y;
    EXPECT_EQ(grid.cells[1][0].text, "Revenue");
    // A known left edge keeps its column; an unknown one goes last.
    EXPECT_EQ(grid.cells[1][std::isnan(c.x) ? 2 : 1].text, "n/a") << c.x << " " << c.y;
  }
  types::ProjectedLine blank = line({item(" ", 200, 90)});
  blank.text = "Heading";
  // With no text item to go by, the line's own box decides the column, and its NaN left edge sends
  // the text to the last one.
  blank.x = nan;
  CellGrid grid = CellGrid::over(kXs, ys);
  PlacementCounts counts;
  place_line_in_grid(grid, kXs, ys, blank, 1, counts);
  EXPECT_EQ(grid.cells[1][2].text, "Heading");
}

TEST(SplitTextAtXAnchors, CutsAtTheNearestWhiteSpace) {
  const float anchor[] = {50};
  // Spaces at 3 and 10 of 15 characters, estimated at 20 and 66.7 over [0, 100]: 10 is nearer.
  EXPECT_EQ(split_text_at_x_anchors("Net income 2024", anchor, 0, 100), (Texts{"Net income", "2024"}));
  const float two[] = {30, 70};
  // Each anchor needs a white space of its own, and the single space here cannot serve two cuts.
  // Empty text and an empty anchor list give no split either.
  EXPECT_EQ(split_text_at_x_anchors("one two", two, 0, 100), std::nullopt);
  EXPECT_EQ(split_text_at_x_anchors("", anchor, 0, 100), std::nullopt);
  EXPECT_EQ(split_text_at_x_anchors("a b", {}, 0, 100), std::nullopt);
  // Ties go to the lowest position; empty pieces stay; characters are code points, not bytes.
  const float mid[] = {50};
  EXPECT_EQ(split_text_at_x_anchors("a  b", mid, 0, 100), (Texts{"a", "b"}));
  EXPECT_EQ(split_text_at_x_anchors("\u00E9\u00E9 \u00E9\u00E9\u00E9\u00E9", mid, 0, 70),
            (Texts{"\u00E9\u00E9", "\u00E9\u00E9\u00E9\u00E9"}));
  const float both[] = {0, 100};
  // The second anchor lies far beyond the extent 0..3 and still takes the closing space: distance
  // ranks the candidates but does not rule them out.
  EXPECT_EQ(split_text_at_x_anchors(" x ", both, 0, 3), (Texts{"", "x", ""}));
}

TEST(DedupClose, KeepsValuesMoreThanTwoFromTheLastKept) {
  // 13 is compared with 10, the last value kept, and not with the dropped 11.5, so it stays. In
  // the next list 12 is exactly 2 from 10 and goes, while 12.5 stays.
  std::vector<float> values = {10, 11.5f, 13, 20};
  dedup_close(values);
  EXPECT_EQ(values, (std::vector<float>{10, 13, 20}));
  std::vector<float> exact = {10, 12, 12.5f};
  dedup_close(exact);
  EXPECT_EQ(exact, (std::vector<float>{10, 12.5f}));
  // Comparisons with NaN are false, so a value is dropped only when it is shown to be close.
  // Written the other way round, keeping a value only if its distance exceeds 2, the check would
  // lose the NaN.
  std::vector<float> with_nan = {1, std::numeric_limits<float>::quiet_NaN(), 2};
  dedup_close(with_nan);
  EXPECT_EQ(with_nan.size(), 3u);
}

TEST(VerifiedWords, WordsMustStartWithinAPointAndReadAsTheItem) {
  // Reduces the result to its word texts, keeping "no verified words" as nullopt so that it stays
  // distinct from an empty list.
  const auto words_of = [](const types::TextItem& it) -> std::optional<Texts> {
    const auto words = verified_words(it);
    if (!words) return std::nullopt;
    Texts out;
    for (const types::WordBox& w : *words) out.push_back(w.text);
    return out;
  };
  EXPECT_EQ(words_of(item(" Total  42 ", 100, 50, {word("Total", 100, 20), word("42", 140, 10)})),
            (Texts{"Total", "42"}));
  // A word starting 1.5 points left of the item is dropped, and the texts then differ.
  EXPECT_EQ(words_of(item("Total 42", 100, 50, {word("Total", 98.5f, 20), word("42", 140, 10)})), std::nullopt);
  // The stray word is dropped before the texts are compared, so the word that is left matches the
  // item.
  EXPECT_EQ(words_of(item("42", 100, 50, {word("Total", 98.5f, 20), word("42", 140, 10)})), (Texts{"42"}));
  // One point is allowed at both ends, limits included: the item covers 100..150 and the words
  // start at 99 and 151.
  EXPECT_EQ(words_of(item("Total 42", 100, 50, {word("Total", 99, 20), word("42", 151, 10)})), (Texts{"Total", "42"}));
  EXPECT_EQ(words_of(item("Total", 100, 50, {})), std::nullopt);
  // The negative width must not widen the range: read as an extent of 5 it would let in a word at
  // 101.5.
  EXPECT_EQ(words_of(item("Total", 100, -5, {word("Total", 101.5f, 10)})), std::nullopt);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
