// Links on exactly their words: an item cut where its words' targets change, and a link that a
// line break cuts in two joined back into one.
#include "quorrel/markdown_layout/inline/links.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

using Links = std::vector<std::optional<std::string>>;
using types::TextItem;

// An item at x whose words are the text's space-separated words, 10 units apart, with the targets
// given (one per word, or none).
TextItem linked(const std::string& text, float x, Links links = {}) {
  std::vector<types::WordBox> words;
  std::size_t from = 0;
  float at = x;
  while (from < text.size()) {
    // For the last word find gives npos, which the minimum turns into the text's end; from then
    // becomes size + 1 and the loop stops. In "see the" the words run from 0 to 3 and from 4 to 7,
    // and from ends at 8.
    const std::size_t end = std::min(text.find(' ', from), text.size());
    // Two spaces in a row give an empty piece and so no box, though at still moves on; the targets
    // passed in must therefore match the boxes, not the spaces.
    if (end > from) words.push_back({text.substr(from, end - from), at, 20, 8, 10});
    at += 10;
    from = end + 1;
  }
  TextItem it = tables::testing::item(text, x, at - x, std::move(words), 20);
  it.fontName = "Helvetica";
  it.wordLinks = std::move(links);
  return it;
}

const std::string kA = "https://a.example/x_y";
const std::string kB = "mailto:b@example.com";

// Neighbouring words with one target share a single pair of brackets, even when they come from two
// items, while words whose target is refused come out as plain text.
TEST(RenderLineInline, LinksWrapExactlyTheirWords) {
  TextItem bold = linked("Read the guide", 0, {std::nullopt, kA, kA});
  bold.fontName = "Helvetica-Bold";
  TextItem bullet = linked("x An item", 0, {std::nullopt, std::nullopt, kA});
  // The first box now differs from the "x" in the item's text, so matching boxes to text fails for
  // that word; the link must still land on "item" and the output must keep the text's "x".
  bullet.words[0].text = "\u0088";  // a bullet glyph that the line's text shows otherwise
  TextItem glued = linked("see x. org", 0, {std::nullopt, std::nullopt, kA});
  // Three boxes, "see", "x." and "org", now face a text of two space-separated pieces, so counting
  // spaces would misplace the target; the link has to open in the middle of "x.org".
  glued.text = "see x.org";  // two items joined tightly: their words meet without a space
  const struct {
    const char* name;
    std::vector<TextItem> items;
    std::string out;
  } cases[] = {
      {"two words in the middle", {linked("See the site and more", 0, {std::nullopt, kA, kA, std::nullopt, std::nullopt})},
       "See [the site](https://a.example/x_y) and more"},
      {"two targets and a refused one in one item",
       {linked("the site and this link and mail today.", 0,
               {kA, kA, std::nullopt, "javascript:alert(1)", "javascript:alert(1)", std::nullopt, kB, std::nullopt})},
       "[the site](https://a.example/x_y) and this link and [mail](mailto:b@example.com) today."},
      {"a link at the end, in the item's style", {bold}, "**Read** [**the guide**](https://a.example/x_y)"},
      {"the target of the next item continues the run",
       {linked("see the", 0, {std::nullopt, kA}), linked("guide now", 40, {kA, std::nullopt})},
       "see [the guide](https://a.example/x_y) now"},
      {"a word the text no longer shows", {bullet}, "x An [item](https://a.example/x_y)"},
      {"one word glued to the next", {glued}, "see x.[org](https://a.example/x_y)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_line_inline(tables::testing::line(c.items)), c.out) << c.name;
  }
}

// Parentheses go outside only when they enclose the whole text: in "(a) and (b)" the first and
// last belong to different pairs, and in "f(1)" the closing one has its partner inside. A text
// that is nothing but a mark stays as the words, so the link text is not left empty.
TEST(SplitLinkPunctuation, MarksSetAgainstTheWordsStayOutside) {
  const struct {
    const char* text;
    const char* before;
    const char* words;
    const char* after;
  } cases[] = {
      {"beta,", "", "beta", ","},
      {"(see the guide).", "(", "see the guide", ")."},
      {"\u201Cquoted\u201D", "\u201C", "quoted", "\u201D"},
      {"f(1)", "", "f(1)", ""},
      {"(a) and (b)", "", "(a) and (b)", ""},
      {"why?!", "", "why", "?!"},
      {"https://a.example/", "", "https://a.example/", ""},  // spells part of the target
      {".", "", ".", ""},
  };
  for (const auto& c : cases) {
    const LinkText parts = split_link_punctuation(c.text, kA);
    EXPECT_EQ(parts.before, c.before) << c.text;
    EXPECT_EQ(parts.words, c.words) << c.text;
    EXPECT_EQ(parts.after, c.after) << c.text;
  }
  // The same split seen through rendering: the target covers the whole box "beta,", yet the comma
  // is written after the link.
  EXPECT_EQ(render_line_inline(tables::testing::line({linked("and beta, then", 0, {std::nullopt, kB, std::nullopt})})),
            "and [beta](mailto:b@example.com), then");
}

// The join depends on what meets at the break: pieces that spell the target close up without a
// space, a hyphen before a lower-case rest disappears, and separate words get one space. One link
// results only when both sides carry the same allowed target.
TEST(AppendLineContinuation, ALinkBrokenByTheLineStaysOneLink) {
  const struct {
    const char* name;
    TextItem first;
    TextItem second;
    std::string out;
  } cases[] = {
      {"a URL broken without a hyphen", linked("see https://a.example/", 0, {std::nullopt, kA}),
       linked("x_y too.", 0, {kA, std::nullopt}), "see [https://a.example/x_y](https://a.example/x_y) too."},
      {"two words of a link", linked("the installation", 0, {std::nullopt, kA}), linked("guide first", 0, {kA, std::nullopt}),
       "the [installation guide](https://a.example/x_y) first"},
      {"a word of the link broken by a hyphen", linked("the instal-", 0, {std::nullopt, kA}),
       linked("lation guide", 0, {kA, std::nullopt}), "the [installation](https://a.example/x_y) guide"},
      {"other targets stay two links", linked("see mail", 0, {std::nullopt, kB}), linked("guide first", 0, {kA, std::nullopt}),
       "see [mail](mailto:b@example.com) [guide](https://a.example/x_y) first"},
      {"a refused target links nothing", linked("see bad", 0, {std::nullopt, "javascript:x"}),
       linked("code now", 0, {"javascript:x", std::nullopt}), "see bad code now"},
      {"no link: a broken word is joined", linked("an infor-", 0), linked("mation desk", 0), "an information desk"},
  };
  for (const auto& c : cases) {
    const types::ProjectedLine previous = tables::testing::line({c.first});
    const types::ProjectedLine next = tables::testing::line({c.second});
    std::string accumulated = render_line_inline(previous);
    // accumulated must already hold the rendering of previous, because it is extended in place and
    // a link at its end may have to be reopened to take in the first words of next.
    append_line_continuation(accumulated, previous, next, next.text, render_line_inline(next));
    EXPECT_EQ(accumulated, c.out) << c.name;
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::inline_md
