/*
 * Checks which rule blocks are removed because of their position against a table's box: each case
 * pairs one fixed table with one rule and counts the blocks left, then a list without a table must
 * keep its length.
 */
#include "quorrel/markdown_layout/hr/table_borders.h"

#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::hr {
namespace {

blocks::PositionedBlock rule_at(float x, float y, float width) { return {blocks::Rule{}, types::Rect{x, y, width, 0.4f}}; }

blocks::PositionedBlock table_box() {
  blocks::Table table;
  table.rows = {{blocks::Cell{"a", std::nullopt}, blocks::Cell{"b", std::nullopt}}};
  return {table, types::Rect{72, 336, 187, 54}};  // 336 to 390
}

// With 4 points of slack the box reaches down to 394, so 391.8 is taken and 420 is not. The last
// rule starts at x 300, past the table's right end at 259, so its overlap is negative.
TEST(TableBorderRules, RulesAlongATableGoWithIt) {
  const struct {
    const char* name;
    blocks::PositionedBlock rule;
    bool kept;
  } cases[] = {
      {"bottom rule just below the last row", rule_at(72, 391.8f, 187), false},
      {"top rule", rule_at(72, 336, 187), false},
      {"rule between rows", rule_at(72, 350, 187), false},
      {"thematic break well below", rule_at(72, 420, 187), true},
      {"rule beside the table, in another column", rule_at(300, 391.8f, 187), true},
  };
  for (const auto& c : cases) {
    std::vector<blocks::PositionedBlock> blocks{table_box(), c.rule};
    drop_table_border_rules(blocks);
    EXPECT_EQ(blocks.size(), c.kept ? std::size_t{2} : std::size_t{1}) << c.name;
  }
  // The same place as the removed bottom rule, but against a paragraph's box instead of a table's.
  std::vector<blocks::PositionedBlock> no_table{rule_at(72, 391.8f, 187), {blocks::Paragraph{"text", false, false}, types::Rect{72, 336, 187, 54}}};
  drop_table_border_rules(no_table);
  EXPECT_EQ(no_table.size(), 2u) << "a rule under a paragraph stays";
}

}  // namespace
}  // namespace quorrel::markdown_layout::hr
