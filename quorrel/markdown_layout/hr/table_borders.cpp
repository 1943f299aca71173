#include "quorrel/markdown_layout/hr/table_borders.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace quorrel::markdown_layout::hr {
namespace {

// How far beyond a table's box its border rule may lie, in points: the bottom rule of a ruled
// table sits 1.8 points below the ink of its last row (samples/sample.pdf).
constexpr float kBorderSlack = 4.0f;
constexpr float kLeastOverlapShare = 0.5f;

bool is_table(const blocks::Block& block) {
  return std::holds_alternative<blocks::Table>(block) || std::holds_alternative<blocks::MergedTable>(block);
}

bool borders(const types::Rect& rule, const types::Rect& table) {
  const float y = rule.y;
  if (!(y >= table.y - kBorderSlack && y <= table.y + table.height + kBorderSlack)) return false;
  const float overlap = std::fmin(rule.x + rule.width, table.x + table.width) - std::fmax(rule.x, table.x);
  return overlap >= kLeastOverlapShare * table.width || overlap >= kLeastOverlapShare * rule.width;
}

}  // namespace

void drop_table_border_rules(std::vector<blocks::PositionedBlock>& blocks) {
  std::vector<types::Rect> tables;
  for (const blocks::PositionedBlock& block : blocks) {
    if (is_table(block.block) && block.bbox) tables.push_back(*block.bbox);
  }
  if (tables.empty()) return;
  std::erase_if(blocks, [&](const blocks::PositionedBlock& block) {
    if (!std::holds_alternative<blocks::Rule>(block.block) || !block.bbox) return false;
    return std::any_of(tables.begin(), tables.end(), [&](const types::Rect& table) { return borders(*block.bbox, table); });
  });
}

}  // namespace quorrel::markdown_layout::hr
