/*
 * Compares rendered Markdown with exact expected strings, so a changed space or line break fails.
 * Most tests are tables of named cases, each rendered as a page of its own through render_blocks;
 * wrap_emphasis is also called directly.
 */
#include "quorrel/markdown_layout/blocks/render.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/blocks/tests/fixtures.h"

namespace quorrel::markdown_layout::blocks {
namespace {

using namespace testing;

// An empty table renders as nothing but still counts as a block: the separators before and after
// it meet, which gives the four line breaks between "a" and "---".
TEST(RenderBlocks, SeparatorsAndSimpleBlocks) {
  EXPECT_EQ(render_blocks({}), "");
  EXPECT_EQ(render_blocks(page({paragraph("a"), list_item("b"), list_item("c"), paragraph("d")})),
            "a\n\n- b\n- c\n\nd");
  // The separator stands even around a block that renders as nothing.
  EXPECT_EQ(render_blocks(page({paragraph("a"), Table{}, Rule{}, Figure{"p1_2", "png"}})),
            "a\n\n\n\n---\n\n![](img_p1_2.png)");
}

// Heading levels are held to 1 through 6, so 0 gives one mark and 9 gives six. Code moves to a
// tilde fence once its text holds three backquotes in a row, and that fence outgrows the longest
// tilde run: "~~~~" in the text needs five. A grid keeps backquotes and lengthens them instead, so
// a run of four gets a fence of five. The body "- x" of an ordered item is escaped, since it would
// otherwise open a list inside the item.
TEST(RenderBlocks, BlockForms) {
  const struct {
    const char* name;
    Block block;
    std::string out;
  } cases[] = {
      {"heading level 0", Heading{"T", 0}, "# T"},
      {"heading level 3", Heading{"T", 3}, "### T"},
      {"heading level 9", Heading{"T", 9}, "###### T"},
      {"heading text escaped", Heading{"a_b *c* <b> $x<y$", 2}, "## a_b \\*c\\* \\<b> $x< y$"},
      {"plain paragraph", paragraph("a **b**"), "a **b**"},
      {"bold paragraph", paragraph("a", true), "**a**"},
      {"italic paragraph", paragraph("a", false, true), "*a*"},
      {"bold italic paragraph", paragraph("a", true, true), "***a***"},
      {"blank bold paragraph", paragraph("  ", true), ""},
      {"bullet", list_item("x"), "- x"},
      {"ordered", ordered_item("2.", "x"), "2. x"},
      {"marker Markdown cannot number", ordered_item("(a)", "x"), "- (a) x"},
      {"ordered body that starts a block", ordered_item("2.", "- x"), "2. \\- x"},
      {"bold bullet", list_item("x", "", 0, true), "- **x**"},
      {"code", code({"int a;", "  b();"}, "cpp"), "```cpp\nint a;\n  b();\n```"},
      {"code without lines", code({}, "py"), "```py\n```"},
      {"code with a backquote fence", code({"a```b"}, "md"), "~~~md\na```b\n~~~"},
      {"code with both fences", code({"```", "~~~~"}), "~~~~~\n```\n~~~~\n~~~~~"},
      {"code with four backquotes", code({"````"}), "~~~\n````\n~~~"},
      {"code with two backquotes", code({"x``"}), "```\nx``\n```"},
      {"grid", GridFallback{{"a   b", ""}}, "```text\na   b\n\n```"},
      {"grid with a fence line", GridFallback{{"```", "````x"}}, "`````text\n```\n````x\n`````"},
      {"rule", Rule{}, "---"},
      {"figure", Figure{"p3_1", "jpg"}, "![](img_p3_1.jpg)"},
  };
  // The case name is printed on failure, as the loop gives every case the same source line.
  for (const auto& c : cases) EXPECT_EQ(render_blocks(page({c.block})), c.out) << c.name;
}

// A nested item stands under its parent's text, so that Markdown nests it: indented by the width of
// the markers above it; a level deeper than the one above it is one level deeper.
TEST(RenderBlocks, NestedListItems) {
  // In the first case "- " is two wide and "1. " three, so the lettered item is indented by five.
  // Its own marker counts as the two of "- ", because "(a)" is only text to Markdown, which puts
  // "d" at seven although its depth is 8. CommonMark lets a numbered list interrupt a paragraph
  // only when it starts at 1, hence the blank line before "3. b" and before "2. b" but none before
  // "1. b".
  const struct {
    const char* name;
    std::vector<Block> items;
    std::string out;
  } cases[] = {
      {"bullet, number, lettered, far too deep",
       {list_item("a"), ordered_item("1.", "b", 1), ordered_item("(a)", "c", 2), list_item("d", "", 8),
        ordered_item("2.", "e", 1)},
       "- a\n  1. b\n     - (a) c\n       - d\n  2. e"},
      {"a wide number", {ordered_item("10.", "x"), list_item("y", "", 1)}, "10. x\n    - y"},
      {"no parent", {list_item("x", "", 3)}, "- x"},
      {"a paragraph ends the list", {list_item("x"), paragraph("p"), list_item("y", "", 1)}, "- x\n\np\n\n- y"},
      // A list numbered from elsewhere than 1 cannot break into the text above it.
      {"nested list numbered from 3",
       {list_item("a"), ordered_item("3.", "b", 1), ordered_item("4.", "c", 1), ordered_item("01)", "d", 1)},
       "- a\n\n  3. b\n  4. c\n  01) d"},
      {"numbers after bullets", {list_item("a"), ordered_item("2.", "b"), ordered_item("1)", "c")},
       "- a\n\n2. b\n1) c"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_blocks(page(c.items)), c.out) << c.name;
}

// Without a header the first body row takes its place, as a pipe table must have one; an empty
// first row therefore becomes a padded header. The widest row sets the column count: under a
// header of two cells, a row of four widens every line to four. A bar is escaped even inside a
// formula, where it would still split the cell, while a backslash is doubled only outside the
// formula. CRLF becomes one space, not two.
TEST(RenderBlocks, PipeTables) {
  const struct {
    const char* name;
    Table table;
    std::string out;
  } cases[] = {
      {"header and rows", table({{"1", "2"}}, {{"a", "b"}}), "| a | b |\n|---|---|\n| 1 | 2 |"},
      {"without header", table({{"a", "b"}}, std::nullopt), "| a | b |\n|---|---|"},
      {"neither header nor rows", Table{}, ""},
      {"empty header without rows", table({}, std::vector<std::string>{}), ""},
      // Rows under an empty header are kept, and every row is padded to the widest.
      {"empty header", table({{"a", "b"}}, std::vector<std::string>{}), "|  |  |\n|---|---|\n| a | b |"},
      {"empty first row", table({{}, {"a"}}, std::nullopt), "|  |\n|---|\n| a |"},
      {"rows wider and narrower than the header",
       table({{"1"}, {"1", "2", "3", "4"}, {}}, {{"a", "b"}}),
       "| a | b |  |  |\n|---|---|---|---|\n| 1 |  |  |  |\n| 1 | 2 | 3 | 4 |\n|  |  |  |  |"},
      {"bars and backslashes", table({{"a|b\\c $x|y\\z$"}}, {{"h"}}),
       "| h |\n|---|\n| a\\|b\\\\c $x\\|y\\z$ |"},
      {"line breaks in cells", table({{"a\r\nb", "c\rd"}}, {{"x\ny", "z"}}),
       "| x y | z |\n|---|---|\n| a b | c d |"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_blocks(page({c.table})), c.out) << c.name;
}

// A pipe table can hold neither spans nor a second header row, so those cases expect HTML, as do
// rows of unequal length. In HTML the bar in "y|z" needs no escape, while "<", ">" and "&" become
// entities and quotes stay as they are. A span of 1 writes no attribute.
TEST(RenderBlocks, MergedTablesAsPipeOrHtml) {
  const SpanCell wide = span_cell("Total <net> & \"gross\"\r\n2024", 2);
  const SpanCell tall = span_cell("x", 1, 3);
  const struct {
    const char* name;
    MergedTable table;
    std::string out;
  } cases[] = {
      {"no rows", MergedTable{{}, 1}, ""},
      {"one header row, no spans, equal rows", MergedTable{{span_cells({"a", "b"}), span_cells({"1", "2"})}, 1},
       "| a | b |\n|---|---|\n| 1 | 2 |"},
      {"no header rows still heads with the first row", MergedTable{{span_cells({"a", "b"})}, 0},
       "| a | b |\n|---|---|"},
      {"two header rows", MergedTable{{span_cells({"a"}), span_cells({"b"}), span_cells({"1"})}, 2},
       "<table>\n<tr>\n<th>a</th>\n</tr>\n<tr>\n<th>b</th>\n</tr>\n<tr>\n<td>1</td>\n</tr>\n</table>"},
      {"unequal rows", MergedTable{{span_cells({"a", "b"}), span_cells({"1"})}, 1},
       "<table>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n<tr>\n<td>1</td>\n</tr>\n</table>"},
      {"spans", MergedTable{{{wide}, {tall, span_cell("y|z")}}, 1},
       "<table>\n<tr>\n<th colspan=\"2\">Total &lt;net&gt; &amp; \"gross\" 2024</th>\n</tr>\n<tr>\n"
       "<td rowspan=\"3\">x</td>\n<td>y|z</td>\n</tr>\n</table>"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_blocks(page({c.table})), c.out) << c.name;
  // With a header count of 0 the HTML form uses td for the first row too, whereas the pipe form
  // above turns that row into the header.
  const SpanCell both = span_cell("b", 3, 2);
  EXPECT_EQ(render_blocks(page({MergedTable{{{both}}, 0}})),
            "<table>\n<tr>\n<td colspan=\"3\" rowspan=\"2\">b</td>\n</tr>\n</table>");
}

// Blank includes the ideographic space U+3000, not just ASCII spaces, and blank text comes back
// unchanged. Spaces around real text are kept inside the marks.
TEST(WrapEmphasis, BlankTextIsNotWrapped) {
  EXPECT_EQ(wrap_emphasis("x", false, false), "x");
  EXPECT_EQ(wrap_emphasis(" x ", true, false), "** x **");
  EXPECT_EQ(wrap_emphasis("\u3000", false, true), "\u3000");
  EXPECT_EQ(wrap_emphasis("", true, true), "");
}

}  // namespace
}  // namespace quorrel::markdown_layout::blocks
