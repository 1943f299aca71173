/*
 * Builds lines in reading order from placed items and checks what each line gets from them. The
 * page is divided into regions, items are grouped into lines within a region, and a line then sums
 * up its items: text in reading direction, font size, name and anchor by majority, and flags for
 * style and figures. Most rules are tested through lines_of with hand-made items that set just the
 * fields a rule depends on. The region tests follow region_path, the child indices from the root
 * down. Rotated text is tested with project_to_grid run first.
 */
#include "quorrel/projection/projected_lines.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/project_to_grid.h"
#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection {
namespace {

using testing::item;
using testing::two_columns;
using types::Anchor;
using types::ProjectedLine;
using types::ProjectedTextItem;
using types::Rect;
using types::Region;
using types::TextItem;

// Arabic words: kitab, jadid, kabir.
const std::string kKitab = "\u0643\u062A\u0627\u0628";
const std::string kJadid = "\u062C\u062F\u064A\u062F";
const std::string kKabir = "\u0643\u0628\u064A\u0631";

// The page is fixed at 600 x 800, an area of 480,000. The figure cases rely on this, as their
// limit of 55 % is then 264,000.
ProjectedLines lines_of(const std::vector<ProjectedTextItem>& items, std::vector<Rect> rects = {}) {
  return build_projected_lines(items, 600, 800, rects);
}

std::vector<std::string> texts_of(const std::vector<ProjectedLine>& lines) {
  std::vector<std::string> out;
  for (const ProjectedLine& line : lines) out.push_back(line.text);
  return out;
}

TEST(ProjectedLines, NoTextGivesNoLinesAndAPageLeaf) {
  const ProjectedLines none = build_projected_lines({}, 600, 800, {});
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.root, (Region{{0, 0, 0, 0}, Region::Leaf{}}));
  for (const float width : {600.0f, 0.5f}) {
    const ProjectedLines empty = build_projected_lines({item("", 10, 10, 5, 5)}, width, 0, {});
    EXPECT_TRUE(empty.lines.empty());
    // Unlike a call with no items, one whose items yield no line gives a root box the size of the
    // page, with each side at least 1. Height 0 becomes 1 in both rounds, and width 0.5 becomes 1
    // in the second.
    EXPECT_EQ(empty.root, (Region{{0, 0, std::max(width, 1.0f), 1}, Region::Leaf{}}));
  }
}

// Items join the line of the group's first item while they are less than half the smaller of
// their clamped height and the group's height away from it; a much taller item only within 0.3.
TEST(ProjectedLines, LineGrouping) {
  struct Case {
    const char* note;
    std::vector<ProjectedTextItem> items;
    std::size_t lines;
  };
  // At height 10 the reach is 5 and the limit is strict, so 3 joins and 5 does not. T, with height
  // 30 against a group of height 10, has a reach of only 0.3 x 10 = 3, so 2.9 joins and 3 does
  // not. For height 40 the half would be 20, yet an item 12 away already starts a new line, which
  // shows the clamp at work.
  const std::vector<Case> cases = {
      {"3 apart, height 10", {item("a", 10, 100, 10, 10), item("b", 30, 103, 10, 10)}, 1},
      {"5 apart, height 10", {item("a", 10, 100, 10, 10), item("b", 30, 105, 10, 10)}, 2},
      {"tall item 2.9 away", {item("a", 10, 100, 10, 10), item("b", 30, 100, 10, 10), item("T", 50, 102.9f, 20, 30)}, 1},
      {"tall item 3 away", {item("a", 10, 100, 10, 10), item("b", 30, 100, 10, 10), item("T", 50, 103, 20, 30)}, 2},
      {"height 40 clamped, 11 apart", {item("a", 10, 100, 20, 40), item("b", 40, 111, 20, 40)}, 1},
      {"height 40 clamped, 12 apart", {item("a", 10, 100, 20, 40), item("b", 40, 112, 20, 40)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(lines_of(c.items).lines.size(), c.lines);
  }
}

TEST(ProjectedLines, PiecesAreJoinedWithOneSpace) {
  const ProjectedLines lines = lines_of(
      {item("ends with a space ", 10, 100, 80, 10), item("next", 100, 100, 20, 10), item(" leading", 130, 100, 40, 10)});
  ASSERT_EQ(lines.lines.size(), 1u);
  // A space is added unless the text so far already ends with one; the start of the next piece is
  // not considered. So a single space follows the first item, and two stand before "leading", the
  // added one and its own.
  EXPECT_EQ(lines.lines[0].text, "ends with a space next  leading");
}

TEST(ProjectedLines, ArabicLineReadsRightToLeft) {
  // The items are given from left to right, and the word at x 90, the rightmost, is the first to
  // be read.
  const ProjectedLines lines =
      lines_of({item(kKabir, 10, 100, 30, 10), item(kJadid, 50, 100, 30, 10), item(kKitab, 90, 100, 30, 10)});
  ASSERT_EQ(lines.lines.size(), 1u);
  const ProjectedLine& line = lines.lines[0];
  EXPECT_TRUE(line.rtl);
  // The text runs against the order of the items here, so code that maps text back to items has to
  // take rtl into account.
  EXPECT_EQ(line.text, kKitab + " " + kJadid + " " + kKabir);
  ASSERT_EQ(line.items.size(), 3u);
  EXPECT_EQ(line.items[0].text, kKabir);  // the items stay left to right
  EXPECT_FALSE(lines_of({item("plain", 10, 100, 30, 10)}).lines[0].rtl);
}

// All of these share y 100 so that they fall on one line. Without a font size, the height is what
// remains to measure by.
ProjectedTextItem sized(std::string text, float x, std::optional<float> font_size, float height = 10) {
  ProjectedTextItem projected = item(std::move(text), x, 100, 50, height);
  projected.item.fontSize = font_size;
  return projected;
}

TEST(ProjectedLines, FontSizeIsTheMostCommonWithTiesToTheLarger) {
  // Sizes are weighed by characters, not by items: 10 against 10 is a tie and gives the larger
  // size, 14, while 11 against 10 in the line after it gives 12.
  const ProjectedLine tie = lines_of({sized("0123456789", 10, 12), sized("abcdefghij", 70, 14)}).lines.at(0);
  EXPECT_EQ(tie.font_size, 14);
  EXPECT_FALSE(tie.size_estimated);
  EXPECT_FALSE(tie.font_height);
  const ProjectedLine most = lines_of({sized("0123456789x", 10, 12), sized("abcdefghij", 70, 14)}).lines.at(0);
  EXPECT_EQ(most.font_size, 12);

  // Without font sizes the item heights stand in, and the font height comes along.
  std::vector<ProjectedTextItem> unsized = {sized("abc", 10, std::nullopt, 11), sized("defgh", 70, std::nullopt, 9),
                                            sized("ij", 130, std::nullopt, 9)};
  unsized[0].item.fontHeight = 1.4f;  // too small to count
  unsized[1].item.fontHeight = 8.5f;
  // Height 11 has 3 characters and height 9 has 5 + 2 = 7, so 9 becomes the size. The font height
  // of 1.4 is passed over and the second item's 8.5 is taken.
  const ProjectedLine estimated = lines_of(unsized).lines.at(0);
  EXPECT_EQ(estimated.font_size, 9);
  EXPECT_TRUE(estimated.size_estimated);
  EXPECT_EQ(estimated.font_height, 8.5f);
}

// Carries a font name of OCR and a confidence, but also a font size, so the tests can show that
// the size is kept and still marked as an estimate.
ProjectedTextItem recognised(std::string text, float x) {
  ProjectedTextItem projected = item(std::move(text), x, 100, 50, 11);
  projected.item.fontName = "OCR";
  projected.item.fontSize = 11;
  projected.item.confidence = 95;
  return projected;
}

TEST(ProjectedLines, RecognisedTextIsEstimatedAndFigureTextBesideNativeText) {
  const ProjectedLines only_ocr = lines_of({recognised("scanned", 10), recognised("words", 70)});
  ASSERT_EQ(only_ocr.lines.size(), 1u);
  EXPECT_TRUE(only_ocr.lines[0].size_estimated);
  EXPECT_EQ(only_ocr.lines[0].font_size, 11);
  EXPECT_FALSE(only_ocr.lines[0].figure_text);

  // One native item elsewhere on the page changes how the recognised line is seen: it becomes
  // figure text although no figure rectangle is given. On a page with nothing but recognised text,
  // the same line is ordinary body text.
  const ProjectedLines mixed = lines_of({recognised("scanned", 10), recognised("words", 70), item("native", 10, 300, 40, 10)});
  ASSERT_EQ(mixed.lines.size(), 2u);
  EXPECT_TRUE(mixed.lines[0].figure_text);
  EXPECT_FALSE(mixed.lines[1].figure_text);
}

TEST(ProjectedLines, LinesInsideFiguresAreFigureText) {
  // The line is 100 x 10 at (100, 100).
  const std::vector<ProjectedTextItem> items = {item("a caption inside", 100, 100, 100, 10)};
  struct Case {
    const char* note;
    Rect rect;
    bool figure;
  };
  // The share is measured on the line, which ends at x 200: a figure from x 140 covers 60 of its
  // 100 units, one from 160 covers 40. A figure 29 high is too low for a line of height 10, while
  // 40 is enough, so a frame drawn closely round one line does not count. 600 x 440 is exactly 55
  // % of the page and is refused; 600 x 439 is 54.9 % and counts.
  const std::vector<Case> cases = {
      {"60 % inside a figure 40 high", {140, 80, 200, 40}, true},
      {"40 % inside", {160, 80, 200, 40}, false},
      {"figure only 2.9 line heights high", {100, 95, 200, 29}, false},
      {"figure covering 55 % of the page", {0, 0, 600, 440}, false},
      {"figure covering a little less", {0, 0, 600, 439}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(lines_of(items, {c.rect}).lines.at(0).figure_text, c.figure);
  }
}

TEST(ProjectedLines, ItemStyles) {
  struct Case {
    std::optional<std::string> font;
    std::optional<std::int32_t> flags;
    std::optional<std::int32_t> weight;
    bool bold, italic, mono;
  };
  // "Bold" is matched by case, so SemiBold is bold and semibold is not. TeX names ignore case, as
  // cmitt10 shows, and are judged without the prefix before the plus sign, so BODPVR+CMBX10 is
  // read as CMBX10. A weight is bold from 600 up. Flag 0x4 cancels the slant that 0x40 would give,
  // and the two OCR font names overrule flags and weight alike.
  const std::vector<Case> cases = {
      {"Helvetica-BoldOblique", {}, {}, true, true, false},
      {"Inter-SemiBold", {}, {}, true, false, false},  // through "Bold"
      {"Inter-semibold", {}, {}, false, false, false},
      {"Minion-Italic", {}, {}, false, true, false},
      {"Arial-Black", {}, {}, true, false, false},
      {"Courier", {}, {}, false, false, true},
      {"JetBrainsMono-Regular", {}, {}, false, false, true},
      {"Plain", 0x40000 | 0x40 | 0x1, {}, true, true, true},
      {"Plain", 0, 600, true, false, false},
      {"Plain", 0, 599, false, false, false},
      {std::nullopt, {}, 700, true, false, false},
      {std::nullopt, 0x1, {}, false, false, true},
      {"Plain", 0x40 | 0x4, {}, false, false, false},  // a symbol font's slant is no emphasis
      // TeX names its fonts by family and design size; pdfTeX gives them all flags 4 and no weight.
      {"BODPVR+CMBX10", 0x4, {}, true, false, false},
      {"MDZIBB+CMTI10", 0x4, {}, false, true, false},
      {"OKVUEU+CMTT10", 0x4, {}, false, false, true},
      {"CMBXTI12", 0x4, {}, true, true, false},
      {"cmitt10", {}, {}, false, true, true},
      {"SFBX1000", 0x4, {}, true, false, false},
      {"SFRM1000", 0x4, {}, false, false, false},
      {"CMR10", 0x4, {}, false, false, false},
      {"CMBXROMAN", 0x4, {}, false, false, false},  // no design size: not a TeX family name
      {"CMMI10", 0x44, {}, false, false, false},    // math italic
      {"LMMathItalic10-Regular", 0x40, {}, false, false, false},
      {"LMRomanSlant10-Regular", {}, {}, false, true, false},
      {"LMRomanDemi10-Regular", {}, {}, true, false, false},
      {"LMMono10-Regular", {}, {}, false, false, true},
      {"NimbusRomNo9L-Medi", {}, {}, true, false, false},
      {"NimbusRomNo9L-MediItal", {}, {}, true, true, false},
      {"Inter-Medium", {}, {}, false, false, false},
      {"NimbusRomNo9L-ReguItal", {}, {}, false, true, false},
      {"NimbusMonL-Regu", {}, {}, false, false, true},
      // OCR text has no typeface, whatever tesseract's glyph-less font declares.
      {"GlyphLessFont", 0x5, {}, false, false, false},
      {"OCR", 0x1, 700, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.value_or("no font"));
    ProjectedTextItem projected = item("styled", 10, 100, 50, 10);
    projected.item.fontName = c.font;
    projected.item.fontFlags = c.flags;
    projected.item.fontWeight = c.weight;
    // Bold and mono are checked on the item and again on its line; as the line has a single item,
    // the two must agree. Italic is seen only through the line.
    EXPECT_EQ(is_bold_item(projected.item), c.bold);
    EXPECT_EQ(is_mono_item(projected.item), c.mono);
    const ProjectedLine line = lines_of({projected}).lines.at(0);
    EXPECT_EQ(line.bold, c.bold);
    EXPECT_EQ(line.italic, c.italic);
    EXPECT_EQ(line.mono, c.mono);
    EXPECT_FALSE(line.extra_style);
  }
}

// Majorities count characters; ties go to the greater font name and the later anchor.
TEST(ProjectedLines, FontNameAnchorAndMarkedContentOfALine) {
  // Each item has 4 characters, so the font name and the anchor are both decided by a tie: Beta is
  // the greatest of the three names, and Center wins over Left and Right.
  std::vector<ProjectedTextItem> items = {item("abcd", 10, 100, 30, 10), item("bold", 50, 100, 30, 10),
                                          item("efgh", 90, 100, 30, 10)};
  items[0].item.fontName = "Alpha";
  items[1].item.fontName = "Alpha-Bold";
  items[1].item.mcid = 7;
  items[2].item.fontName = "Beta";
  items[2].item.mcid = 9;
  items[0].anchor = Anchor::Center;
  items[1].anchor = Anchor::Right;
  items[2].anchor = Anchor::Left;
  items[0].source_rotation = 90;
  const ProjectedLine line = lines_of(items).lines.at(0);
  EXPECT_EQ(line.font_name, "Beta");
  EXPECT_EQ(line.anchor, Anchor::Center);
  // The first item has no id, and the line takes the 7 of the second rather than the 9 of the
  // third.
  EXPECT_EQ(line.mcid, 7);
  EXPECT_FALSE(line.bold);  // 4 of 12 characters
  // The value set as source_rotation comes out as the rotation of the line's own copy of the item.
  EXPECT_EQ(line.items[0].rotation, 90);
  EXPECT_EQ(line.x, 10);
  // The last item ends at 90 + 30 = 120, and the line starts at 10.
  EXPECT_EQ(line.width, 110);
}

TEST(ProjectedLines, BoxesWithoutFiniteBoundsBecomeZero) {
  const ProjectedLine line =
      lines_of({item("runaway", 10, 100, std::numeric_limits<float>::infinity(), 10)}).lines.at(0);
  EXPECT_EQ(line.x, 10);
  // The right edge, 10 plus infinity, is not finite, so the width falls to 0 instead of passing
  // infinity on. The left edge and the height are finite and stay as they are.
  EXPECT_EQ(line.width, 0);
  EXPECT_EQ(line.height, 10);
}

// A runaway item (a degenerate text matrix) stretches the content box to 1e30 units or beyond;
// the page still reads, with every item on a line.
TEST(ProjectedLines, HugeItemsLeaveThePageReadable) {
  std::vector<ProjectedTextItem> items = two_columns(12);
  // In float arithmetic 72 + 1e30 is just 1e30, so positions scaled to a content box this wide can
  // no longer tell the columns apart.
  items.push_back(item("wide", 72, 300, 1e30f, 10));
  items.push_back(item("endless", 72, 330, std::numeric_limits<float>::infinity(), 10));
  // Items are counted rather than lines, because how the rows are divided under such a box is left
  // open. A total that is too low means lost items, one that is too high means items placed twice.
  std::size_t placed = 0;
  for (const ProjectedLine& line : lines_of(items).lines) placed += line.items.size();
  EXPECT_EQ(placed, items.size());
}

TEST(ProjectedLines, IndentsWithinARegion) {
  // The indent is measured from the left edge of the region, 72 here, and not from the edge of the
  // page: 72 - 72 = 0 and 90 - 72 = 18.
  const ProjectedLines lines = lines_of({item("first line", 72, 100, 200, 10), item("second line", 90, 114, 200, 10)});
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[0].indent, 0);
  EXPECT_EQ(lines.lines[1].indent, 18);
}

// A two-column page under a banner reads banner, left column, right column; no line mixes the
// columns.
TEST(ProjectedLines, TwoColumnsUnderABannerReadColumnByColumn) {
  std::vector<ProjectedTextItem> items = {item("A banner over the page", 72, 50, 478, 12)};
  // Both columns share the y of each row, so grouping by height alone would join all four items.
  // The gap inside the left column is 175 - 172 = 3 and the gap between the columns is 330 - 285 =
  // 45; only the wide one may separate text. The banner reaches from 72 to 550 and lies over both
  // columns.
  for (std::size_t r = 0; r < 12; ++r) {
    const float y = 100 + 14 * static_cast<float>(r);
    const std::string n = std::to_string(r);
    items.push_back(item("left " + n, 72, y, 100, 10));
    items.push_back(item("words " + n, 175, y, 110, 10));  // a word gap of 3
    items.push_back(item("right " + n, 330, y, 100, 10));
    items.push_back(item("words " + n, 433, y, 110, 10));
  }
  const ProjectedLines lines = lines_of(items);
  std::vector<std::string> expected = {"A banner over the page"};
  for (std::size_t r = 0; r < 12; ++r) expected.push_back("left " + std::to_string(r) + " words " + std::to_string(r));
  for (std::size_t r = 0; r < 12; ++r) expected.push_back("right " + std::to_string(r) + " words " + std::to_string(r));
  EXPECT_EQ(texts_of(lines.lines), expected);
  EXPECT_EQ(lines.lines[0].region_path, std::vector<std::uint16_t>{0});
  EXPECT_EQ(lines.lines[1].region_path, (std::vector<std::uint16_t>{1, 0}));
  EXPECT_EQ(lines.lines[13].region_path, (std::vector<std::uint16_t>{1, 1}));
}

TEST(ProjectedLines, EquationNumbersBesideALeftColumnDoNotJoinItsLines) {
  std::vector<ProjectedTextItem> items = two_columns(20);
  // Every second row gets a number, ten in all, from x 303 to 311 and at the y the rows are
  // expected at. Height alone would not keep a number out of the text beside it, so the division
  // into regions has to.
  for (std::size_t r = 1; r < 20; r += 2) {
    const float y = 100 + 14 * static_cast<float>(r);
    items.push_back(item(r == 3 ? "(2.3)" : "(" + std::to_string(r) + ")", 303, y, 8, 10));
  }
  const ProjectedLines lines = lines_of(items);
  for (const ProjectedLine& line : lines.lines) {
    // Two items on a line would mean that a number had joined a row of text or that the two
    // columns were mixed.
    EXPECT_EQ(line.items.size(), 1u) << line.text;
  }
  // The place of the numbers among the lines is left open, except that they may neither open nor
  // close the page.
  EXPECT_EQ(lines.lines.front().text, "left column words");
  EXPECT_EQ(lines.lines.back().text, "right column words");
}

// Text set at 90 degrees on an upright page comes out as a horizontal band of its own.
TEST(ProjectedLines, RotatedTextIsReLaidAsAHorizontalBand) {
  // The spine is 12 wide and 500 high and runs from y 100 to 600, between the two body lines, yet
  // it is expected to come first.
  std::vector<ProjectedTextItem> items = {item("top line of the body", 100, 50, 200, 12),
                                          item("spine title", 10, 100, 12, 500, 90),
                                          item("bottom line of the body", 100, 700, 200, 12)};
  // The lines are built from the items the grid step returns, not from the ones above, so the
  // order of these two calls matters and the test covers them together.
  const GridProjection grid = project_to_grid(600, 800, items);
  const ProjectedLines lines = build_projected_lines(grid.items, 600, 800, {});
  ASSERT_EQ(texts_of(lines.lines), (std::vector<std::string>{"spine title", "top line of the body",
                                                              "bottom line of the body"}));
  const ProjectedLine& band = lines.lines[0];
  // The extracted box is far higher than wide, 500 against 12, so a band that is wider than high
  // shows that the text was laid flat.
  EXPECT_GT(band.width, band.height);
  EXPECT_EQ(band.items.at(0).rotation, 90);  // the rotation as extracted
}

}  // namespace
}  // namespace quorrel::projection
