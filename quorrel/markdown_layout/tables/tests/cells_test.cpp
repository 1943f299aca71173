/*
 * Cuts lines into table cells and checks the text, edges and boldness of the result. The first
 * group splits a line at wide gaps between its items, and on request inside an item; the second
 * fits pieces of text to column anchors that are already known, where a row that does not fit
 * yields no cells at all. The remaining cases cover the tests for label texts and the padding of a
 * row to a wider column layout.
 */
#include "quorrel/markdown_layout/tables/cells.h"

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
using Texts = std::vector<std::string>;

// Takes its item by value, so the caller's item keeps its weight.
types::TextItem bold(types::TextItem it) {
  it.fontWeight = 700;
  return it;
}

Texts texts(const std::vector<TableCell>& cells) {
  Texts out;
  for (const auto& c : cells) out.push_back(c.text);
  return out;
}

TEST(SplitCells, CutsAtGapsWiderThanTheFontSize) {
  // Font size 10: a gap of exactly 10 stays, 11 cuts.
  EXPECT_EQ(texts(split_cells(line({item("a", 0, 10), item("b", 20, 10), item("c", 41, 10)}))), (Texts{"a b", "c"}));
  // The gaps are 1 and 1.5 points. With no usable font size and a height under a point, the floor
  // of 1 keeps the first pair together and cuts the second.
  auto tiny = line({item("a", 0, 1), item("b", 2, 1), item("c", 4.5f, 1)});
  tiny.font_size = 0;
  tiny.height = 0.4f;  // the threshold becomes 1.0
  EXPECT_EQ(texts(split_cells(tiny)), (Texts{"a b", "c"}));
  // The space at the end of one item and the one at the start of the next collapse into a single
  // separator.
  EXPECT_EQ(texts(split_cells(line({item("Net ", 0, 20), item(" sales", 21, 30)}))), (Texts{"Net sales"}));
  EXPECT_TRUE(split_cells(line({item(" ", 0, 5), item("\t", 10, 5)})).empty());
}

TEST(SplitCells, ItemsCanBeCutWhereTheirWordsLieFurtherApartThanTheFontSize) {
  // "TOTAL RURAL" set as one text over two columns, 12 points between the words at font size 10.
  const auto header = line({item("Indicators", 0, 50),
                            item("TOTAL RURAL", 100, 62, {word("TOTAL", 100, 25), word("RURAL", 137, 25)})});
  const auto cells = split_cells(header, true);
  ASSERT_EQ(texts(cells), (Texts{"Indicators", "TOTAL", "RURAL"}));
  // A cut item gives its cells the edges of their words, 100..125 and 137 onwards, in place of the
  // item's own 100..162.
  EXPECT_EQ(cells[1].x0, 100);
  EXPECT_EQ(cells[1].x1, 125);
  EXPECT_EQ(cells[2].x0, 137);
  EXPECT_EQ(texts(split_cells(header)), (Texts{"Indicators", "TOTAL RURAL"}));  // items whole by default
  // At a word space, or without verified words, the item stays whole.
  EXPECT_EQ(texts(split_cells(line({item("TOTAL RURAL", 100, 55, {word("TOTAL", 100, 25), word("RURAL", 130, 25)})}), true)),
            (Texts{"TOTAL RURAL"}));
  // The gap of 12 would be wide enough, but "RURL" does not read as the item's text, so its boxes
  // are not used for a cut.
  EXPECT_EQ(texts(split_cells(line({item("TOTAL RURAL", 100, 62, {word("TOTAL", 100, 25), word("RURL", 137, 25)})}), true)),
            (Texts{"TOTAL RURAL"}));
}

TEST(SplitCells, EdgesAndBoldShare) {
  // The items are given out of order and must be sorted by left edge first: 0..40, 42..47 and 50
  // leave gaps of 2 and 3, which makes one cell.
  const auto cells = split_cells(line({item("zz", 50, -3), item("yyyy", 0, 40), item("xx", 42, 5)}));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].text, "yyyy xx zz");
  EXPECT_EQ(cells[0].x0, 0);
  EXPECT_EQ(cells[0].x1, 50);  // the last item's right edge, its negative width counting 0

  // More than half of the characters must be bold: 4 of 8 is not enough, 5 of 8 is.
  EXPECT_FALSE(split_cells(line({bold(item("abcd", 0, 5)), item("efgh", 6, 5)}))[0].bold);
  EXPECT_TRUE(split_cells(line({bold(item("abcde", 0, 5)), item("fgh", 6, 5)}))[0].bold);
  EXPECT_TRUE(split_cells(line({bold(item("\u00E9\u00E9\u00E9", 0, 5)), item("ab", 6, 5)}))[0].bold);
}

// Pieces borrow the items: keep `items` alive while the pieces are used.
std::vector<SpanPiece> pieces_of(const std::vector<types::TextItem>& items) {
  std::vector<SpanPiece> pieces;
  for (const auto& it : items) {
    // Each piece spans its whole item, with the edges taken from the item's position and width.
    SpanPiece p{it.text, {}, it, it.x, it.x + it.width};
    for (const auto& w : it.words) p.words.emplace_back(w);
    pieces.push_back(p);
  }
  return pieces;
}

TEST(CellsFromPieces, OneAnchorPerPiece) {
  const std::vector<types::TextItem> items = {item("Revenue", 10, 40), bold(item("42", 100, 10))};
  const auto pieces = pieces_of(items);
  const std::vector<float> anchors = {10, 100, 200};
  // The third anchor has no piece, so its cell is empty and starts at the anchor itself, 200,
  // while a filled cell keeps the right edge of its piece, 10 + 40 = 50.
  const auto cells = cells_from_pieces(pieces, anchors, false);
  ASSERT_TRUE(cells.has_value());
  EXPECT_EQ(texts(*cells), (Texts{"Revenue", "42", ""}));
  EXPECT_EQ((*cells)[0].x1, 50);
  EXPECT_TRUE((*cells)[1].bold);
  EXPECT_EQ((*cells)[2].x0, 200);

  // The last argument decides whether a single piece may form a row. It does not help an empty
  // list, nor pieces that lie far from every anchor, as the anchor at 300 shows.
  const std::vector<SpanPiece> single = {pieces[0]};
  EXPECT_FALSE(cells_from_pieces(single, anchors, false).has_value());
  EXPECT_TRUE(cells_from_pieces(single, anchors, true).has_value());
  EXPECT_FALSE(cells_from_pieces({}, anchors, true).has_value());
  const std::vector<float> far = {300};
  EXPECT_FALSE(cells_from_pieces(pieces, far, true).has_value());
}

TEST(CellsFromPieces, PieceOverSeveralAnchors) {
  // All but one of the pieces below start at the first anchor and reach past the last, so one text
  // has to be divided among three columns. In the first, the word at 52 is nearest to 50 and the
  // word at 98 nearest to 100, which puts the cuts before "c" and "d".
  const std::vector<float> anchors = {0, 50, 100};
  // Four words: cut before the words nearest 50 and 100.
  const std::vector<types::TextItem> items = {
      item("a b c d", 0, 110, {word("a", 0, 5), word("b", 30, 5), word("c", 52, 5), word("d", 98, 5)}),
      item("ab cd ef", 0, 120, {word("ab", 0, 10), word("cd", 45, 10)}), item("a b c", -7, 110), item("abc  ", 0, 110)};
  const auto all = pieces_of(items);
  const std::vector<SpanPiece> four = {all[0]};
  EXPECT_EQ(texts(*cells_from_pieces(four, anchors, true)), (Texts{"a b", "c", "d"}));
  // Two words: the text is cut at the white space nearest each anchor.
  const std::vector<SpanPiece> two = {all[1]};
  // Two word boxes cannot fill three columns, so the text itself is cut. Its spaces, at characters
  // 2 and 5 of 8, are estimated at 30 and 75 over 0..120; the anchor at 50 takes the first and the
  // one at 100 the second.
  EXPECT_EQ(texts(*cells_from_pieces(two, anchors, true)), (Texts{"ab", "cd", "ef"}));
  // The piece starts more than 6 points left of its first anchor.
  const std::vector<SpanPiece> early = {all[2]};
  EXPECT_FALSE(cells_from_pieces(early, anchors, true).has_value());
  // An empty part fails the whole row.
  const std::vector<SpanPiece> blank_part = {all[3]};
  // The only white space in "abc  " is at its end, so a cut for the second anchor leaves nothing
  // to its right.
  const std::vector<float> pair = {0, 100};
  EXPECT_FALSE(cells_from_pieces(blank_part, pair, true).has_value());
}

// List markers such as "1.", "(12)" or "iv." are refused, though a longer number in brackets
// passes. The five-word text fails well within the 40-character limit, so length is not the only
// bound. The limit counts characters, not bytes, so accented labels are not cut short.
TEST(LabelTests, LabelLike) {
  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"Revenue", true},  {"1.", false},        {"(12)", false},    {"(12345)", true},
      {"(a)", false},     {"iv.", false},       {"B)", false},      {"Total assets net of reserves", false},
      {"Notes. See below", false},              {"--", false},      {"- -", true},
      {"Revenue:", true}, {"", false},          {"   ", false},     {"\u2022\u25CF", false},
      {std::string(40, 'a'), true},             {std::string(41, 'a'), false},
      {"\u00E9t\u00E9 " + std::string(35, 'x'), true},  // 39 characters, 41 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(is_label_like(c.text), c.expected) << c.text;
}

// Stricter about content than the label test but looser on length: a closing colon, which
// "Revenue:" may have there, is refused here, while up to 60 characters are accepted.
TEST(LabelTests, LabelFragment) {
  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"Total operating", true}, {"Total:", false}, {"Net sales,", false}, {"Q3", false},
      {"Margin %", false},       {"", false},       {std::string(60, 'a'), true}, {std::string(61, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_label_fragment(c.text), c.expected) << c.text;
}

TEST(PadRowToLayout, CellsGoToTheirColumns) {
  const std::vector<blocks::Cell> cells = {blocks::Cell::located("a", 1, 2, 3, 4), {"b", std::nullopt},
                                           {"c", std::nullopt}};
  // Only two columns are given for three cells, so "c" has no place and is dropped; the columns
  // that no cell names become empty cells.
  const std::vector<std::size_t> columns = {0, 2};
  const auto row = pad_row_to_layout(cells, columns, 4);
  EXPECT_EQ(row, (std::vector<blocks::Cell>{cells[0], {}, cells[1], {}}));
  // Column 9 lies outside a row of width 2, so "b" is dropped. "a" and "c" both name column 1, and
  // the later cell wins.
  const std::vector<std::size_t> clash = {1, 9, 1};
  EXPECT_EQ(pad_row_to_layout(cells, clash, 2), (std::vector<blocks::Cell>{{}, cells[2]}));
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
