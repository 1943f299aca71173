// Blocks written as short tags for the layout tests: "H2:Title", "P:text", "L1:-:text",
// "Code:a|b", "Table", "Rule", "Figure:id".
#pragma once

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::markdown_layout::classify::testing {

using blocks::PositionedBlock;

// A block's kind and text: "H2:Title", "P:text", "L1:-:text", "Code:a|b", "Table", "Rule", "Figure:id".
inline std::string tag(const PositionedBlock& block) {
  // The lambda's return type is spelled out because some branches yield a string and others a
  // literal, and a visitor must return one type for every kind.
  return std::visit(
      [](const auto& b) -> std::string {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, blocks::Heading>) {
          return "H" + std::to_string(b.level) + ":" + b.text;
        } else if constexpr (std::is_same_v<B, blocks::Paragraph>) {
          // Bold and italic are left out, so a test that cares about emphasis has to compare the
          // block itself.
          return "P:" + b.text;
        } else if constexpr (std::is_same_v<B, blocks::ListItem>) {
          return "L" + std::to_string(b.depth) + ":" + b.marker + ":" + b.text;
        } else if constexpr (std::is_same_v<B, blocks::Code>) {
          std::string out = "Code:";
          // The bar goes before each line but the first: lines a and b give "Code:a|b", and a
          // block without lines gives just "Code:".
          for (std::size_t i = 0; i < b.lines.size(); ++i) out += (i > 0 ? "|" : "") + b.lines[i];
          return out;
        } else if constexpr (std::is_same_v<B, blocks::Table>) {
          return "Table";
        } else if constexpr (std::is_same_v<B, blocks::Rule>) {
          return "Rule";
        } else if constexpr (std::is_same_v<B, blocks::Figure>) {
          return "Figure:" + b.id;
        } else {
          // Kinds not named above share this tag and cannot be told apart by it.
          return "Other";
        }
      },
      block.block);
}

// One tag per block in the same order, so a single comparison checks kinds, texts and sequence;
// boxes are not covered.
inline std::vector<std::string> tags(const std::vector<PositionedBlock>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(tag(b));
  return out;
}

}  // namespace quorrel::markdown_layout::classify::testing
