/*
 * Tests the joining of lines at a hyphen, the two hyphen tests behind it and the sentence test,
 * each from a table of texts. The join rows give the plain text and the piece separately, because
 * the first decides the join and the second is what gets appended.
 */
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"

#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::paragraphs {
namespace {

// In "x -" a space stands before the hyphen, so it is treated as a dash and the join adds a space.
// An empty target takes the piece unchanged, leading space included.
TEST(DehyphenateJoin, Cases) {
  const struct {
    std::string target;
    std::string plain;
    std::string piece;
    std::string out;
  } cases[] = {
      {"re-", "Enter", "Enter", "re-Enter"},
      {"co-", "operate", "operate", "cooperate"},
      {"infor-  ", "mation", " mation", "information"},
      {"na\u00EFve-", "ly", "ly", "na\u00EFvely"},
      {"pages 10-", "12", "12", "pages 10-12"},
      {"well-", "Known", "  Known", "well-Known"},
      {"3-", "a", "a", "3-a"},
      {"x -", "y", "y", "x - y"},
      {"word", "next", "next", "word next"},
      {"word", "", "ignored", "word"},
      {"", "a", " *a*", " *a*"},
      // Markdown pieces: the plain text decides.
      {"the co-", "operate", "**operate**", "the co**operate**"},
  };
  for (const auto& c : cases) {
    // The join edits its target in place and the rows are const, so each one works on a copy.
    std::string target = c.target;
    dehyphenate_join(target, c.plain, c.piece);
    EXPECT_EQ(target, c.out) << c.target << " + " << c.plain;
  }
}

// U+00B2 counts as a number and so opens a hyphen, while U+2010 is not the ASCII "-" and does not.
TEST(HyphenTests, OpenHyphenAndSoftBreak) {
  const struct {
    std::string text;
    bool open;
  } open_cases[] = {{"a-", true}, {"a- \t", true}, {"1-", true}, {"\u00E9-", true}, {"\u00B2-", true},
                    {"-", false}, {" -", false}, {"a", false}, {"a\u2010", false}, {"", false}};
  for (const auto& c : open_cases) EXPECT_EQ(ends_open_hyphen(c.text), c.open) << c.text;

  // U+00AA has the Lowercase property, so it continues a broken word just as a to z do.
  const struct {
    std::string before;
    std::string after;
    bool soft;
  } soft_cases[] = {{"co-", "operate", true},  {"co- ", "  operate", true}, {"co-", "Operate", false},
                    {"1-", "a", false},        {"co-", "", false},          {"co-", "\u00AAb", true},
                    {"\u00E9-", "\u00E9", true}, {"co-", "1", false}};
  for (const auto& c : soft_cases) EXPECT_EQ(is_soft_hyphen_break(c.before, c.after), c.soft) << c.before << c.after;
}

// In "it's 'x.'\"]" the bracket and both quotes are passed over before the full stop is found. A
// closing quote alone leaves nothing to test and is not final.
TEST(EndsSentenceFinal, Cases) {
  const struct {
    std::string text;
    bool final;
  } cases[] = {{"Done.)", true},          {"He said \u201Cstop!\u201D", true}, {"Why?\u00BB ", true},
               {"it's 'x.'\"]", true},     {"etc", false},                      {"", false},
               {"  ", false},             {"\u201D", false},                   {"Done. )", false}};
  for (const auto& c : cases) EXPECT_EQ(ends_sentence_final(c.text), c.final) << c.text;
}

}  // namespace
}  // namespace quorrel::markdown_layout::paragraphs
