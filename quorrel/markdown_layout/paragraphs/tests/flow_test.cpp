/*
 * Pins down when a line of text carries on the one above it. Each case describes two lines by what
 * differs from a plain default; make turns both into projected lines, and paragraph_flow or
 * continues_heading judges the pair. The first test is a table, mostly of pairs just inside or
 * outside a limit; the second shows where headings follow other rules than paragraphs.
 */
#include "quorrel/markdown_layout/paragraphs/flow.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::paragraphs {
namespace {

using types::Anchor;
using types::ProjectedLine;

// The defaults describe a plain left-anchored line from 0 to 10, so {.y = 12} alone is a close
// second line with a gap of 2. Designated initialisers must follow the order of these members, so
// reordering them breaks the cases.
struct LineSpec {
  std::string text = "some words";
  float y = 0;
  float height = 10;
  float indent = 0;
  float size = 10;
  bool estimated = false;
  Anchor anchor = Anchor::Left;
  std::vector<std::uint16_t> region{0};
  std::string font = "Helvetica";
};

ProjectedLine make(const LineSpec& s) {
  auto it = tables::testing::item(s.text, 0, 100, {}, s.y, s.height);
  it.fontName = s.font;
  ProjectedLine l = tables::testing::line({it});
  // Set after the fixture has built the line, so that the values of the case win over any it
  // worked out from the item.
  l.height = s.height;
  l.indent = s.indent;
  l.font_size = s.size;
  l.size_estimated = s.estimated;
  l.anchor = s.anchor;
  l.region_path = s.region;
  return l;
}

// The gap runs from the bottom of the upper line to the top of the lower: 30 - 10 = 20 breaks at
// height 10, while 34 - 14 = 20 passes at height 14. At height 0.2 a gap of 1.4 still passes under
// the floor of 1.5. Pairs in two regions may flow even at y 500, where the wording decides.
TEST(ParagraphFlow, Cases) {
  const struct {
    const char* name;
    LineSpec upper;
    LineSpec lower;
    bool in_list;
    bool flows;
  } cases[] = {
      {"close lines", {}, {.y = 12}, false, true},
      {"indent of 6.5 starts a paragraph", {}, {.y = 12, .indent = 6.5f}, false, false},
      {"indent of exactly 6 passes", {}, {.y = 12, .indent = 6}, false, true},
      {"no indent test in a list", {}, {.y = 12, .indent = 6.5f}, true, true},
      {"indented but right-anchored", {}, {.y = 12, .indent = 20, .anchor = Anchor::Right}, false, true},
      {"gap 20 at height 10", {}, {.y = 30}, false, false},
      {"gap 20 at height 14", {.height = 14}, {.y = 34, .height = 14}, false, true},
      {"gap limit at least 1.5", {.height = 0.2f}, {.y = 1.6f, .height = 0.2f}, false, true},
      {"NaN upper height: gap NaN", {.height = NAN}, {.y = 12}, false, false},
      {"centred under left", {}, {.y = 12, .anchor = Anchor::Center}, false, false},
      {"two centred", {.anchor = Anchor::Center}, {.y = 12, .anchor = Anchor::Center}, false, true},
      {"size differs by 0.6", {}, {.y = 12, .size = 10.6f}, false, false},
      {"size estimated differs by 1.4", {.estimated = true}, {.y = 12, .size = 11.4f}, false, true},
      {"bold over plain", {.font = "Helvetica-Bold"}, {.y = 12}, false, false},
      {"italic over plain", {.font = "Helvetica-Oblique"}, {.y = 12}, false, false},
      {"blank line counts as not bold", {.text = " "}, {.y = 12}, false, true},
      {"regions: open sentence, lower-case start", {.text = "the end of a"}, {.text = "sentence", .y = 500, .region = {1}},
       false, true},
      {"regions: sentence ended", {.text = "... end."}, {.text = "next", .y = 500, .region = {1}}, false, false},
      {"regions: capital start", {.text = "Title"}, {.text = "Next", .y = 500, .region = {1}}, false, false},
      {"regions: closing quote mark", {.text = "he said \u201Cno\u201D"}, {.text = "and", .region = {1}}, false, false},
      {"regions: lower-case beyond ASCII", {.text = "a"}, {.text = "\u00E9t\u00E9", .region = {1}}, false, true},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
  // which one failed.
  for (const auto& c : cases) EXPECT_EQ(paragraph_flow(make(c.upper), make(c.lower), c.in_list), c.flows) << c.name;
}

TEST(ContinuesHeading, NoIndentOrSentenceTestButOneRegion) {
  EXPECT_TRUE(continues_heading(make({}), make({.y = 12, .indent = 30})));
  EXPECT_TRUE(continues_heading(make({.text = "Results."}), make({.text = "Next", .y = 12})));
  // An open text followed by a lower-case start lets a paragraph run on into another region, but
  // not a heading.
  EXPECT_FALSE(continues_heading(make({}), make({.text = "next", .y = 12, .region = {1}})));
  EXPECT_FALSE(continues_heading(make({}), make({.y = 30})));
  EXPECT_FALSE(continues_heading(make({.font = "Helvetica-Bold"}), make({.y = 12})));
}

}  // namespace
}  // namespace quorrel::markdown_layout::paragraphs
