#include "ZyvOCRHelper/recognition/table_markup_flattening.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zyvocr {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// Guards page-text flattening: table lines become words, other lines stay, and blank lines go only
// when the page has a table.
TEST(TextFlatteningTableFormatting, FlattensTablesOfBothDialects) {
  const Cases cases = {
      {"| Name | Qty |\n|---|---:|\n| Pen | 2 |", "Name Qty\nPen 2"},
      {"<table><tr><td>A &amp; B</td><td>2</td></tr></table>", "A & B 2"},
      {"Intro\n\n<table>\n<tr>\n<td>x</td><td class='a'>y</td>\n</tr>\n</table>\n\nOutro", "Intro\nx y\nOutro"},
      {"a | b\n--- | ---\nx `c|d` | e &lt; f", "a b\nx c|d e < f"},
      // A body row whose first cell is all code reads, once masked, as a one-cell row: it ends the table.
      {"a | b\n--- | ---\n`c|d` | e", "a b\n`c|d` | e"},
      {"no table\n\n\n  here  \r\nat all\r", "no table\n\n\n  here  \r\nat all\r"},
      {"Text  with   spaces\n\n| Ｎａｍｅ | ｅ\u0301 |\n|---|---|\n\n", "Text  with   spaces\nName é"},
      {"<table>\n<!-- skip\nthis --><tr><td>k</td></tr>\n</table>", "k"},
      {"| 東京 | 😀 x |\n| --- | --- |\n| `a | b` | &#x41; |", "東京 😀 x\na | b A"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(textFlatteningTableFormatting(input), expected);
  }
}

TEST(FlattenedTableLine, FlattensOneLineByDialect) {
  struct Case {
    const char* line;
    std::optional<TableLineDialect> dialect;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"|---|:---:|", std::nullopt, ""},
      {"| a | | b |", TableLineDialect::markdown, "a b"},
      {"| a ` b", std::nullopt, "a ` b"},
      {"| only one cell |", std::nullopt, "only one cell"},
      {"plain &amp; text", std::nullopt, "plain & text"},
      {"  x  &lt;td&gt;  ", TableLineDialect::html, "x <td>"},
      {"|---|:---:|", TableLineDialect::html, "|---|:---:|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(flattenedTableLine(c.line, c.dialect), c.expected);
  }
}

// Guards the tag stripper: only recognised names, quotes respected, line breaks kept.
TEST(StrippingRecognizedHtmlTags, RemovesKnownTagsOnly) {
  struct Case {
    std::string input;
    std::string text;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"a<br>b", "a b", 1},
      {"<td class='x'>1</td>", " 1 ", 2},
      {"< / TD >x", " x", 1},
      {"<abc>", "<abc>", 0},
      {"<3", "<3", 0},
      {"a < b", "a < b", 0},
      {"<table-cell>x", " x", 1},
      {"<tdx>", "<tdx>", 0},
      {"<td\nclass=\"a\"\r\n>x", " \n\r\nx", 1},
      {"<td title=\"a>b\">x", " x", 1},
      {"<td title='a<b'>x", " x", 1},
      {"<td <b>x", "<td  x", 1},
      {"<td class='open", "<td class='open", 0},
      {"é<p>東😀</p>", "é 東😀 ", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(strippingRecognizedHtmlTags(c.input), (HtmlTagStrippingResult{c.text, c.count}));
  }
  EXPECT_EQ(recognizedHtmlTagNames().size(), 186u);
}

TEST(StrippingHtmlComments, RemovesCommentsAndKeepsLines) {
  const Cases cases = {
      {"a<!-- x -->b", "ab"},
      {"a<!-- x\ny\nz -->b\nc", "a\n\nb\nc"},
      {"a<!-- never closed\nb\n\nc", "a\n\n\n"},
      {"<!-- 1 --><!-- 2 -->x<!--", "x"},
      {"a\r\nb\rc", "a\nb\nc"},
      {"<!-->x-->y", "y"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(strippingHtmlComments(input), expected);
  }
}

TEST(TextCleaners, NormaliseAndCompare) {
  EXPECT_EQ(normalizedSearchableText("  ﬁne\u00A0\t word\n\u2028x  "), "fine word x");
  EXPECT_EQ(normalizedSearchableText(""), "");
  EXPECT_EQ(removingMarkdownCodeSpanDelimiters("a `b` ``c`d`` \\`e` `f"), "a b c`d \\`e f");
  EXPECT_EQ(tableComparisonText("<td>Größe</td> &amp; ＡＢ-c_d <!-- x --> É"), "größe ab c d é");
}

// Guards group-wise sanitising: a tag spanning two lines of one group is removed and the line
// count is kept; lines outside groups are untouched.
TEST(SanitizingContiguousTableLineGroups, CleansEachGroupAlone) {
  using D = TableLineDialect;
  const std::vector<std::string> lines = {"<b>keep</b>", "<td", "class=x>1</td>", "<p>md</p>", "<!-- open", "x"};
  const std::map<std::size_t, TableLineDialect> marks = {{1, D::html}, {2, D::html}, {3, D::markdown}, {4, D::markdown}};
  const std::vector<std::string> expected = {"<b>keep</b>", " ", "1 ", " md ", "", "x"};
  EXPECT_EQ(sanitizingContiguousTableLineGroups(lines, marks), expected);
}

ObservationPayload obs(std::string text, double y, std::optional<bool> isTable = std::nullopt) {
  return ObservationPayload{std::move(text), RectPayload(0.1, y, 0.8, 0.02), isTable};
}

// Guards observation flattening: table lines matched to the page text are flattened, other lines
// stay raw, boxes and flags are kept, and emptied observations vanish.
TEST(ObservationsFlatteningTableFormatting, FlattensMatchedTableLines) {
  const std::string source = "Title\n| Name | Qty |\n|---|---|\n| Pen | 2 |\n\nAfter | x";
  const std::vector<ObservationPayload> input = {
      obs("Title", 0.9), obs("| Name | Qty |", 0.8), obs("|---|---|", 0.7), obs("| Pen | 2 |", 0.6),
      obs("After | x", 0.5)};
  const std::vector<ObservationPayload> expected = {obs("Title", 0.9), obs("Name Qty", 0.8), obs("Pen 2", 0.6),
                                                    obs("After | x", 0.5)};
  EXPECT_EQ(observationsFlatteningTableFormatting(input, source), expected);
}

TEST(ObservationsFlatteningTableFormatting, HandlesMarkedAndUnmatchedObservations) {
  // No table in the page text: only observations marked as table lines change.
  const std::vector<ObservationPayload> marked = {obs("|---|---|", 0.9, true), obs("| a | b |", 0.8, true),
                                                  obs("| c | d |", 0.7), obs("<td>x</td>", 0.6)};
  const std::vector<ObservationPayload> expected = {obs("a b", 0.8, true), obs("| c | d |", 0.7), obs("<td>x</td>", 0.6)};
  EXPECT_EQ(observationsFlatteningTableFormatting(marked, "plain page"), expected);

  // Nothing to flatten: the observations come back as they were.
  const std::vector<ObservationPayload> plain = {obs("| c | d |", 0.7), obs("", 0.6)};
  EXPECT_EQ(observationsFlatteningTableFormatting(plain, "plain page"), plain);
}

// Guards the loose match: an observation holding part of an HTML table row is found through the
// comparison text, flattened as HTML, and several observations may match one table.
TEST(ObservationsFlatteningTableFormatting, MatchesPartsOfHtmlRows) {
  const std::string source = "Head\n<table>\n<tr><td>Äpfel</td><td>3 &amp; 4</td></tr>\n</table>\nTail";
  const std::vector<ObservationPayload> input = {obs("Head", 0.9), obs("<td>Äpfel</td>", 0.8),
                                                 obs("<td>3 &amp; 4</td></tr>", 0.7), obs("Tail", 0.6)};
  const std::vector<ObservationPayload> expected = {obs("Head", 0.9), obs("Äpfel", 0.8), obs("3 & 4", 0.7),
                                                    obs("Tail", 0.6)};
  EXPECT_EQ(observationsFlatteningTableFormatting(input, source), expected);
}

}  // namespace
}  // namespace zyvocr
