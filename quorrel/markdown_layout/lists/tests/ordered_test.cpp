/*
 * Tests two steps of ordered list detection: reading a label as letter or roman values, and
 * finding the lines whose labels follow one another in a chain. The chain tests write rows of text
 * and indent, a helper turns them into projected lines, and the expected sets hold indices into
 * those rows. Detection also takes a set of line indices to leave out.
 */
#include "quorrel/markdown_layout/lists/ordered.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::lists {
namespace {

struct Row {
  std::string text;
  float indent = 0;
};

// The indent is set on both the item and its line. The last argument of an item grows by 12 a row,
// so row 2 gets 24.
std::vector<types::ProjectedLine> region(const std::vector<Row>& rows) {
  std::vector<types::ProjectedLine> lines;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    types::ProjectedLine l =
        tables::testing::line({tables::testing::item(rows[i].text, rows[i].indent, 100, {}, 12.0f * static_cast<float>(i))});
    l.indent = rows[i].indent;
    lines.push_back(l);
  }
  return lines;
}

// A single letter that is also a numeral gives two readings, and their order matters to the
// comparison: the letter comes first. Mixed case such as "Iv" gives none.
TEST(LabelReadings, LettersThenRomanNumerals) {
  using S = Scheme;
  const struct {
    std::string label;
    std::vector<Reading> readings;
  } cases[] = {
      {"i", {{S::LowerLetter, 9}, {S::LowerRoman, 1}}},
      {"C", {{S::UpperLetter, 3}, {S::UpperRoman, 100}}},
      {"b", {{S::LowerLetter, 2}}},
      {"iv", {{S::LowerRoman, 4}}},
      {"XII", {{S::UpperRoman, 12}}},
      {"ab", {}},
      {"Iv", {}},
      {"1", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(label_readings(c.label), c.readings) << c.label;
}

// A label alone gives an empty set. Indents are compared between neighbours in the chain: 0 to 8
// passes, while 8 to 16.5 is a step of 8.5 and leaves the third line out.
TEST(DetectOrderedListLines, Chains) {
  std::vector<Row> far_apart{{"A. one"}};
  for (int i = 0; i < 19; ++i) far_apart.push_back({"filler"});
  far_apart.push_back({"B. two"});
  const struct {
    const char* name;
    std::vector<Row> rows;
    std::set<std::size_t> lines;
  } cases[] = {
      {"letters", {{"a. one"}, {"b. two"}, {"c. three"}}, {0, 1, 2}},
      {"one letter alone", {{"a. one"}}, {}},
      {"roman numerals", {{"i. first"}, {"ii. second"}, {"iii. third"}, {"iv. four"}}, {0, 1, 2, 3}},
      {"iv alone", {{"iv. four"}}, {}},
      {"parenthesised letters", {{"(a) x"}, {"(b) y"}}, {0, 1}},
      {"parenthesised digits", {{"(1) x"}, {"(2) y"}}, {}},
      {"more than 12 lines apart", far_apart, {}},
      {"12 lines apart", {{"a. x"}, {"t"}, {"t"}, {"t"}, {"t"}, {"t"}, {"t"}, {"t"}, {"t"}, {"t"}, {"t"}, {"t"}, {"b. y"}},
       {0, 12}},
      {"indent limit 8", {{"a. x", 0}, {"b. y", 8}, {"c. z", 16.5f}}, {0, 1}},
      {"nested list at another indent",
       {{"a. x", 0}, {"i. sub", 20}, {"ii. sub", 20}, {"b. y", 0}},
       {0, 1, 2, 3}},
      {"text between", {{"a. x"}, {"plain text"}, {"b. y"}}, {0, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_ordered_list_lines(region(c.rows), {}), c.lines) << c.name;
}

TEST(DetectOrderedListLines, TableLinesTakeNoPart) {
  const auto lines = region({{"a. x"}, {"b. y"}, {"c. z"}});
  EXPECT_EQ(detect_ordered_list_lines(lines, {1}), (std::set<std::size_t>{}));
  EXPECT_EQ(detect_ordered_list_lines(lines, {2}), (std::set<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace quorrel::markdown_layout::lists
