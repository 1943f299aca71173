#include "quorrel/markdown_layout/inline/escape.h"

#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::inline_md {
namespace {

TEST(EscapeInline, EscapesEmphasisOutsideFormulas) {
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
      {"# [x](y) `z` a < b <3", "# [x](y) `z` a < b <3"},
      {"$a_b*c\\d$ and x_", "$a_b*c\\d$ and x\\_"},
      {"$5,$6*", "$5,$6\\*"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_inline(c.in), c.out) << c.in;
}

// A "<" that would open a tag, comment or processing instruction is escaped outside formulas and
// followed by a space inside them; headings get only that.
TEST(EscapeInline, NoTagCanOpen) {
  const struct {
    std::string in;
    std::string inline_out;
    std::string heading_out;
  } cases[] = {
      {"<img src=x>", "\\<img src=x>", "\\<img src=x>"},
      {"</p> <!-- c --> <?php", "\\</p> \\<!-- c --> \\<?php", "\\</p> \\<!-- c --> \\<?php"},
      {"a<b_c", "a\\<b_c", "a\\<b_c"},
      {"1 < 2 <3 <", "1 < 2 <3 <", "1 < 2 <3 <"},
      {"$a<b$ <i>", "$a< b$ \\<i>", "$a< b$ \\<i>"},
      {"*<x>*", "\\*\\<x>\\*", "*\\<x>*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_inline(c.in), c.inline_out) << c.in;
    EXPECT_EQ(escape_tag_openers(c.in), c.heading_out) << c.in;
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::inline_md
