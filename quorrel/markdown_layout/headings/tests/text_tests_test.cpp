/*
 * Fixes the limits of the text and font tests that pick out captions, credits, contents entries,
 * section numbers and bold headings. Most tests run a table of inputs that lie on either side of
 * one rule, so a changed limit shows up as a named case. Lines are built from fixture items whose
 * font name makes them bold or monospaced. Where a neighbouring line matters, the tests set y by
 * hand to place the lines close together or far apart.
 */
#include "quorrel/markdown_layout/headings/text_tests.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/flags/flags.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::headings {
namespace {

using tables::testing::item;
using tables::testing::line;

// A caption needs a known word and then a number. "Fig. iv" fails because Roman numerals must be
// capitals, "Figure (a)" because a bracket must hold a digit, and "Figure. 3" because the full
// stop becomes part of the word and "Figure." is not in the list.
TEST(HeadingTextTests, CaptionsAndAttributions) {
  const struct {
    std::string text;
    bool caption;
  } captions[] = {
      {"Table 3. Results", true}, {"TABLE IV", true},      {"Tab 2", true},          {"Eq (4)", true},
      {"Fig.3", true},            {"Figure 2: Setup", true}, {"  listing 1", true},  {"Figure (a)", false},
      {"Fig. iv", false},         {"Figures show", false},  {"Tables and charts", false},
      {"Figure. 3", false},       {"Figure", false},        {"Tab. (x)", false},     {"", false},
  };
  for (const auto& c : captions) EXPECT_EQ(is_caption_line(c.text), c.caption) << c.text;

  for (const std::string text : {"  Source: World Bank", "reprinted from Nature", "PHOTO CREDIT: x", "Notes:"}) {
    EXPECT_TRUE(is_attribution_line(text)) << text;
  }
  // "Sources" lacks the colon that belongs to the prefix, and in "The source: x" the prefix does
  // not stand at the start.
  for (const std::string text : {"Sources", "The source: x", ""}) EXPECT_FALSE(is_attribution_line(text)) << text;
}

TEST(HeadingTextTests, ContentsTitlesAndEntries) {
  // Colons are removed only from the very end. "Contents :" then keeps a trailing space and equals
  // no title, while ":::" is left empty.
  const struct {
    std::string text;
    bool title;
  } titles[] = {{"Contents:::", true},          {"TABLE OF CONTENTS", true}, {" Index ", true}, {"Contents :", false},
                {"Contents of this book", false}, {":::", false},            {"", false}};
  for (const auto& c : titles) EXPECT_EQ(is_toc_title(c.text), c.title) << c.text;

  // The number may have one to four digits, and white space must part it from a title of at least
  // eight letters. "Intro" has five letters, "Introduction.12" has no space before the number, and
  // "2024" has no title at all. Dots are not required, as the entry ending in 5 shows, and leading
  // zeros fall away, so 0007 reads as 7.
  const struct {
    std::string text;
    std::optional<std::int32_t> number;
  } entries[] = {
      {"Introduction ........ 12", 12},   {"Background of the study 5", 5}, {"Introduction .... 12345", std::nullopt},
      {"Chapter 12 ........ 15", std::nullopt}, {"Intro ........ 3", std::nullopt},
      {"Introduction.12", std::nullopt},  {"2024", std::nullopt},           {"Introduction", std::nullopt},
      {"  Einf\u00FChrung ... 0007 ", 7},
  };
  for (const auto& c : entries) EXPECT_EQ(toc_entry_arabic_number(c.text), c.number) << c.text;
}

// Builds one line for each text, in the given order, which is the order in which the page numbers
// are compared. The rotation is the same for each item, so the whole page is turned alike.
types::ParsedPage page_of(const std::vector<std::string>& texts, float rotation = 0) {
  types::ParsedPage page;
  for (const std::string& t : texts) {
    auto it = item(t, 72, 300);
    it.rotation = rotation;
    page.projected_lines.push_back(line({it}));
  }
  return page;
}

TEST(HeadingTextTests, ContentsPages) {
  const std::vector<std::string> toc{"Preface ..... vii", "Introduction ..... 1", "Background of the study ..... 5",
                                     "Conclusion and outlook ..... 9"};
  // The Roman entry helps to reach the four entries needed, while 1, 5 and 9 are the three numbers
  // needed and rise at both steps.
  EXPECT_TRUE(page_is_toc(page_of(toc)));
  EXPECT_TRUE(page_is_toc(page_of(toc, 180)));
  // Entries set sideways are read on a page that reads sideways (a turned page).
  EXPECT_TRUE(page_is_toc(page_of(toc, 90)));
  // From 3, 7, 5, 9 two of three steps rise, about 0.67, which is just under the 0.7 asked for.
  EXPECT_FALSE(page_is_toc(page_of({"Introduction ..... 3", "Methods of analysis ..... 7", "Results and findings ..... 5",
                                    "Discussion of results ..... 9"})));
  // Three entries are too few, and a Roman numeral of one letter does not count.
  EXPECT_FALSE(page_is_toc(page_of({"Introduction ..... 1", "Background of the study ..... 5",
                                    "Conclusion and outlook ..... 9", "Preface ..... v"})));
}

// A label may stand alone or before a number. "Part III" fails because a component takes one
// capital at most, and "A" because no digit follows. "§ 3" fails because the space after that sign
// is not skipped. "Section 5" loses the label "Sec" and is then refused at the letter t.
TEST(HeadingTextTests, SectionNumbers) {
  const struct {
    std::string text;
    bool section;
  } cases[] = {
      {"3", true},          {"3.", true},         {"3.2.1", true},     {"A.1", true},      {"B2", true},
      {"Sec. 2.1", true},   {"Chapter 4", true},  {"Part 2", true},    {"\u00A73", true},  {"Sec.", true},
      {"Part", true},       {"\u00A7", true},     {"Part III", false}, {"\u00A7 3", false}, {"IV", false},
      {"A", false},         {"3..1", false},      {"3 a", false},      {"Section 5", false}, {"", false},
      {".3", false},        {"AB1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_section_number_prefix(c.text), c.section) << c.text;
}

// White space is left out of the count, so "ab 12" is two letters of four characters. Both
// expected fractions are exact in binary, which lets them be compared for equality.
TEST(HeadingTextTests, AlphaRatio) {
  EXPECT_EQ(alpha_ratio(""), 0.0f);
  EXPECT_EQ(alpha_ratio("  "), 0.0f);
  EXPECT_EQ(alpha_ratio("ab 12"), 0.5f);
  EXPECT_EQ(alpha_ratio("\u00E9t\u00E9!"), 0.75f);
}

// The text is passed apart from the line, so a case can leave the number out of it while the items
// still hold it. A plain "2." does no harm, but a plain word does, and a number alone is not
// enough because some other item must be bold. In "x 1 2 3" one of four visible characters is a
// letter, which is under one half.
TEST(HeadingTextTests, NumberedBoldHeading) {
  auto bold = [](std::string text, float x) {
    auto it = item(std::move(text), x, 40);
    it.fontName = "Helvetica-Bold";
    return it;
  };
  auto plain = [](std::string text, float x) { return item(std::move(text), x, 40); };
  const struct {
    const char* name;
    std::vector<types::TextItem> items;
    std::string text;
    bool heading;
  } cases[] = {
      {"bold with a plain number", {plain("2.", 0), bold("Methods", 20)}, "Methods", true},
      {"one full stop at the end", {bold("2.", 0), bold("Methods.", 20)}, "Methods.", true},
      {"two sentences", {bold("2.", 0), bold("We went. Then came.", 20)}, "We went. Then came.", false},
      {"a plain word", {bold("2.", 0), bold("Methods", 20), plain("used", 70)}, "Methods used", false},
      {"monospaced", {[] { auto it = item("Methods", 20, 40); it.fontName = "Courier-Bold"; return it; }()},
       "Methods", false},
      {"only numbers", {plain("2.", 0)}, "Methods", false},
      {"caption", {bold("Table", 0), bold("2", 40)}, "Table 2", false},
      {"few letters", {bold("2.", 0), bold("x 1 2 3", 20)}, "x 1 2 3", false},
      {"too long", {bold(std::string(81, 'a'), 20)}, std::string(81, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_numbered_bold_heading(line(c.items), c.text, nullptr), c.heading) << c.name;

  // A line that continues the previous one is no heading.
  auto previous = line({bold("Earlier", 0)});
  auto current = line({bold("Methods", 0)});
  // At 12 points below, the line reads on from the previous one. At 60 the gap ends the paragraph,
  // and the same line becomes a heading.
  current.y = previous.y + 12;
  EXPECT_FALSE(looks_like_numbered_bold_heading(current, "Methods", &previous));
  current.y = previous.y + 60;
  EXPECT_TRUE(looks_like_numbered_bold_heading(current, "Methods", &previous));
}

// The font name is the one thing that makes the item bold here, so a case can turn it monospaced
// by replacing that name.
types::TextItem bold_item(std::string text, float x, float width = 40) {
  auto it = item(std::move(text), x, width);
  it.fontName = "Helvetica-Bold";
  return it;
}

// A bold line of one item.
types::ProjectedLine bold_line(std::string text) { return line({bold_item(text, 72, 300)}); }

// The run-in cases sit around two limits. "Methods. We sampled three sites" is 31 characters long
// and passes, while the longer sentence has 58 and fails. The text after "1.2" makes 51
// characters, over the limit of 50, and is still kept because a section number stands before the
// colon. "Scope: Data Sour-" is short, but two words and a closing hyphen are enough to refuse it.
TEST(HeadingTextTests, BoldHeading) {
  const struct {
    const char* name;
    std::vector<types::TextItem> items;
    bool heading;
  } cases[] = {
      {"section number before the full stop", {bold_item("3. Results", 72, 300)}, true},
      {"short run-in", {bold_item("Methods. We sampled three sites", 72, 300)}, true},
      {"long run-in", {bold_item("Methods. We sampled three sites across two seasons in 2020", 72, 300)}, false},
      {"run-in broken by a hyphen", {bold_item("Scope: Data Sour-", 72, 300)}, false},
      {"section number before a colon", {bold_item("1.2: Data and the methods of the study in full here", 72, 300)},
       true},
      {"ends with a full stop", {bold_item("Results.", 72, 300)}, false},
      {"two cells", {bold_item("Results", 0), bold_item("Summary", 100)}, true},
      {"three cells", {bold_item("Name", 0), bold_item("Value", 100), bold_item("Unit", 200)}, false},
      {"lower-case start", {bold_item("results", 72, 300)}, false},
      {"a plain item", {bold_item("Results", 0), item("and more", 42, 40)}, false},
      {"monospaced", {[] { auto it = bold_item("Results", 0); it.fontName = "Courier-Bold"; return it; }()}, false},
      {"caption", {bold_item("Table 2", 72, 300)}, false},
      {"credit line", {bold_item("Source: World Bank", 72, 300)}, false},
      {"few letters", {bold_item("2020 - 2021 A", 72, 300)}, false},
      {"81 characters", {bold_item(std::string(81, 'A'), 72, 300)}, false},
      {"blank", {bold_item("   ", 72, 300)}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_bold_heading(line(c.items), nullptr, nullptr), c.heading) << c.name;

  // Runs of 2 to 5 spaces cut the text alike; a run of four leaves an empty piece, which does not count.
  for (std::size_t n = 2; n <= 5; ++n) {
    const std::string gap(n, ' ');
    EXPECT_TRUE(looks_like_bold_heading(bold_line("Alpha" + gap + "Beta"), nullptr, nullptr)) << n;
    // Two gaps make three pieces that are not blank, one more than a heading may have.
    EXPECT_FALSE(looks_like_bold_heading(bold_line("Alpha" + gap + "Beta" + gap + "Gamma"), nullptr, nullptr)) << n;
  }
}

// All lines share the same x, width and height, so the distance in y and the boldness are what the
// cases vary.
TEST(HeadingTextTests, BoldHeadingBetweenLines) {
  const auto at = [](std::string text, float y, bool bold) {
    auto l = line({bold ? bold_item(std::move(text), 72, 300) : item(std::move(text), 72, 300)});
    l.y = y;
    return l;
  };
  const auto heading = at("Results", 100, true);
  // A line that continues the bold line above it heads nothing.
  const auto bold_above = at("Earlier work on", 88, true);
  EXPECT_FALSE(looks_like_bold_heading(heading, &bold_above, nullptr));
  // The line above is now 60 points away instead of 12, so the heading no longer counts as its
  // continuation.
  const auto far_above = at("Earlier work on", 40, true);
  EXPECT_TRUE(looks_like_bold_heading(heading, &far_above, nullptr));
  // Plain text below does not continue it; bold text below does, and stays a heading with it.
  const auto plain_below = at("We sampled", 112, false);
  const auto bold_below = at("and their sites", 112, true);
  EXPECT_TRUE(looks_like_bold_heading(heading, nullptr, &plain_below));
  EXPECT_TRUE(looks_like_bold_heading(heading, nullptr, &bold_below));
}

// The position 7 is where the full stop stands after "Methods". The nine words are those after the
// break, while the length of 58 is that of the whole line.
TEST(HeadingTextTests, BoldHeadingRunInTrace) {
  tables::testing::expect_trace(
      flags::DEBUG_MD,
      [] {
        (void)looks_like_bold_heading(bold_line("Methods. We sampled three sites across two seasons in 2020"), nullptr,
                                      nullptr);
      },
      {"[MD bold-heading REJECT run-in] 'Methods. We sampled three sites across two seasons in 2020' (pos=7 "
       "word_count=9 ends_hyphen=false len=58)"});
}

// Whole turns and the sign are dropped first: 724 leaves 4 and is upright, 725 leaves 5 and is
// not, and -180 counts as 180. The limit at 5 is exclusive while the one at 185 is inclusive. NaN
// fails each comparison and so is not upright.
TEST(HeadingTextTests, UprightItems) {
  const struct {
    float rotation;
    bool upright;
  } cases[] = {{0, true}, {4.9f, true}, {5, false}, {90, false}, {175, true}, {185, true}, {185.5f, false},
               {355, true}, {360, true}, {-180, true}, {724, true}, {725, false}, {NAN, false}};
  for (const auto& c : cases) {
    auto it = item("x", 0, 10);
    it.rotation = c.rotation;
    EXPECT_EQ(is_upright_item(it), c.upright) << c.rotation;
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::headings
