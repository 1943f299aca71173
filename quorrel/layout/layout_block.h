// `LayoutBlock` and `LayoutCell`: the blocks of a page as a parse result reports them, one record
// whatever the block's kind, with the fields that kind uses set and every other one absent, false
// or empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::blocks {
struct PositionedBlock;
}  // namespace quorrel::markdown_layout::blocks

namespace quorrel::layout {

struct LayoutCell {
  std::string text;
  std::optional<types::Rect> bbox;
  // Only for a merged table's cell that spans 2 or more columns or rows.
  std::optional<std::uint16_t> colspan;
  std::optional<std::uint16_t> rowspan;

  bool operator==(const LayoutCell&) const = default;
};

struct LayoutBlock {
  // "heading", "paragraph", "list_item", "code", "table", "merged_table", "grid_fallback", "rule"
  // or "figure".
  std::string kind;
  std::optional<std::uint8_t> level;
  std::optional<std::string> text;
  bool bold = false;
  bool italic = false;
  std::optional<bool> ordered;
  std::optional<std::string> marker;
  std::optional<std::vector<std::string>> lines;
  std::optional<std::string> lang;
  std::optional<std::vector<LayoutCell>> header;
  std::optional<std::vector<std::vector<LayoutCell>>> rows;
  std::optional<std::string> id;
  std::optional<std::string> format;
  std::optional<types::Rect> bbox;
  // Merged tables only.
  std::optional<std::size_t> header_row_count;

  // The record of one classified block, its box included.
  static LayoutBlock from(const markdown_layout::blocks::PositionedBlock& positioned);

  bool operator==(const LayoutBlock&) const = default;
};

}  // namespace quorrel::layout
