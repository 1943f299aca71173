/*
 * Checks how a paragraph cut in two becomes one again, either at a hyphen within one list of
 * blocks or at a page break between two lists, and how a paragraph accumulator becomes a block
 * with the right text and emphasis. The table-driven tests run their rows through one call and
 * print the row's name on failure. Rows that must not join stand beside those that must, so
 * loosening a condition shows up as clearly as breaking one.
 */
#include "quorrel/markdown_layout/blocks/splice.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/blocks/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::blocks {
namespace {

// Emphasis can be given only after a box argument, so the bold and italic rows pass an explicit
// nullopt for it.
PositionedBlock para(std::string text, std::optional<types::Rect> box = std::nullopt, bool bold = false,
                     bool italic = false) {
  return {testing::paragraph(std::move(text), bold, italic), box};
}

TEST(SpliceSoftHyphens, RejoinsWordsBrokenAcrossParagraphs) {
  // Joining chains: the space after "co-" does not hide the hyphen, and "We cooper-" still ends in
  // one, so it takes "ation works" too. The heading ends the chain and "tail" stays separate,
  // which turns five blocks into three.
  const std::vector<PositionedBlock> chain = splice_soft_hyphens(
      {para("We co- "), para("oper-", types::Rect{0, 20, 50, 10}), para("ation works"), {Heading{"Next", 1}, std::nullopt},
       para("tail")});
  // Fatal, because the indexing below would read past the end of a shorter result.
  ASSERT_EQ(chain.size(), 3u);
  // Only the middle piece had a box, so the union of the three is that box unchanged.
  EXPECT_EQ(chain[0], para("We cooperation works", types::Rect{0, 20, 50, 10}));
  EXPECT_EQ(chain[1].block, Block(Heading{"Next", 1}));

  // In these rows the size out equals the size in, although a hyphen ends the first paragraph. A
  // bold or italic half beside a plain one, a capital start, a digit before the hyphen or a block
  // in between is each enough to prevent the join.
  const struct {
    const char* name;
    std::vector<PositionedBlock> in;
    std::size_t out_size;
  } kept_apart[] = {
      {"bold earlier", {para("co-", std::nullopt, true), para("operate")}, 2},
      {"italic later", {para("co-"), para("operate", std::nullopt, false, true)}, 2},
      {"capital start", {para("re-"), para("Enter")}, 2},
      {"digit before the hyphen", {para("10-"), para("twelve")}, 2},
      {"list item between", {para("co-"), {testing::list_item("x"), std::nullopt}, para("operate")}, 3},
  };
  for (const auto& c : kept_apart) EXPECT_EQ(splice_soft_hyphens(c.in).size(), c.out_size) << c.name;
}

// In the "both" row x runs from 0 to max(10 + 200, 0 + 150) = 210 and y from 100 to max(112, 126)
// = 126, hence the height of 26. With a NaN x only the horizontal extent falls back to the other
// box, 0 to 150; the vertical union is still 100 to 126.
TEST(SpliceSoftHyphens, MergedBoxIsTheUnionIgnoringNaN) {
  const types::Rect a{10, 100, 200, 12};
  const types::Rect b{0, 114, 150, 12};
  const struct {
    const char* name;
    std::optional<types::Rect> earlier;
    std::optional<types::Rect> later;
    std::optional<types::Rect> merged;
  } cases[] = {
      {"both", a, b, types::Rect{0, 100, 210, 26}},
      {"only the later", std::nullopt, b, b},
      {"only the earlier", a, std::nullopt, a},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"NaN x on one side", types::Rect{NAN, 100, 200, 12}, b, types::Rect{0, 100, 150, 26}},
  };
  for (const auto& c : cases) {
    const auto out = splice_soft_hyphens({para("co-", c.earlier), para("operate", c.later)});
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].bbox, c.merged) << c.name;
  }
}

TEST(ParagraphFromAccum, RenderedTextOrEscapedPlainTextWithEmphasis) {
  paragraphs::ParaAccum mixed;
  mixed.text = "a_ b";
  mixed.rendered = "**a\\_** b";
  EXPECT_EQ(paragraph_from_accum(mixed), testing::paragraph("**a\\_** b"));

  paragraphs::ParaAccum italic = mixed;
  // The two flags are bold, then italic. Once an emphasis is set, the block's text comes from
  // `text`, escaped, and the inline markup in `rendered` is not used.
  italic.emphasis = paragraphs::Emphasis{false, true};
  EXPECT_EQ(paragraph_from_accum(italic), testing::paragraph("a\\_ b", false, true));
}

TEST(ParaAccum, LineEmphasisAndItsMerge) {
  using paragraphs::Emphasis;
  auto bold_item = tables::testing::item("a", 0, 10);
  bold_item.fontName = "Helvetica-Bold";
  auto struck = bold_item;
  struck.strikethrough = true;
  // A monospaced bold font counts as bold and nothing more, since Emphasis has no flag for code.
  auto mono = bold_item;
  mono.fontName = "Courier-Bold";
  EXPECT_EQ(paragraphs::line_emphasis(tables::testing::line({bold_item})), (Emphasis{true, false}));
  EXPECT_EQ(paragraphs::line_emphasis(tables::testing::line({mono})), (Emphasis{true, false}));
  // Strikethrough cannot be expressed by the two flags, so the line reports no uniform emphasis
  // rather than plain bold.
  EXPECT_EQ(paragraphs::line_emphasis(tables::testing::line({struck})), std::nullopt);
  EXPECT_EQ(paragraphs::line_emphasis(tables::testing::line({bold_item, tables::testing::item("b", 20, 10)})),
            std::nullopt);
  EXPECT_EQ(paragraphs::merge_emphasis(Emphasis{true, false}, Emphasis{true, false}), (Emphasis{true, false}));
  EXPECT_EQ(paragraphs::merge_emphasis(Emphasis{true, false}, Emphasis{false, false}), std::nullopt);
  // Having no common emphasis is final: a later plain line does not bring one back.
  EXPECT_EQ(paragraphs::merge_emphasis(std::nullopt, Emphasis{false, false}), std::nullopt);
}

}  // namespace
}  // namespace quorrel::markdown_layout::blocks

namespace quorrel::markdown_layout::blocks {
namespace {

// The paragraphs that meet at a page break: the later page's first joins the earlier page's last
// only when the sentence plainly goes on.
TEST(JoinAcrossPageBreak, JoinsOnlyASentenceThatGoesOn) {
  const types::Rect top{0, 10, 50, 10};
  const struct {
    const char* name;
    std::vector<PositionedBlock> earlier;
    std::vector<PositionedBlock> later;
    std::optional<std::string> joined;  // the earlier page's last paragraph, when joined
  } cases[] = {
      {"sentence goes on", {para("whenever automated", top)}, {para("procedures flagged."), para("Next")},
       "whenever automated procedures flagged."},
      {"word broken by a hyphen", {para("infor-")}, {para("mation follows")}, "information follows"},
      {"sentence ended", {para("It ended.")}, {para("lower case")}, std::nullopt},
      {"quoted sentence ended", {para("He said \"stop!\"")}, {para("and left")}, std::nullopt},
      {"capital start", {para("a title")}, {para("Next thing")}, std::nullopt},
      {"bold earlier", {para("bold run", std::nullopt, true)}, {para("goes on")}, std::nullopt},
      {"heading after the break", {para("goes")}, {{Heading{"on", 1}, std::nullopt}}, std::nullopt},
      {"list item before the break", {{testing::list_item("item"), std::nullopt}}, {para("goes on")}, std::nullopt},
      {"empty later page", {para("goes")}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Copies, because the call edits both lists in place while the row's originals are needed for
    // the comparisons below.
    auto earlier = c.earlier;
    auto later = c.later;
    EXPECT_EQ(join_across_page_break(earlier, later), c.joined.has_value()) << c.name;
    if (c.joined) {
      EXPECT_EQ(earlier.back(), para(*c.joined, c.earlier.back().bbox)) << c.name << ": the box stays on its page";
      // A join takes the later page's first paragraph out of its list, so its text does not appear
      // twice.
      EXPECT_EQ(later.size(), c.later.size() - 1) << c.name;
    } else {
      // A refused join must leave both pages exactly as they were, including when the later one is
      // empty.
      EXPECT_EQ(earlier, c.earlier) << c.name;
      EXPECT_EQ(later, c.later) << c.name;
    }
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::blocks
