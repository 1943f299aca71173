/*
 * Feeds cell texts through the two escapers, one for Markdown table cells and one for HTML cells,
 * and compares the exact output strings.
 */
#include "quorrel/markdown_layout/tables/escape.h"

#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::tables {
namespace {

// A "<" that could open a tag gets a backslash in plain text but a space after it inside a
// formula; before a space it stays as it is.
TEST(EscapeTableCell, Cases) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a|b", "a\\|b"},
      {"a\\b", "a\\\\b"},
      {"\\|", "\\\\\\|"},
      // Inside a formula the bar is escaped and the formula's backslashes stay single.
      {"a|b\\c $x|y\\z$", "a\\|b\\\\c $x\\|y\\z$"},
      {"$5,$6|", "$5,$6\\|"},
      // Every line break is one space.
      {"x\ny", "x y"},
      {"x\r\ny", "x y"},
      {"x\ry\r\rz", "x y  z"},
      {"x\u2028y\u2029z", "x y z"},
      {"$a\r\nb^2$", "$a b^2$"},
      {"\xE2\x80", "\xE2\x80"},
      {"<img src=x onerror=alert(1)>", "\\<img src=x onerror=alert(1)>"},
      {"$<img$ a < b", "$< img$ a < b"},
      {"*_`#", "\\*\\_\\`#"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_table_cell(c.in), c.out) << c.in;
}

// Bars need no escape here, but "<" is replaced even inside a formula.
TEST(EscapeHtmlCell, Cases) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a<b&c>\"d'", "a&lt;b&amp;c&gt;\"d'"},
      {"a\r\nb\rc\nd\u2029e", "a b c d e"},
      {"$a|b<c$", "$a|b&lt;c$"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_html_cell(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
