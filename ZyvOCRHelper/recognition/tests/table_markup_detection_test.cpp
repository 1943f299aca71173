/*
 * Checks which lines of a recognised text belong to a Markdown or HTML table, and the helpers
 * behind that decision. Whole texts go through tableLineDetection and are compared with a map from
 * line index to dialect. The remaining tests take single lines or character runs and check cell
 * splitting, divider rows, rows without a divider, fences, code spans and table tags. Positions
 * are counted in different units: lines for the marks, characters for backtick runs and UTF-16
 * units for code spans.
 */
#include "ZyvOCRHelper/recognition/table_markup_detection.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/regex.h"

namespace zyvocr {
namespace {

using D = TableLineDialect;
using Marks = std::map<std::size_t, TableLineDialect>;

// Line indices in expected start at zero, and a line missing from the map must not be marked as a
// table.
struct DetectionCase {
  const char* note;
  std::string text;
  Marks expected;
};

// Guards the line-by-line table decision: real tables are found, look-alikes are not.
TEST(TableLineDetection, MarksTableLinesAndIgnoresLookAlikes) {
  const std::vector<DetectionCase> cases = {
      {"header, aligned divider, row; blank line ends the table",
       "| a | b |\n|---|:---:|\n| 1 | 2 |\n\nafter", {{0, D::markdown}, {1, D::markdown}, {2, D::markdown}}},
      {"no outer pipes", "a | b\n--- | ---", {{0, D::markdown}, {1, D::markdown}}},
      {"body row count may differ; a non-row ends the body",
       "x\n| a | b |\n| --- | --- |\n| 1 | 2 | 3 |\nplain text\n| z | y |",
       {{1, D::markdown}, {2, D::markdown}, {3, D::markdown}}},
      {"header and divider cell counts differ", "| a | b | c |\n|---|---|", {}},
      {"divider cell too short", "| a | b |\n|--|---|", {}},
      {"colon, space and hyphens is no divider cell", "| a | b |\n|: ---|---|", {}},
      {"dividerless rows in pairs", "| Name | Value |\n| x1 | 20 |", {{0, D::markdown}, {1, D::markdown}}},
      {"a single dividerless row", "text\n| Name | Value |\ntext", {}},
      {"dividerless rows need equal cell counts", "| Name | Value |\n| x1 | 20 | 3 |", {}},
      {"shell pipeline between pipes", "| cat notes.txt | grep error | sort |\n| cat a | grep b | sort |", {}},
      {"one cell that is no command makes a table", "| cat | dog |\n| cat | cow |", {{0, D::markdown}, {1, D::markdown}}},
      {"punctuation-only cells", "| - | * |\n| - | * |", {}},
      {"single letters are not enough", "| a | b |\n| c | d |", {}},
      {"backtick fence", "```\n| a | b |\n|---|---|\n```\n| a | b |\n|---|---|",
       {{4, D::markdown}, {5, D::markdown}}},
      {"tilde fence closed by a longer run", "~~~~ info\n| a | b |\n|---|---|\n~~~~~\n| c | d |\n|---|---|",
       {{4, D::markdown}, {5, D::markdown}}},
      {"a closing run followed by text does not close", "```\n| a | b |\n``` x\n| a | b |\n|---|---|", {}},
      {"a shorter run does not close", "````\n```\n| a | b |\n|---|---|", {}},
      {"indented by four spaces or a tab", "    | a | b |\n    |---|---|\n\t| a | b |\n\t|---|---|", {}},
      {"comments on one line each", "<!-- | a | b | -->\n<!-- | a | b | -->\n<!-- |---|---| -->", {}},
      {"a comment over several lines blanks everything between",
       "<!-- start\n| a | b |\n|---|---|\n-->| x | y |\n|---|---|",
       {{3, D::markdown}, {4, D::markdown}}},
      {"a blanked comment of four units at the start reads as indented code",
       "<!---->| x | y |\n|---|---|", {}},
      {"inline code hides a divider", "| a | b |\n`|---|---|`", {}},
      {"html table over several lines", "x\nintro\n<table>\n<tr><td>1</td></tr>\n<tr><td>2</td></tr>\n</table>\nafter",
       {{2, D::html}, {3, D::html}, {4, D::html}, {5, D::html}}},
      {"html table on one line", "a\n<TABLE border=1><tr><td>A</td></tr></Table>\nb", {{1, D::html}}},
      {"nested tables are marked once from the outermost",
       "<table>\n<tr><td><table>\n<tr><td>in</td></tr>\n</table></td></tr>\n</table>\n| a | b |\n| c | d |",
       {{0, D::html}, {1, D::html}, {2, D::html}, {3, D::html}, {4, D::html}}},
      {"an unclosed table runs to the end",
       "| a | b |\n|---|---|\n<table>\n| c | d |\n|---|---|",
       {{0, D::markdown}, {1, D::markdown}, {2, D::html}, {3, D::html}, {4, D::html}}},
      {"table tag in a code span", "`<table>`\n| a | b |\n|---|---|", {{1, D::markdown}, {2, D::markdown}}},
      {"self-closing tag marks its own line", "x\n<table/>\ny", {{1, D::html}}},
      {"a stray closing tag is ignored and the line can be a row", "| a </table> | b |\n|---|---|",
       {{0, D::markdown}, {1, D::markdown}}},
      {"tablet is not a table tag", "<tablet>\n| a | b |\n|---|---|", {{1, D::markdown}, {2, D::markdown}}},
      {"rows of a table with non-ASCII cells", "| Größe | 東京 |\n| 😀 xy | é |", {{0, D::markdown}, {1, D::markdown}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(tableLineDetection(c.text).dialectsByLineIndex, c.expected);
  }
}

// Guards line indices against carriage returns: the same table under "\r\n", "\r" and "\n".
TEST(TableLineDetection, LineBreakStylesGiveTheSameIndices) {
  // Index 3 is the empty line made by the two breaks in a row. Counting a carriage return and its
  // line feed separately would shift every index after the first line.
  const Marks expected{{1, D::markdown}, {2, D::markdown}, {4, D::html}};
  for (const char* br : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(br);
    const std::string b = br;
    const std::string text = "x" + b + "| a | b |" + b + "|---|---|" + b + b + "<table/>" + b;
    EXPECT_EQ(tableLineDetection(text).dialectsByLineIndex, expected);
  }
}

// Guards UTF-16 masking: a comment or code span holding astral characters blanks exactly its own
// units, so a table tag after it is still found at the right place.
TEST(TableLineDetection, MasksCountUTF16Units) {
  // Each emoji takes two UTF-16 units but one character and four UTF-8 bytes, so a mask measured
  // in another unit would end in the wrong place.
  EXPECT_EQ(tableLineDetection("x<!-- 😀😀 --><table/>").dialectsByLineIndex, (Marks{{0, D::html}}));
  EXPECT_EQ(tableLineDetection("`😀` <table/>").dialectsByLineIndex, (Marks{{0, D::html}}));
  // Here the tag lies inside the code span, so nothing is marked.
  EXPECT_EQ(tableLineDetection("`😀 <table/>` x").dialectsByLineIndex, Marks{});
}

// No value means that the line is not a table row at all, which differs from a row with empty
// cells.
struct CellsCase {
  const char* line;
  std::optional<std::vector<std::string>> cells;
};

// Guards cell splitting: escapes, code spans and outer pipes.
TEST(MarkdownTableCells, SplitsRowsIntoCells) {
  using V = std::vector<std::string>;
  // Cells keep their surrounding spaces. An escaped pipe loses its backslash and stays in the
  // cell, while other backslashes are kept. A pipe inside a closed code span does not split, but a
  // backtick without a partner protects nothing. Outer pipes add no cells, so "|a||b|" has three,
  // the middle one empty. At least two cells are needed, which is why "| a |" and "||" are no
  // rows.
  const std::vector<CellsCase> cases = {
      {"| a | b |", V{" a ", " b "}},
      {"a | b", V{"a ", " b"}},
      {"  | a | b |  ", V{" a ", " b "}},
      {"| a \\| b | c |", V{" a | b ", " c "}},
      {"| `a|b` | c |", V{" `a|b` ", " c "}},
      {"| ``a`|`b`` | c |", V{" ``a`|`b`` ", " c "}},
      {"| `a | b |", V{" `a ", " b "}},
      {"| a \\n | b \\", V{" a \\n ", " b \\"}},
      {"| | b |", V{" ", " b "}},
      {"|a||b|", V{"a", "", "b"}},
      {"| é😀 | 東 |", V{" é😀 ", " 東 "}},
      {"no pipes", std::nullopt},
      {"a \\| b", std::nullopt},
      {"`a|b`", std::nullopt},
      {"| a |", std::nullopt},
      {"|", std::nullopt},
      {"||", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(markdownTableCells(c.line), c.cells);
  }
}

TEST(MarkdownTableDivider, RecognisesDividerRows) {
  // Each cell needs at least three hyphens in a row, with an optional colon directly at either
  // end, so ":-:" and ": ---" both fail. A lone "---" has only one cell and is no divider.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"|---|:---:|", true}, {"--- | ---", true}, {"| :--- | ---: |", true}, {"|------|---|", true},
      {"|--|---|", false},   {"|: ---|---|", false}, {"|-:-|---|", false},   {"---", false},
      {"| a | --- |", false}, {"|:-:|---|", false}};
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(isMarkdownTableDivider(line), expected);
  }
}

TEST(OuterPipeTableCellCount, QualifiesDividerlessRows) {
  // The count includes empty cells: "| x1 | 20 | |" has three. Both outer pipes are required, and
  // cells of a single letter or of punctuation alone disqualify the row. A row whose cells all
  // begin with shell commands is rejected whatever their case, but one other cell is enough to
  // accept it, so cat beside dog counts, and so does cat beside an empty cell.
  const std::vector<std::pair<const char*, std::optional<std::size_t>>> cases = {
      {"| Name | Value |", 2},
      {"| x1 | 20 | |", 3},
      {"Name | Value", std::nullopt},
      {"| a | b |", std::nullopt},
      {"| - | * |", std::nullopt},
      {"| Name | - |", std::nullopt},
      {"| cat notes.txt | grep error | sort |", std::nullopt},
      {"| CAT x | Grep y |", std::nullopt},
      {"| cat | dog |", 2},
      {"| cat | |", 2},
      {"| 東京 | 大阪 |", 2},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(outerPipeTableCellCount(line), expected);
  }
}

TEST(MarkdownFence, RecognisesFenceOpeners) {
  // The result holds the fence character and the length of its run, because a closing run must use
  // the same character and be at least as long. Leading blanks and text after the run are allowed;
  // fewer than three or mixed characters are not.
  const std::vector<std::pair<const char*, std::optional<MarkdownFence>>> cases = {
      {"```", MarkdownFence{'`', 3}},
      {"  ````cpp", MarkdownFence{'`', 4}},
      {"\t~~~ x", MarkdownFence{'~', 3}},
      {"``", std::nullopt},
      {"~`~", std::nullopt},
      {"x```", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(markdownFence(line), expected);
  }
}

// Guards code-span closing: only a run of the same length closes, counted in characters.
TEST(MarkdownBacktickRun, FindsRunsAndTheirMatch) {
  const std::string text = "e\u0301``a```😀``c";  // a decomposed é and an emoji: one character each
  // By character: 0 is the accented e, 1 and 2 the first run, 3 the a, 4 to 6 the run of three, 7
  // the emoji, 8 and 9 the last run, 10 the c. Ranges exclude their end.
  const base::unicode::GraphemeMap chars(text);
  EXPECT_EQ(markdownBacktickRun(chars, 1), (CharacterRange{1, 3}));
  // A position without a backtick gives an empty range at that position.
  EXPECT_EQ(markdownBacktickRun(chars, 0), (CharacterRange{0, 0}));
  // The search passes over the run of three at 4 and stops at the next run of exactly two.
  EXPECT_EQ(matchingMarkdownCodeFence(chars, {1, 3}), (CharacterRange{8, 10}));
  EXPECT_EQ(matchingMarkdownCodeFence(chars, {4, 7}), std::nullopt);
}

// Guards the linear code-span finder against drifting from the expression it stands for: every
// text over a small alphabet of backticks, letters, line terminators and astral characters gives
// the same UTF-16 ranges as ICU's own matcher.
TEST(MarkdownInlineCodeSpans, AgreesWithTheRegularExpression) {
  const base::unicode::Regex expression(std::u16string_view(u"(`+).*?\\1"));
  // The backtick is listed three times among nine entries, so about a third of the pieces are
  // backticks and runs of several come up often.
  const std::vector<std::u16string> alphabet = {u"`", u"`", u"`", u"a", u"\n", u"\u2028", u"\u0085", u"\t", u"\U0001F600"};
  // The fixed seed makes every run try the same texts, so a mismatch can be reproduced.
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 5000; ++trial) {
    std::u16string text;
    // Between 0 and 23 pieces, so empty text is covered too. An emoji adds two units, so the text
    // can be longer than this number.
    const auto length = random() % 24;
    for (unsigned i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    std::vector<base::unicode::Range16> expected;
    for (const auto& m : expression.findAll(text)) expected.push_back(m.range);
    // Stops at the first mismatch and prints the text that caused it.
    ASSERT_EQ(markdownInlineCodeSpans(text), expected) << base::unicode::toUTF8(text);
  }
  // The group first takes all four backticks, finds no repeat and gives some back until two are
  // matched by the other two, so the span covers 0 to 4 and leaves out the a.
  EXPECT_EQ(markdownInlineCodeSpans(u"````a"), (std::vector<base::unicode::Range16>{{0, 4}}));
  // The run of two in the middle cannot close a run of three; the last three do, which gives 3 + 1
  // + 2 + 1 + 3 = 10 units.
  EXPECT_EQ(markdownInlineCodeSpans(u"```a``b```"), (std::vector<base::unicode::Range16>{{0, 10}}));
}

TEST(HtmlTableTagEvents, ReportsTagsOutsideCodeSpans) {
  using E = HtmlTableTagEvent;
  // The first flag marks a closing tag, the second a self-closing one. Events come in the order of
  // the line. The name has to end after "table", so "<tables>" gives nothing, but a hyphen ends it
  // and "<table-x>" does count.
  const std::vector<std::pair<const char*, std::vector<E>>> cases = {
      {"<table>", {E{false, false}}},
      {"< / TABLE >", {E{true, false}}},
      {"<table class=\"a\"/>", {E{false, true}}},
      {"<table><tr></table>", {E{false, false}, E{true, false}}},
      {"`<table>` <table>", {E{false, false}}},
      {"<tables>", {}},
      {"<table-x>", {E{false, false}}},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(htmlTableTagEvents(line), expected);
  }
}

}  // namespace
}  // namespace zyvocr
