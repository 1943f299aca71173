/*
 * Checks the heading level found for one projected line, by the structure node that holds its
 * marked-content id and by the bookmark whose title matches its text. The line gives the id and
 * the position, while the outline lookup takes the text and the page height as separate arguments.
 * Roles and bookmarks are run from tables of cases, and a failure prints the role or the case
 * name. The normalizing test fixes how titles and lines are brought to a common form.
 */
#include "quorrel/markdown_layout/headings/levels.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::headings {
namespace {

// Leaving mcid out gives a line without a marked-content id, which no structure node can claim.
// The x of 72 and the width of 200 are the same for each line, so cases differ by y, height and id
// alone.
types::ProjectedLine line_at(std::string text, float y, float height = 12, std::optional<std::int32_t> mcid = {}) {
  types::ProjectedLine l = tables::testing::line({tables::testing::item(text, 72, 200, {}, y, height)});
  l.mcid = mcid;
  return l;
}

TEST(StructHeadingLevel, RoleOfTheFirstHeadingNodeHoldingTheLine) {
  const auto line = line_at("Results", 100, 12, 7);
  // The P node holds id 7 first but is no heading role, so it is passed over. H2 and H1 both hold
  // 7, and the earlier one gives the level 2.
  const std::vector<types::StructNode> nodes{{"P", {7}, {}, {}}, {"H2", {3, 7}, {}, {}}, {"H1", {7}, {}, {}}};
  EXPECT_EQ(struct_heading_level(line, nodes), 2);
  EXPECT_EQ(struct_heading_level(line_at("x", 0, 12, 8), nodes), std::nullopt);
  EXPECT_EQ(struct_heading_level(line_at("x", 0), nodes), std::nullopt);

  // Case and outer white space do not matter, and one plus sign or a leading zero is accepted, as
  // in "H+5" and "H06". A number outside 1 to 6 gives no level, and neither does a space inside
  // the role.
  const struct {
    std::string role;
    std::optional<std::uint8_t> level;
  } roles[] = {{"h3", 3},           {" H4 ", 4},          {"H+5", 5},           {"H06", 6},
               {"H", std::nullopt}, {"H0", std::nullopt}, {"H7", std::nullopt}, {"H256", std::nullopt},
               {"Hx", std::nullopt}, {"H-1", std::nullopt}, {"H+", std::nullopt}, {"H 5", std::nullopt},
               {"Heading", std::nullopt}, {"H++5", std::nullopt}};
  for (const auto& r : roles) {
    const std::vector<types::StructNode> one{{r.role, {7}, {}, {}}};
    EXPECT_EQ(struct_heading_level(line, one), r.level) << r.role;
  }
}

TEST(NormalizeOutlineText, LowersEachCharacterAloneAndCollapsesSpace) {
  EXPECT_EQ(normalize_outline_text("  INTRODUCTION \t To\u3000X "), "introduction to x");
  // Each character alone: a capital sigma at a word end stays the ordinary small sigma.
  EXPECT_EQ(normalize_outline_text("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C3");
  // One capital letter becomes two code points here, a small i and a combining dot, so the result
  // can be longer than the input.
  EXPECT_EQ(normalize_outline_text("\u0130x"), "i\u0307x");
  // A byte that is not valid UTF-8 is kept as it is, and the text around it is still trimmed and
  // lowered.
  EXPECT_EQ(normalize_outline_text(" \xFF A"), "\xFF a");
}

TEST(OutlineHeadingLevel, Cases) {
  // The opening words take 25 characters, so with 175 more the paragraph is exactly 200 long and
  // still starts with the bookmark's title.
  const std::string paragraph = "Results of the study and " + std::string(175, 'x');
  const struct {
    const char* name;
    types::OutlineTarget target;
    std::string text;
    float y;
    std::optional<std::uint8_t> level;
  } cases[] = {
      {"destination next to the line", {"Introduction", 0, 700.0f, 1}, "INTRODUCTION", 95, 1},
      {"destination far from the line", {"Introduction", 0, 700.0f, 1}, "INTRODUCTION", 300, std::nullopt},
      {"destination off the page", {"Introduction", 0, 900.0f, 1}, "INTRODUCTION", 300, 1},
      {"NaN destination", {"Introduction", 0, NAN, 1}, "INTRODUCTION", 300, 1},
      {"no destination", {"Introduction", 0, std::nullopt, 2}, "Introduction", 500, 2},
      {"title a prefix of the line", {"2 Related Work", 0, {}, 2}, "2 Related work and open problems", 0, 2},
      {"line a prefix of the title", {"2 Related Work", 0, {}, 2}, "2 Related", 0, 2},
      {"neither a prefix", {"2 Related Work", 0, {}, 2}, "3 Related Work", 0, std::nullopt},
      {"200-character paragraph", {"Results of the study", 0, {}, 1}, paragraph, 0, std::nullopt},
      {"two sentence breaks", {"Methods", 0, {}, 1}, "Methods. We used. Two passes", 0, std::nullopt},
      {"one sentence break, short", {"Methods", 0, {}, 1}, "Methods. We used", 0, 1},
      {"one sentence break, long", {"Methods", 0, {}, 1}, "Methods. We used two passes", 0, std::nullopt},
      {"level 9", {"Appendix", 0, {}, 9}, "Appendix", 0, 6},
      {"level 0", {"Appendix", 0, {}, 0}, "Appendix", 0, 0},
      {"empty title", {"  ", 0, {}, 1}, "Appendix", 0, std::nullopt},
      {"empty text", {"Appendix", 0, {}, 1}, " ", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::vector<types::OutlineTarget> targets{c.target};
    // The page is 800 high and a destination is measured from its bottom, so 700 lies 100 below
    // the top: a line at 95 is near it, a line at 300 is not. A destination of 900 or NaN gives no
    // usable place, and the text alone decides.
    EXPECT_EQ(outline_heading_level(line_at(c.text, c.y), targets, c.text, 800), c.level) << c.name;
  }
  EXPECT_EQ(outline_heading_level(line_at("x", 0), {}, "x", 800), std::nullopt);
  // The first matching bookmark in outline order decides.
  const std::vector<types::OutlineTarget> two{{"Intro", 0, {}, 3}, {"Introduction", 0, {}, 1}};
  // Both titles match, "Intro" as a prefix and "Introduction" in full. The closer match does not
  // win, so the level is 3 and not 1.
  EXPECT_EQ(outline_heading_level(line_at("Introduction", 0), two, "Introduction", 800), 3);
}

}  // namespace
}  // namespace quorrel::markdown_layout::headings
