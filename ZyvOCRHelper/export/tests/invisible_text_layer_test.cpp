/*
 * Checks the steps that turn recognised boxes into hidden page text: choosing the boxes that agree
 * with the page's text, shrinking rows that crowd each other, and fitting each line into its row.
 * Boxes are fractions of the page measured from its lower left corner, while placements are in
 * page points. Each test calls one step directly with small boxes, so the expected numbers can be
 * worked out by hand.
 */
#include "ZyvOCRHelper/export/invisible_text_layer.h"

#include <cmath>

#include <gtest/gtest.h>

namespace zyvocr {
namespace {

ObservationPayload observation(std::string text, double x, double y, double width, double height) {
  return ObservationPayload{std::move(text), RectPayload{x, y, width, height}, std::nullopt};
}

TEST(HiddenTextPlacement, FitsEachLineIntoItsRow) {
  const base::Rect page{0, 0, 600, 800};
  // Total in (0.1, 0.5, 0.2, 0.02): rect (60, 400, 120, 16), one row of 16 points.
  const auto total = hiddenTextPlacements(observation("Total", 0.1, 0.5, 0.2, 0.02), page);
  ASSERT_EQ(total.size(), 1u);
  const auto layout = layoutHiddenTextLine("Total");
  ASSERT_TRUE(layout);
  EXPECT_DOUBLE_EQ(total[0].x, 60);
  EXPECT_NEAR(total[0].scaleX * layout->width, 120, 1e-9);  // the word alone spans the width
  EXPECT_NEAR(total[0].scaleY * (layout->ascent + layout->descent), 16, 1e-9);
  // y is the lower edge of the row, 0.5 * 800, not raised by the descent.
  EXPECT_NEAR(total[0].y, 400, 1e-9);
  // The appended space is drawn but not counted in the width.
  EXPECT_GT(layout->line.typographicBounds().width, layout->width);

  struct Case {
    const char* text;
    std::vector<std::size_t> drawnRows;  // of the pieces, top first
    std::size_t rows;
  };
  // An empty line takes up a row but yields no piece. The carriage return and the line feed each
  // break the line, so "a\r\nb" has three rows with b in the last, while U+2028 is a single break.
  for (const Case& c : {Case{"a\n\nb", {0, 2}, 3}, Case{"a\r\nb", {0, 2}, 3}, Case{"a\u2028b", {0, 1}, 2}}) {
    SCOPED_TRACE(c.text);
    const auto placements = hiddenTextPlacements(observation(c.text, 0.1, 0.1, 0.5, 0.3), page);
    ASSERT_EQ(placements.size(), c.drawnRows.size());
    // The box is 0.3 * 800 = 240 points high and its top lies at 320. With three rows of 80
    // points, b in row 2 starts at 320 - 3 * 80 = 80, the bottom of the box.
    const double rowHeight = 240.0 / static_cast<double>(c.rows);
    for (std::size_t i = 0; i < placements.size(); ++i) {
      EXPECT_EQ(placements[i].lineIndex, c.drawnRows[i]);
      // Each line sits in its own row, top first.
      const double rowBottom = 320 - static_cast<double>(c.drawnRows[i] + 1) * rowHeight;
      EXPECT_GE(placements[i].y, rowBottom - 1e-9);
      EXPECT_LT(placements[i].y, rowBottom + rowHeight);
    }
  }

  // Nothing is drawn for these.
  const double nan = std::nan("");
  // NaN needs its own cases because a test such as width <= 0 is false for it.
  for (const ObservationPayload& nothing :
       {observation("", 0.1, 0.1, 0.5, 0.1), observation("   ", 0.1, 0.1, 0.5, 0.1),
        observation("word", 0.1, 0.1, 0, 0.1), observation("word", 0.1, 0.1, 0.5, 0), observation("word", nan, 0.1, 0.5, 0.1),
        observation("word", 0.1, 0.1, nan, 0.1)}) {
    EXPECT_TRUE(hiddenTextPlacements(nothing, page).empty()) << nothing.text;
  }
}

TEST(NonOverlappingTextRows, ShrinksOnlyRowsThatCrowdEachOther) {
  // Centres 0.500 and 0.510, heights 0.02: two rows, limit 0.72 * 0.010 = 0.0072.
  auto shrunk = observationsWithNonOverlappingTextRows(
      {observation("a", 0, 0.490, 0.1, 0.02), observation("b", 0, 0.500, 0.1, 0.02)});
  ASSERT_EQ(shrunk.size(), 2u);
  for (const auto& [index, centre] : {std::pair{std::size_t{0}, 0.500}, std::pair{std::size_t{1}, 0.510}}) {
    EXPECT_NEAR(shrunk[index].box.height, 0.0072, 1e-12);
    // Shrinking works about the centre, so the lower edge moves: for the first box y goes from
    // 0.490 to 0.500 - 0.0036 = 0.4964.
    EXPECT_NEAR(shrunk[index].box.y + shrunk[index].box.height / 2, centre, 1e-12);
    EXPECT_EQ(shrunk[index].box.x, 0);
    EXPECT_EQ(shrunk[index].box.width, 0.1);
  }
  // Centres 0.500 and 0.505: one row, unchanged.
  const std::vector<ObservationPayload> oneRow{observation("a", 0, 0.490, 0.1, 0.02), observation("b", 0, 0.495, 0.1, 0.02)};
  EXPECT_EQ(observationsWithNonOverlappingTextRows(oneRow), oneRow);
  // A row is only compared with the last one: a third box back on the first row opens a new row.
  const auto threeRows = observationsWithNonOverlappingTextRows(
      {observation("a", 0, 0.49, 0.1, 0.02), observation("b", 0, 0.60, 0.1, 0.02), observation("c", 0, 0.49, 0.1, 0.02)});
  // Successive rows lie 0.11 apart, which gives a limit of 0.72 * 0.11 = 0.0792, above the height
  // of 0.02. The first box therefore keeps its size although the third has the same centre.
  EXPECT_EQ(threeRows[0].box.height, 0.02);
}

TEST(ExportObservations, ResolveSubsequenceCoverageAndTables) {
  SettingsPayload settings;
  const std::vector<ObservationPayload> helloWorld{observation("Hello", 0.1, 0.8, 0.2, 0.02),
                                                   observation("World", 0.1, 0.7, 0.2, 0.02)};
  EXPECT_TRUE(resolveExportObservations(helloWorld, "", true, settings).empty());
  // The extra word does not matter: both boxes occur in the text in order, so they come back
  // unchanged. In the reversed text below they do not, and the result must carry the page's text
  // instead.
  EXPECT_EQ(resolveExportObservations(helloWorld, "Hello big World", true, settings), helloWorld);
  const auto rebuilt = resolveExportObservations(helloWorld, "World Hello", true, settings);
  EXPECT_NE(rebuilt, helloWorld);
  std::string carried;
  for (const auto& o : rebuilt) carried += o.text + " ";
  EXPECT_NE(carried.find("World Hello"), std::string::npos);

  struct Subsequence {
    std::vector<std::string> parts;
    const char* text;
    bool expected;
  };
  // Each part must be found after the end of the one before. With World matched at the end,
  // nothing is left for Hello, and the one "lo" in Hello cannot serve twice.
  for (const Subsequence& c : {Subsequence{{"Hello", "World"}, "Hello big World", true},
                               Subsequence{{"World", "Hello"}, "Hello big World", false},
                               Subsequence{{"lo", "lo"}, "Hello", false},            // no overlaps
                               Subsequence{{"", "  "}, "anything", false},           // no part at all
                               Subsequence{{"ﬁne"}, "fine day", true}}) {            // compatibility form
    std::vector<ObservationPayload> observations;
    for (const auto& part : c.parts) observations.push_back(observation(part, 0, 0, 1, 1));
    EXPECT_EQ(observationTextsAreOrderedSubsequence(observations, c.text), c.expected) << c.text;
  }

  // Whitespace does not count, so "AB" covers "A B", but leaving out C fails: here the whole text
  // must be covered, not just contain the boxes.
  EXPECT_TRUE(exportObservationsFullyCoverSearchableText("A B\nC", {observation("AB", 0, 0, 1, 1), observation("C", 0, 0, 1, 1)}));
  EXPECT_FALSE(exportObservationsFullyCoverSearchableText("A B\nC", {observation("AB", 0, 0, 1, 1)}));
  // Lines that are blank or hold only a code fence or a line break tag are dropped. Tags beside
  // other text, leading spaces and a comment line stay, as the next check shows.
  EXPECT_EQ(searchableOverlayCoverageText("x\r\n```\n<br>\n\ny"), "x\ny");
  EXPECT_EQ(searchableOverlayCoverageText("  keep <b>this</b>\n<!-- c -->"), "  keep <b>this</b>\n<!-- c -->");

  const std::string table = "| a | b |\n|---|---|\n| 1 | 2 |";
  EXPECT_FALSE(pageFlattensTableFormatting(table, {}, settings));  // absent: tables stay
  settings.embedMarkdownTablesInPdf = false;
  EXPECT_TRUE(pageFlattensTableFormatting(table, {}, settings));
  EXPECT_FALSE(pageFlattensTableFormatting("plain text", {}, settings));
  auto marked = observation("cell", 0, 0, 1, 1);
  // The setting is still false here, so one box marked as a table is enough, even with no table in
  // the text.
  marked.isTable = true;
  EXPECT_TRUE(pageFlattensTableFormatting("plain text", {marked}, settings));
}

TEST(ExportPageText, TextsEntryWinsEvenWhenEmpty) {
  SettingsPayload settings;
  ExportDocumentPayload document;
  document.observations = {{observation("from boxes", 0, 0, 1, 1)}, {observation("second", 0, 0, 1, 1)}};
  // One text for two pages: page 0 keeps its empty entry, page 1 has none and falls back to its
  // boxes, and page 5 lies beyond both lists and gives an empty string.
  document.texts = {""};
  EXPECT_EQ(exportPageText(document, 0, settings), "");
  EXPECT_EQ(exportPageText(document, 1, settings), "second");
  EXPECT_EQ(exportPageText(document, 5, settings), "");
}

}  // namespace
}  // namespace zyvocr
