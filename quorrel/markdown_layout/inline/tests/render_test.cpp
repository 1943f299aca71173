/*
 * Checks how styled items become inline Markdown, from the style read off one item up to a whole
 * line and the joining of two lines. Items are built with a font name, flags and an optional link,
 * put into a line where needed, and the result is compared with the exact Markdown expected. The
 * tables mix ordinary rows with edge cases such as blank items, backticks inside code, refused
 * link schemes and positions that are not numbers. Escaping, style markers and links nest in a
 * fixed order, so a change to one step can show up in several of the tests.
 */
#include "quorrel/markdown_layout/inline/render.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/inline/style.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

using tables::testing::item;
using tables::testing::line;
using types::TextItem;

constexpr InlineStyle kPlain{};
// The values are positional: bold, italic, code, strikethrough. Reordering the fields of
// InlineStyle would silently change what these constants and the braced styles in the tables mean.
constexpr InlineStyle kBold{true, false, false, false};
constexpr InlineStyle kItalic{false, true, false, false};
constexpr InlineStyle kBoldItalic{true, true, false, false};
constexpr InlineStyle kCode{false, false, true, false};
constexpr InlineStyle kStruck{false, false, false, true};

// An item at x with the font that gives the style, and a link when given.
TextItem styled(std::string text, float x, InlineStyle style, std::optional<std::string> link = std::nullopt) {
  TextItem it = item(std::move(text), x, 20);
  // Bold, italic and code travel through the font name alone, as in "Courier-Bold-Oblique" for all
  // three, so these tests also depend on item_style recognising those name parts; strikethrough
  // and the link have fields of their own.
  std::string font = style.code ? "Courier" : "Helvetica";
  if (style.bold) font += "-Bold";
  if (style.italic) font += "-Oblique";
  it.fontName = font;
  it.strikethrough = style.strikethrough;
  it.linkUrl = std::move(link);
  return it;
}

TEST(InlineStyle, FromFontNameFlagsAndRules) {
  TextItem plain = styled("a", 0, kPlain);
  EXPECT_EQ(item_style(plain), kPlain);
  TextItem flagged = plain;
  // The font name is still Helvetica here, so the flag alone has to give italic.
  flagged.fontFlags = 64;
  EXPECT_EQ(item_style(flagged), kItalic);
  flagged.fontFlags = 64 | 4;  // a slanted symbol font, TeX's CMSY: no emphasis
  EXPECT_EQ(item_style(flagged), kPlain);
  // Copied from plain rather than flagged, so that the flags set above cannot supply the italic.
  TextItem named = plain;
  named.fontName = "Times-Italic";
  EXPECT_EQ(item_style(named), kItalic);
  named.fontName = "Times-italic";  // the name test is case-sensitive
  EXPECT_EQ(item_style(named), kPlain);
  EXPECT_EQ(item_style(styled("a", 0, kBoldItalic)), kBoldItalic);
  EXPECT_EQ(item_style(styled("a", 0, kStruck)), kStruck);
  // The parentheses around the expected value keep the preprocessor from splitting the braced list
  // at its commas into extra macro arguments.
  EXPECT_EQ(item_style(styled("a", 0, {true, false, true, false})), (InlineStyle{true, false, true, false}));

  // A URL set in typewriter type is its link's text, not code; other typewriter text under a
  // link stays code.
  EXPECT_EQ(item_style(styled("https://example.", 0, kCode, "https://example.org/x_y")), kPlain);
  // The text need not start the target: "org/x_y" is its tail, as left by a URL broken over two
  // items, while "make" below does not occur in it and stays code.
  EXPECT_EQ(item_style(styled("org/x_y", 0, kCode, "https://example.org/x_y")), kPlain);
  EXPECT_EQ(item_style(styled("make", 0, kCode, "https://example.org/x_y")), kCode);
}

// The two questions differ on purpose: bold typewriter text has a uniform style but does not count
// as all bold, and a linked bold line is all bold but has no uniform style. Blank items are passed
// over, yet a line made of nothing else answers false and nothing.
TEST(InlineStyle, LineQuestions) {
  const TextItem blank = styled(" ", 0, kPlain);
  const struct {
    const char* name;
    std::vector<TextItem> items;
    bool all_bold;
    std::optional<InlineStyle> uniform;
  } cases[] = {
      {"bold", {styled("a", 0, kBold), styled("b", 30, kBold), blank}, true, kBold},
      {"bold and plain", {styled("a", 0, kBold), styled("b", 30, kPlain)}, false, std::nullopt},
      {"bold mono", {styled("a", 0, {true, false, true, false})}, false, InlineStyle{true, false, true, false}},
      {"only blank items", {blank}, false, std::nullopt},
      {"linked", {styled("a", 0, kBold, "https://x.org")}, true, std::nullopt},
      {"italic", {styled("a", 0, kItalic), styled("b", 30, kItalic)}, false, kItalic},
  };
  for (const auto& c : cases) {
    const types::ProjectedLine l = line(c.items);
    EXPECT_EQ(line_all_bold(l), c.all_bold) << c.name;
    EXPECT_EQ(line_uniform_style(l.items), c.uniform) << c.name;
  }
}

// The expected fence is one backtick longer than the longest run inside, with padding spaces:
// "a``b" gets three. Inside code, bold and italic are dropped and nothing is escaped, while
// strikethrough goes around the fence. An empty text still gets its markers, so a caller wanting
// no output has to test for that first.
TEST(RenderSpan, WrapsEscapedTextOrFencesCode) {
  const struct {
    std::string text;
    InlineStyle style;
    std::string out;
  } cases[] = {
      {"a*b", kPlain, "a\\*b"},
      {"a", kBold, "**a**"},
      {"a", kItalic, "*a*"},
      {"a", kBoldItalic, "***a***"},
      {"", kBold, "****"},
      {"a", kStruck, "~~a~~"},
      {"x_1*", kCode, "`x_1*`"},
      {"a``b", {true, true, true, false}, "``` a``b ```"},
      {"`", {false, false, true, true}, "~~`` ` ``~~"},
      {"$x_1$ <b>", kItalic, "*$x_1$ \\<b>*"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_span(c.text, c.style), c.out) << c.text;
}

// A colon makes a scheme only before any path or query, so "/search?q=a:b" counts as relative.
// Scheme names compare without regard to case, and a leading space does not hide one. Spaces and
// parentheses would end a bare target early, hence the form in angle brackets.
TEST(ApplyLink, WritesAllowedTargetsSafely) {
  const struct {
    std::string url;
    std::string out;
  } cases[] = {
      {"https://example.org/a_b", "[t](https://example.org/a_b)"},
      {"HTTP://EXAMPLE.ORG", "[t](HTTP://EXAMPLE.ORG)"},
      {"mailto:a@b.org", "[t](mailto:a@b.org)"},
      {"docs/page.html#top", "[t](docs/page.html#top)"},
      {"/search?q=a:b", "[t](/search?q=a:b)"},
      {"https://example.org/a b", "[t](<https://example.org/a b>)"},
      {"https://example.org/f(1)", "[t](<https://example.org/f(1)>)"},
      // Angle brackets and control characters are percent-encoded; "\" and "&" read back as given.
      {"https://x.org/<y>", "[t](https://x.org/%3Cy%3E)"},
      {"https://x.org/a\nb\x7F\xC2\x85", "[t](https://x.org/a%0Ab%7F%C2%85)"},
      {"https://x.org/?a=1&b=\\", "[t](https://x.org/?a=1&amp;b=\\\\)"},
      {"https://x.org/\u00E9", "[t](https://x.org/\u00E9)"},
      // Other schemes give the text alone.
      {"javascript:alert(1)", "t"},
      {"JavaScript:alert(1)", "t"},
      {" javascript:alert(1)", "t"},
      {"data:text/html,x", "t"},
      {"file:///etc/passwd", "t"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_link("t", c.url), c.out) << c.url;

  // A "]" in the text would close the link early; one escaped already or inside a code span stays.
  const struct {
    // This is Markdown rendered earlier, so its code spans must be recognised: a backslash inside
    // one would be shown literally. In the fourth row the single backtick does not close a span
    // opened by two, and in the last an unmatched backtick opens none, so its "]" is escaped.
    const char* rendered;
    const char* out;
  } texts[] = {
      {"\\[click](javascript:x) and !\\[i](http://evil)", "[\\[click\\](javascript:x) and !\\[i\\](http://evil)](https://x.org)"},
      {"a \\] b", "[a \\] b](https://x.org)"},
      {"`a]b` c]", "[`a]b` c\\]](https://x.org)"},
      {"``a`]`` ]", "[``a`]`` \\]](https://x.org)"},
      {"` open ]", "[` open \\]](https://x.org)"},
  };
  for (const auto& t : texts) EXPECT_EQ(apply_link(t.rendered, "https://x.org"), t.out) << t.rendered;
}

// Neighbours with equal style and link share one set of markers, giving "**Net sales**" rather
// than two bold words. Blank items take no part, so they neither split a run nor add a style.
TEST(RenderLineInline, RunsOfStyleAndLink) {
  const std::string url = "https://example.org";
  const struct {
    const char* name;
    std::vector<TextItem> items;
    bool rtl;
    std::string out;
  } cases[] = {
      {"all bold", {styled("Net", 0, kBold), styled("sales", 30, kBold)}, false, "**Net sales**"},
      {"bold next to plain", {styled("Total:", 0, kBold), styled("42", 30, kPlain), styled("units", 60, kPlain)},
       false, "**Total:** 42 units"},
      {"plain around bold", {styled("a", 0, kPlain), styled("b", 30, kBold), styled("c", 60, kPlain)}, false,
       "a **b** c"},
      {"one link over all", {styled("click", 0, kPlain, url), styled("here", 30, kPlain, url)}, false,
       "[click here](https://example.org)"},
      {"link and plain", {styled("see", 0, kPlain), styled("docs", 30, kItalic, url)}, false,
       "see [*docs*](https://example.org)"},
      {"refused link", {styled("click", 0, kPlain, "javascript:alert(1)")}, false, "click"},
      {"right to left", {styled("left", 0, kBold), styled("mid", 30, kPlain), styled("right", 60, kPlain)}, true,
       "right mid **left**"},
      {"left to right ordered by x", {styled("second", 50, kPlain), styled("first", 0, kBold)}, false,
       "**first** second"},
      {"code run", {styled("call", 0, kPlain), styled("f(a``b)", 30, kCode)}, false, "call ``` f(a``b) ```"},
      {"escaped plain run", {styled("_x", 0, kPlain), styled("y*", 30, kBold)}, false, "\\_x **y\\***"},
      {"blank items ignored", {styled("a", 0, kBold), styled("  ", 10, kPlain), styled("b", 30, kPlain)}, false,
       "**a** b"},
  };
  for (const auto& c : cases) {
    types::ProjectedLine l = line(c.items);
    // Direction changes the order of the items, from the largest x to the smallest, and leaves the
    // characters inside each item alone.
    l.rtl = c.rtl;
    EXPECT_EQ(render_line_inline(l), c.out) << c.name;
  }
}

TEST(RenderLineInline, UniformLineUsesTheLineText) {
  types::ProjectedLine l = line({styled("a", 0, kItalic), styled("b", 30, kItalic)});
  // Neither item contains "b_", so the expected output can come only from the line's text, with
  // its white space collapsed, its ends trimmed and the underscore escaped.
  l.text = "  a   b_ ";
  EXPECT_EQ(render_line_inline(l), "*a b\\_*");
  types::ProjectedLine empty;
  EXPECT_EQ(render_line_inline(empty), "");
  // The one item is blank, so its bold does not count, but the line's own text is still written,
  // unstyled.
  types::ProjectedLine blank = line({styled(" ", 0, kBold)});
  blank.text = " x\t y ";
  EXPECT_EQ(render_line_inline(blank), "x y");
}

TEST(RenderLineInline, EqualXKeepsLineOrderInBothDirections) {
  for (const bool rtl : {false, true}) {
    // NaN compares false with every number under "<", which would break the ordering a sort relies
    // on, so it needs a defined place. Right to left is also not the left-to-right result
    // reversed: "one" and "two" share x = 5 and keep their order.
    types::ProjectedLine l = line({styled("one", 5, kBold), styled("two", 5, kPlain), styled("nan", NAN, kItalic)});
    l.rtl = rtl;
    // A positive NaN sorts after every number, so it comes last left to right and first right to left.
    EXPECT_EQ(render_line_inline(l), rtl ? "*nan* **one** two" : "**one** two *nan*") << rtl;
  }
}

// The first letter has to be read from the plain text, since the rendered form may start with "*".
// A lower-case start drops the hyphen, a capital keeps it and still adds no space, and a blank
// plain text appends nothing, whatever the rendered argument holds.
TEST(AppendInlineContinuation, PlainTextDecidesTheJoin) {
  std::string acc = "the co-";
  append_inline_continuation(acc, "  operate  now", "*operate* now");
  EXPECT_EQ(acc, "the co*operate* now");
  acc = "re-";
  append_inline_continuation(acc, "Enter", "**Enter**");
  EXPECT_EQ(acc, "re-**Enter**");
  acc = "word";
  append_inline_continuation(acc, " \t ", "x");
  EXPECT_EQ(acc, "word");
}

}  // namespace
}  // namespace quorrel::markdown_layout::inline_md
