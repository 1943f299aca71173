#include "quorrel/markdown_layout/inline/escape.h"

#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::inline_md {
namespace {

TEST(EscapeInline, EscapesLiveCharactersOutsideFormulas) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"snake_case_name", "snake_case_name"},
      {"_start and end_", "\\_start and end\\_"},
      {"x__y", "x\\_\\_y"},
      {"caf\u00E9_\u00FC x_\u00B2", "caf\u00E9_\u00FC x_\u00B2"},
      {"a_\xFF", "a\\_\xFF"},
      {"2*3", "2\\*3"},
      {"a\\b", "a\\\\b"},
      // Links, images, code spans, entities and strikethrough; "]", "!" and "#" inside a line are
      // inert once "[" is escaped.
      {"# [x](y) ![i](z) `z` &amp; ~~s~~", "# \\[x](y) !\\[i](z) \\`z\\` \\&amp; \\~\\~s\\~\\~"},
      {"a < b <3 > c", "a < b <3 > c"},
      {"$a_b*c\\d$ and x_", "$a_b*c\\d$ and x\\_"},
      {"$5,$6*", "$5,$6\\*"},
      // A formula that spells a link is page text, not TeX.
      {"$[c](javascript:x)$", "$\\[c](javascript:x)$"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_inline(c.in), c.out) << c.in;
}

// A "<" that would open a tag, comment or processing instruction is escaped outside formulas and
// followed by a space inside them.
TEST(EscapeInline, NoTagCanOpen) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"<img src=x>", "\\<img src=x>"},
      {"</p> <!-- c --> <?php", "\\</p> \\<!-- c --> \\<?php"},
      {"a<b_c", "a\\<b_c"},
      {"1 < 2 <3 <", "1 < 2 <3 <"},
      {"$a<b$ <i>", "$a< b$ \\<i>"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_inline(c.in), c.out) << c.in;
}

// Bullets some fonts encode as controls read as "-"; other controls go, white-space ones as a space.
TEST(EscapeInline, ControlCharactersNeverReachTheMarkdown) {
  const struct {
    std::string in;
    std::string inline_out;
    std::string preformatted_out;
  } cases[] = {
      {"\xC2\x88 item", "- item", "- item"},
      {"\xC2\x95 item", "- item", "- item"},
      {"(\x12x\x13)", "(x)", "(x)"},
      {"a\tb\nc\rd\x7F\xC2\x9F", "a b c d", "a\tb\nc d"},
      {"$\x12x^{2}\x13$", "$x^{2}$", "$x^{2}$"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_inline(c.in), c.inline_out) << c.in;
    EXPECT_EQ(without_controls(c.in, true), c.preformatted_out) << c.in;
  }
}

TEST(EscapeBlockStart, OnlyMarkersThatWouldStartABlock) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"# h", "\\# h"},         {"> q", "\\> q"},       {"+ i", "\\+ i"},
      {"- i", "\\- i"},         {"---", "\\---"},       {"=====", "\\====="},
      {"|a|b|", "\\|a|b|"},     {"1. x", "1\\. x"},     {"123456789) x", "123456789\\) x"},
      {"2024.", "2024\\."},     {"1.5 m", "1.5 m"},     {"1234567890. x", "1234567890. x"},
      {"a # b", "a # b"},       {"", ""},               {"**# b**", "**# b**"},
      {"    - x", "\\- x"},      {"\t1. x", "1\\. x"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_block_start(c.in), c.out) << c.in;
}

TEST(EscapeHeading, ClosingHashesStayText) {
  EXPECT_EQ(escape_heading("Issue #"), "Issue \\#");
  EXPECT_EQ(escape_heading("C## and *x*"), "C## and \\*x\\*");
  EXPECT_EQ(escape_heading("##"), "#\\#");
}

}  // namespace
}  // namespace quorrel::markdown_layout::inline_md
