// The rendered Markdown read back by a CommonMark reader with GitHub's tables (cmark-gfm, which
// scripts/bootstrap installs): text from a document must not turn into live HTML, into links to
// other schemes, or out of its code block or table.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/process/process.h"
#include "quorrel/markdown_layout/blocks/render.h"
#include "quorrel/markdown_layout/blocks/tests/fixtures.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "tests/support/words_kept.h"

namespace quorrel::markdown_layout::blocks {
namespace {

namespace process = zyvocr::base::process;
using namespace testing;

std::string to_html(const std::string& markdown) {
  const auto program = process::findProgram("cmark-gfm");
  if (!program) {
    ADD_FAILURE() << "cmark-gfm is not on PATH; scripts/bootstrap installs it (Debian package cmark-gfm)";
    return {};
  }
  const process::Result result = process::executeAndWait(
      {program->string(), "-e", "table", "-e", "strikethrough", "--unsafe"}, markdown, std::chrono::seconds(30));
  EXPECT_TRUE(result.status.success()) << result.status.describe() << result.stderrBytes;
  return result.stdoutBytes;
}

std::string render(std::vector<Block> blocks) {
  return render_blocks(page(std::move(blocks)));
}

std::size_t count(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// A paragraph as region classification makes it: the inline Markdown of a line of one item.
Paragraph paragraph_of(const std::string& text, std::optional<std::string> link = std::nullopt) {
  auto it = tables::testing::item(text, 0, 100);
  it.linkUrl = std::move(link);
  return paragraph(inline_md::render_line_inline(tables::testing::line({it})));
}

TEST(MarkdownSafety, DocumentTextOpensNoHtml) {
  for (const std::string hostile :
       {"<img src=x onerror=alert(1)>", "a $<img src=x onerror=alert(1)>$ b", "</p><img src=x onerror=alert(1)>",
        "<!--<img src=x onerror=alert(1)>-->"}) {
    const struct {
      const char* where;
      Block block;
    } cases[] = {
        {"paragraph", paragraph_of(hostile)},
        {"heading", Heading{hostile, 2}},
        {"list item", list_item(inline_md::escape_inline(hostile))},
        {"ordered list item", ordered_item("1.", inline_md::escape_inline(hostile))},
        {"cell", table({{hostile}}, {{"h"}})},
        {"header cell", table({{"x"}}, {{hostile}})},
        {"html table cell", MergedTable{{{span_cell(hostile, 2)}}, 1}},
    };
    for (const auto& c : cases) {
      const std::string html = to_html(render({c.block}));
      EXPECT_EQ(html.find("<img"), std::string::npos) << c.where << ": " << html;
      EXPECT_NE(html.find("img src=x"), std::string::npos) << c.where << ": the text itself stays: " << html;
    }
  }
}

std::string without_spaces(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

constexpr std::string_view kCaseMark = "<!-- case -->";

// Page text that is Markdown syntax itself, in every place page text goes: the reader sees each
// character of it, and none of it as a heading, quote, list, link, image, code, emphasis,
// strikethrough, rule or table of its own.
TEST(MarkdownSafety, PageTextReadsBackAsText) {
  for (const std::string text :
       {"# Not a heading", "###### h", "> Not a quote", "+ Not a list item", "- item", "* item", "1. one", "2) two",
        "=====", "---", "***", "___", "|a|b|", "|---|---|", "[x]: javascript:alert(5)", "[here][x]",
        "[click](javascript:alert(1))", "![i](x.png)", "see ![i](http://evil/x.png) here", "[1] cite",
        "a[i](j)", "`tick`", "```", "~~~", "~~struck~~", "~one~", "&lt;b&gt; &amp; &#58;", "*stars* and _under_",
        "**b**", "Issue #", "# #", "[^1]", "<http://x.org>", "back\\slash\\", "    indented", "[ ] task"}) {
    const struct {
      const char* where;
      Block block;
      std::string_view own;  // the one element our own syntax makes
      int own_count;
    } cases[] = {
        {"paragraph", paragraph_of(text), "", 0},
        {"heading", Heading{text, 2}, "<h2", 1},
        {"list item", list_item(inline_md::escape_inline(text)), "<li", 1},
        {"ordered list item", ordered_item("3.", inline_md::escape_inline(text)), "<li", 1},
        {"item marked as Markdown cannot number it", ordered_item("(a)", inline_md::escape_inline(text)), "<li", 1},
        {"cell", table({{text}}, {{"h"}}), "<td", 1},
        {"html table cell", MergedTable{{{span_cell(text, 2)}}, 1}, "<th", 1},
    };
    // One reader run for all places, each place's Markdown after a comment line of its own.
    std::string markdown;
    for (const auto& c : cases) markdown += std::string(kCaseMark) + "\n\n" + render({c.block}) + "\n\n";
    const std::string all = to_html(markdown);
    std::size_t at = all.find(kCaseMark);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.where) + ": " + text);
      ASSERT_NE(at, std::string::npos) << all;
      const std::size_t next = all.find(kCaseMark, at + kCaseMark.size());
      const std::string html = all.substr(at + kCaseMark.size(), next == std::string::npos ? std::string::npos
                                                                                          : next - at - kCaseMark.size());
      at = next;
      const std::string seen = zyvocr::testing::htmlText(html);
      EXPECT_NE(without_spaces(seen).find(without_spaces(text)), std::string::npos) << html;
      for (const std::string_view tag : {"<h", "<blockquote", "<li", "<ol", "<a ", "<img", "<code", "<pre", "<em",
                                         "<strong", "<del", "<hr", "<td", "<th", "<sup"}) {
        const std::size_t allowed = c.own.empty() || !c.own.starts_with(tag) ? 0 : static_cast<std::size_t>(c.own_count);
        if (tag == "<ol" && c.own == "<li" && c.where == std::string_view("ordered list item")) continue;
        if (tag == "<th" && c.own == "<td") continue;  // the header row
        EXPECT_EQ(count(html, tag), allowed) << tag << " in " << html;
      }
    }
  }
}

TEST(MarkdownSafety, LinksOnlyToAllowedTargets) {
  for (const std::string refused : {"javascript:alert(1)", "JAVASCRIPT:alert(1)", "vbscript:x", "data:text/html,x"}) {
    const std::string html = to_html(render({paragraph_of("click", refused)}));
    EXPECT_EQ(html.find("<a"), std::string::npos) << refused << ": " << html;
    EXPECT_NE(html.find("click"), std::string::npos) << html;
  }
  // Markdown escapes and entities in a target cannot spell a scheme.
  for (const std::string sneaky : {"javascript&#58;alert(1)", "javascript&colon;alert(1)", "javascript\\:alert(1)"}) {
    const std::string html = to_html(render({paragraph_of("click", sneaky)}));
    EXPECT_EQ(html.find("href=\"javascript:"), std::string::npos) << sneaky << ": " << html;
  }
  // Angle brackets, quotes and line breaks stay inside the link.
  const std::string html =
      to_html(render({paragraph_of("click", "https://x.org/a b\"><script>alert(1)</script>\n\n# h")}));
  EXPECT_EQ(count(html, "<a "), 1u) << html;
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_EQ(html.find("<h1"), std::string::npos) << html;
  const std::string kept = to_html(render({paragraph_of("docs", "https://example.org/a?b=1&c=2")}));
  EXPECT_NE(kept.find("<a href=\"https://example.org/a?b=1&amp;c=2\">docs</a>"), std::string::npos) << kept;
}

TEST(MarkdownSafety, FenceContentStaysInsideItsBlock) {
  const std::vector<std::string> lines{"```", "~~~~", "````` x", "<img src=x>"};
  for (const Block& block : {Block(code(lines, "txt")), Block(code(lines)), Block(GridFallback{lines})}) {
    const std::string html = to_html(render({block, paragraph("after")}));
    EXPECT_EQ(count(html, "<pre>"), 1u) << html;
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    const auto end = html.find("</pre>");
    ASSERT_NE(end, std::string::npos) << html;
    for (const std::string_view line : {"```", "~~~~", "````` x"}) {
      const auto at = html.find(line);
      EXPECT_LT(at, end) << line << " inside: " << html;
    }
    EXPECT_NE(html.find("<p>after</p>", end), std::string::npos) << html;
  }
}

TEST(MarkdownSafety, TablesKeepEveryCell) {
  // A four-cell row under a two-cell header shows four cells.
  std::string html = to_html(render({table({{"1", "2", "3", "4"}}, {{"a", "b"}})}));
  EXPECT_EQ(count(html, "<td"), 4u) << html;
  EXPECT_NE(html.find("<td>4</td>"), std::string::npos) << html;

  // Rows under an empty header are kept.
  html = to_html(render({table({{"a", "b"}}, std::vector<std::string>{})}));
  EXPECT_NE(html.find("<td>b</td>"), std::string::npos) << html;

  // A CR, a CRLF or a paragraph separator in a cell keeps the table whole.
  for (const std::string broken : {"x\ry", "x\r\ry", "x\r\ny", "x\u2028y", "x\u2029y"}) {
    html = to_html(render({table({{broken, "after"}, {"last", "row"}}, {{"h1", "h2"}})}));
    EXPECT_EQ(count(html, "<table>"), 1u) << html;
    EXPECT_EQ(count(html, "<td"), 4u) << html;
    EXPECT_EQ(html.find("<p>"), std::string::npos) << html;
    html = to_html(render({MergedTable{{{span_cell(broken, 2)}, span_cells({"a", "b"})}, 1}}));
    EXPECT_EQ(count(html, "<td>"), 2u) << html;
    EXPECT_EQ(html.find("<p>"), std::string::npos) << html;
  }

  // Bars and backslashes in and out of formulas stay in their cell.
  html = to_html(render({table({{"a|b\\", "$x|y\\alpha$"}}, {{"h1", "h2"}})}));
  EXPECT_NE(html.find("<td>a|b\\</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>$x|y\\alpha$</td>"), std::string::npos) << html;
}

}  // namespace
}  // namespace quorrel::markdown_layout::blocks
