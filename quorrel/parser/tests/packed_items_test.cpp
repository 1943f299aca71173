/*
 * Packs text items and projected lines, unpacks them and compares the result with a copy kept
 * aside, because packing empties the vector it is given. The two builders supply the filled
 * values, and a filled line holds a filled item, so the line test covers nested items too.
 * Default-constructed elements sit between filled ones, so a value carried over from a neighbour
 * would break the equality.
 */
#include "quorrel/parser/packed_items.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorrel::parser {
namespace {

// An item with every property set to something other than its default, texts past the short-string
// length and empty ones, and word boxes.
types::TextItem full_item() {
  types::TextItem item;
  item.text = "A run of text long enough to live on the heap";
  item.x = 10.25f;
  item.y = -3.5f;
  item.width = 120.125f;
  item.height = 9.75f;
  item.rotation = 270.0f;
  item.fontName = "BAAAAA+LMRoman10-Regular";
  item.fontSize = 9.9626f;
  item.fontHeight = 10.5f;
  item.fontAscent = 7.0f;
  item.fontDescent = -2.0f;
  item.fontWeight = 700;
  item.textWidth = 118.0f;
  item.fontIsBuggy = true;
  item.mcid = 42;
  item.fillColor = "ff102030";
  item.strokeColor = "";
  // The highest Unicode code point and a zero: neither a narrow integer nor a zero terminator
  // could hold this list.
  item.charCodes = {65, 0x10FFFF, 0};
  item.trailingSpaceGenerated = true;
  item.drawnSpaceAfter = true;
  item.confidence = 0.875f;
  // The second word has 11 characters but 15 bytes in UTF-8, so a length counted in characters
  // would cut it short.
  item.words = {{"A", 10.25f, -3.5f, 6.0f, 9.75f}, {"héllo—wörld", 20.0f, -3.5f, 50.0f, 9.75f}};
  item.linkUrl = "https://example.org/a/long/path?with=query";
  // The missing link comes first and must keep its place, or the real link would move from index 1
  // to 0.
  item.wordLinks = {std::nullopt, "https://example.org/b"};
  item.fontFlags = 34;
  item.garbled = true;
  item.strikethrough = true;
  item.isMath = true;
  return item;
}

TEST(PackedItems, UnpacksEveryPropertyOfEveryItemAndLetsTheItemsGo) {
  const std::vector<types::TextItem> original = {full_item(), types::TextItem{}, full_item()};
  std::vector<types::TextItem> items = original;
  // Makes the third item differ from the first, with emptied lists and an absent size among values
  // still set.
  items[2].text = "x";
  items[2].words.clear();
  items[2].wordLinks.clear();
  items[2].fontSize.reset();
  // Copied after the edits but before packing, which leaves nothing in the source to compare with.
  const std::vector<types::TextItem> expected = items;

  const PackedItems packed(items);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(packed.unpack(), expected);
  EXPECT_EQ(packed.unpack(), expected);  // unpacking leaves the packing as it was
}

// A line with every property set to something other than its default, holding full items.
types::ProjectedLine full_line() {
  types::ProjectedLine line;
  line.text = "A line of text long enough to live on the heap, and more";
  line.items = {full_item(), types::TextItem{}};
  // Includes both ends of the unsigned 16-bit range.
  line.region_path = {0, 3, 65535};
  line.font_name = "BAAAAA+LMRoman10-Bold";
  line.font_height = 11.5f;
  line.mcid = 7;
  line.x = 72.0f;
  line.y = 700.25f;
  line.width = 451.5f;
  line.height = 12.0f;
  line.indent = 18.0f;
  line.font_size = 9.9626f;
  line.size_estimated = true;
  line.bold = true;
  line.italic = true;
  line.mono = true;
  line.extra_style = true;
  line.rtl = true;
  line.figure_text = true;
  line.anchor = types::Anchor::Center;
  return line;
}

TEST(PackedLines, UnpacksEveryPropertyOfEveryLineAndItsItems) {
  const std::vector<types::ProjectedLine> expected = {full_line(), types::ProjectedLine{}, full_line()};
  std::vector<types::ProjectedLine> lines = expected;
  PackedLines packed(lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(packed.unpack(), expected);
  // Clearing comes after the comparison, so the lines are known to have been there.
  packed.clear();
  EXPECT_TRUE(packed.unpack().empty());
}

TEST(PackedItems, NoItemsUnpackToNone) {
  std::vector<types::TextItem> none;
  EXPECT_TRUE(PackedItems(none).unpack().empty());
  EXPECT_TRUE(PackedItems().unpack().empty());
}

}  // namespace
}  // namespace quorrel::parser
