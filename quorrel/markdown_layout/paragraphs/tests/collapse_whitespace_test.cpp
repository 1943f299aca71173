/*
 * Checks the collapsing of white space on blank, padded and ill-formed texts, with ASCII and wider
 * Unicode spaces.
 */
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"

#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::paragraphs {
namespace {

// Mixed runs count as one: the space, tab and space in " a \t b" become a single space.
TEST(CollapseWhitespace, TrimsAndCollapsesUnicodeWhiteSpace) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"\u3000\u00A0", ""},
      {"  Net   sales ", "Net sales"},
      {"a\u2003\u2003b\tc", "a b c"},
      {" a \t b\u3000c ", "a b c"},
      {"caf\u00E9  \u00E0\u202Fla", "caf\u00E9 \u00E0 la"},
      // Ill-formed bytes are not white space and stay as they are.
      {" a\xFF  b ", "a\xFF b"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_whitespace(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorrel::markdown_layout::paragraphs
