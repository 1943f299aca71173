// Page classification: contents pages, chrome left out, ruled tables cut by the region split,
// the order of rules, figures and page-wide tables, images off, and paragraphs joined across
// columns; the coverage test of a region's table against a page-wide one.
#include "quorrel/markdown_layout/classify/page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/classify/page_contents.h"
#include "quorrel/markdown_layout/classify/tests/block_tags.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::classify {
namespace {

using testing::tags;
using types::ProjectedLine;
using Tags = std::vector<std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

ProjectedLine text_line(std::string text, float y, std::vector<std::uint16_t> region = {}, bool bold = false) {
  auto it = tables::testing::item(std::move(text), 72, 300, {}, y, 10);
  if (bold) it.fontName = "Helvetica-Bold";
  ProjectedLine line = tables::testing::line({it});
  line.region_path = std::move(region);
  return line;
}

types::ParsedPage page_of(std::vector<ProjectedLine> lines, float width = 600) {
  return tables::testing::parsed_page(std::move(lines), 1, width, 800);
}

std::vector<blocks::PositionedBlock> classify(const types::ParsedPage& page, bool images = true,
                                              const std::unordered_set<std::size_t>& chrome = {},
                                              const repetition::HeaderFooterSet& running = {}) {
  return classify_page_with_filters(page, {}, running, {}, images, chrome);
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ContentsPage, TitleLeadersAndProse) {
  const std::string leaders = "Introduction to the methods " + repeated(" .", 30) + " 12";
  const std::string prose = "This chapter explains at some length how the samples were taken and why it matters so.";
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    bool contents;
  };
  const std::vector<Case> cases = {
      {"title then leader lines", {"Contents", leaders, leaders, leaders, leaders}, true},
      {"two prose lines do not clear it", {"Table of Contents", prose, leaders, prose}, true},
      {"the third prose line clears it", {"Contents", prose, prose, leaders, prose}, false},
      {"a long line before the title ends the scan", {"A heading that is rather longer than forty chars", "Contents"},
       false},
      {"short lines before the title are passed over", {"Front matter", "   ", "Contents", "Chapter one"}, true},
      {"no title", {"Chapter one", "Chapter two"}, false},
  };
  for (const Case& c : cases) {
    std::vector<ProjectedLine> lines;
    for (const auto& t : c.texts) lines.push_back(text_line(t, 100 + 12 * static_cast<float>(lines.size())));
    EXPECT_EQ(is_contents_page(page_of(lines)), c.contents) << c.name;
  }
  // Without a title, the entries must be a good share of the page's lines: a prose page whose
  // lines end in a number now and then is no contents page.
  const std::string entry = "Introduction to the methods 12";
  const std::string line = "the samples were dried and weighed";
  const std::vector<std::pair<std::vector<std::string>, bool>> untitled = {
      {{entry, line, entry, line, entry, line, entry, line}, true},
      {{entry, line, line, line, entry, line, line, line, entry, line, line, line, entry, line, line, line, line},
       false},
  };
  for (const auto& [texts, contents] : untitled) {
    std::vector<ProjectedLine> lines;
    for (const auto& t : texts) lines.push_back(text_line(t, 100 + 12 * static_cast<float>(lines.size())));
    EXPECT_EQ(is_contents_page(page_of(lines)), contents) << texts.size() << " lines";
  }
  // A rotated title counts for nothing.
  ProjectedLine rotated = text_line("Contents", 100);
  rotated.items.front().rotation = 90;
  EXPECT_FALSE(is_contents_page(page_of({rotated, text_line(leaders, 112)})));
}

TEST(ContentsPage, EntriesEndInAPageNumber) {
  const struct {
    const char* text;
    bool entry;
  } cases[] = {
      {"Introduction 12", true},
      {"Introduction.......12", true},
      {"Chapter 2", true},
      {"Preface . . . vii", true},
      {"Preface vii", true},
      {"Roman civil", false},  // a title may end in a word of Roman letters
      {"Preface . . iiii", true},
      {"Intro.12", false},
      {"Introduction 12345", false},
      {"2024", false},
      {"1.1 2", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ends_in_page_number(c.text), c.entry) << c.text;
}

// The region split sets a contents page's titles, leader dots and page numbers in columns of their
// own: each row comes back whole, as one entry, and entries side by side stay two.
TEST(ContentsPage, RowsSplitIntoColumnsAreWhole) {
  const auto piece = [](std::string text, float x, float width, float y, std::uint16_t region) {
    ProjectedLine line = tables::testing::line({tables::testing::item(std::move(text), x, width, {}, y, 10)});
    line.region_path = {region};
    return line;
  };
  const std::vector<ProjectedLine> lines = {
      piece("Contents", 72, 60, 80, 0),
      piece("1.1 Background material", 72, 120, 100, 0),
      piece("1.2 Related approaches", 72, 115, 112, 0),
      piece("Apples 3", 72, 50, 124, 0),
      piece(". . . . . . . .", 200, 150, 100.2f, 1),
      piece(". . . . . . . .", 200, 150, 112, 1),
      piece("Pears 5", 200, 50, 124, 1),
      piece("2", 500, 5, 100, 2),
      piece("2", 500, 5, 112.1f, 2),
      piece("The notes below say", 72, 100, 200, 3),
      piece("why it matters 7", 300, 90, 200, 4),
  };
  EXPECT_EQ(tags(classify(page_of(lines))),
            (Tags{"H1:Contents", "P:1.1 Background material . . . . . . . . 2",
                  "P:1.2 Related approaches . . . . . . . . 2", "P:Apples 3", "P:Pears 5", "P:The notes below say",
                  "P:why it matters 7"}));
}

blocks::Table table_of(std::vector<std::vector<std::string>> rows) {
  blocks::Table table;
  for (auto& row : rows) {
    std::vector<blocks::Cell> cells;
    for (auto& t : row) cells.push_back({t, std::nullopt});
    table.rows.push_back(std::move(cells));
  }
  return table;
}

TEST(TableCoversGlobal, DigitsFirstThenNonBlankCells) {
  // Five cells with digits page-wide: three local ones are 0.6 of them, two are not.
  const blocks::Table digits = table_of({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
  // Five non-blank cells, none with a digit.
  const blocks::Table words = table_of({{"a", "b"}, {"c", " "}, {"d", "e"}});
  struct Case {
    const char* name;
    blocks::Block local;
    blocks::Block page_wide;
    bool covers;
  };
  const std::vector<Case> cases = {
      {"three of five digit cells", table_of({{"1", "2"}, {"3", "x"}}), digits, true},
      {"two of five digit cells", table_of({{"1", "2"}, {"x", "y"}}), digits, false},
      {"words do not stand in for digits", table_of({{"a", "b", "c", "d", "e", "f"}}), digits, false},
      {"three of five non-blank cells", table_of({{"x", "y", "z"}}), words, true},
      {"blank cells do not count", table_of({{"x", "y", " ", ""}}), words, false},
      {"header cells count", blocks::Table{{{{"z", std::nullopt}}}, std::vector<blocks::Cell>{{"x", std::nullopt}, {"y", std::nullopt}}},
       words, true},
      {"a page-wide block that is no table is always covered", table_of({}), blocks::Rule{}, true},
      {"a local block that is no table covers no table", blocks::Rule{}, words, false},
  };
  for (const Case& c : cases) EXPECT_EQ(table_covers_global(c.local, c.page_wide), c.covers) << c.name;
}

// A ruled table of three columns and four rows (rules over x 0 to 300 at y 100 to 180), each row a
// line; rows before `split` in region {0}, the others in region {1}. The page is 1200 points wide,
// so the table's rules are too short to be page rules.
types::ParsedPage split_ruled_table(std::size_t split) {
  std::vector<ProjectedLine> lines;
  for (std::size_t r = 0; r < 4; ++r) {
    const float y = 105 + 20 * static_cast<float>(r);
    const std::string n = std::to_string(r + 1);
    ProjectedLine row = tables::testing::row_at(y, {{"a" + n, 10, 50}, {"b" + n, 110, 150}, {"c" + n, 210, 250}});
    row.region_path = {static_cast<std::uint16_t>(r < split ? 0 : 1)};
    lines.push_back(std::move(row));
  }
  types::ParsedPage page = page_of(std::move(lines), 1200);
  for (float y = 100; y <= 180; y += 20) page.graphics.push_back(types::StrokePrimitive{"ff000000", 0, y, 300, y, 1});
  for (float x = 0; x <= 300; x += 100) page.graphics.push_back(types::StrokePrimitive{"ff000000", x, 100, x, 180, 1});
  return page;
}

std::size_t count_tables(const std::vector<blocks::PositionedBlock>& blocks) {
  return static_cast<std::size_t>(std::count_if(blocks.begin(), blocks.end(), [](const auto& b) {
    return std::holds_alternative<blocks::Table>(b.block);
  }));
}

std::size_t table_cells(const blocks::PositionedBlock& block) {
  const auto& table = std::get<blocks::Table>(block.block);
  std::size_t cells = table.header ? table.header->size() : 0;
  for (const auto& row : table.rows) cells += row.size();
  return cells;
}

TEST(PageWideTables, ARuledTableSplitInTwoRegionsStaysWholeUnlessARegionsTableCoversIt) {
  // Two rows in each region: neither half has 0.6 of the digit cells, so the table is taken whole
  // and placed where its top row was; its lines reach no region.
  const auto halves = classify(split_ruled_table(2));
  ASSERT_EQ(halves.size(), 1u) << ::testing::PrintToString(tags(halves));
  EXPECT_EQ(count_tables(halves), 1u);
  EXPECT_EQ(table_cells(halves.front()), 12u);

  // Three rows in the first region cover 9 of its 12 cells: each region keeps its own.
  const auto covered = classify(split_ruled_table(3));
  EXPECT_GE(count_tables(covered), 1u);
  for (const auto& b : covered) {
    if (std::holds_alternative<blocks::Table>(b.block)) {
      EXPECT_LT(table_cells(b), 12u);
    }
  }

  // All rows in one region: the region finds the table itself.
  const auto one = classify(split_ruled_table(4));
  ASSERT_EQ(count_tables(one), 1u);
}

types::ImageRef image_at(std::string id, float y) {
  types::ImageRef image;
  image.id = std::move(id);
  image.format = "png";
  image.bbox = {400, y, 100, 50};
  image.data = types::ByteBuffer(1024, 7);
  return image;
}

TEST(PageInterruptions, RuleFigureTableOnOneKeyAndImagesOff) {
  // The page-wide table's top row lies at 105; a page rule and an image there too.
  types::ParsedPage page = split_ruled_table(2);
  page.graphics.push_back(types::StrokePrimitive{"ff000000", 500, 105, 1100, 105, 1});
  page.imageRefs.push_back(image_at("p1_1", 105));
  EXPECT_EQ(tags(classify(page)), (Tags{"Rule", "Figure:p1_1", "Table"}));
  EXPECT_EQ(tags(classify(page, false)), (Tags{"Rule", "Table"}));
}

TEST(PageInterruptions, PlacedBetweenRegionsByHeightNaNAfterTheLast) {
  types::ParsedPage page = page_of({text_line("Upper column text.", 100, {0}), text_line("Lower column text.", 300, {1})});
  page.imageRefs = {image_at("p1_1", kNaN), image_at("p1_2", 200), image_at("p1_3", 50), image_at("p1_4", 900)};
  // Sorted by key: 50, 200, 900, NaN. A figure in a running-header band is kept as any other.
  EXPECT_EQ(tags(classify(page)), (Tags{"Figure:p1_3", "P:Upper column text.", "Figure:p1_2", "P:Lower column text.",
                                        "Figure:p1_4", "Figure:p1_1"}));
  // Figures keep only what they show.
  const auto blocks = classify(page);
  EXPECT_EQ(blocks.front().bbox, (types::Rect{400, 50, 100, 50}));

  // A page without lines gives its interruptions in key order.
  types::ParsedPage empty = page_of({});
  empty.imageRefs = {image_at("p1_2", 300), image_at("p1_1", 100)};
  EXPECT_EQ(tags(classify(empty)), (Tags{"Figure:p1_1", "Figure:p1_2"}));
}

TEST(PageChrome, ChromeLinesAndRunningTextsAreLeftOut) {
  types::ParsedPage page = page_of({text_line("Journal of Things, Vol. 3", 20), text_line("Body text here.", 300),
                                    text_line("Page 4", 780)});
  EXPECT_EQ(tags(classify(page, true, {2})), (Tags{"P:Journal of Things, Vol. 3", "P:Body text here."}));
  EXPECT_EQ(tags(classify(page, true, {}, {"journal of things, vol. #"})), (Tags{"P:Body text here.", "P:Page 4"}));
  EXPECT_EQ(tags(classify(page, true, {2}, {"journal of things, vol. #"})), (Tags{"P:Body text here."}));
}

TEST(ColumnJoins, AParagraphRunsOnIntoTheNextColumn) {
  struct Case {
    const char* name;
    std::string end_of_first;
    std::string start_of_second;
    bool bold_first;
    Tags expected;
  };
  const std::vector<Case> cases = {
      {"open end, lower-case start", "the samples were taken in", "spring and summer.", false,
       {"P:the samples were taken in spring and summer."}},
      {"a word broken by a hyphen", "the samples were tak-", "en in spring.", false, {"P:the samples were taken in spring."}},
      {"a compound left open", "the 2-", "fold rise.", false, {"P:the 2-fold rise."}},
      {"upper-case start", "the samples were taken in", "Spring and summer.", false,
       {"P:the samples were taken in", "P:Spring and summer."}},
      {"full stop at the end", "the samples were taken.", "then they were dried.", false,
       {"P:the samples were taken.", "P:then they were dried."}},
      // Joining a plain continuation into a bold paragraph would make it bold.
      {"bold end of the first column", "the samples were taken in", "spring and summer.", true,
       {"P:the samples were taken in", "P:spring and summer."}},
  };
  for (const Case& c : cases) {
    const auto page = page_of({text_line(c.end_of_first, 700, {0}, c.bold_first), text_line(c.start_of_second, 100, {1})});
    auto out = tags(classify(page));
    for (auto& t : out) {  // emphasis marks aside
      std::erase(t, '*');
    }
    EXPECT_EQ(out, c.expected) << c.name;
  }
  // The joined paragraph covers both boxes.
  const auto joined = classify(page_of({text_line("the samples were taken in", 700, {0}), text_line("spring.", 100, {1})}));
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined.front().bbox, (types::Rect{72, 100, 300, 610}));
}

}  // namespace
}  // namespace quorrel::markdown_layout::classify
