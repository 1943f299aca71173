// Blocks built in code for the rendering tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::markdown_layout::blocks::testing {

// Short builders that turn plain strings into cells, tables, paragraphs, list items and code,
// which this function then wraps as a page in the given order, every block without a box.
// Arguments are taken by value and moved into the result.
inline std::vector<PositionedBlock> page(std::vector<Block> blocks) {
  std::vector<PositionedBlock> out;
  for (auto& b : blocks) out.push_back({std::move(b), std::nullopt});
  return out;
}

inline std::vector<Cell> cells(std::vector<std::string> texts) {
  std::vector<Cell> out;
  for (auto& t : texts) out.push_back(Cell{std::move(t), std::nullopt});
  return out;
}

// The default spans of 1 make an ordinary cell.
inline SpanCell span_cell(std::string text, std::uint16_t colspan = 1, std::uint16_t rowspan = 1) {
  return SpanCell{std::move(text), std::nullopt, colspan, rowspan};
}

inline std::vector<SpanCell> span_cells(std::vector<std::string> texts) {
  std::vector<SpanCell> out;
  for (auto& t : texts) out.push_back(span_cell(std::move(t)));
  return out;
}

// No header (nullopt) and an empty header (a vector without cells) stay distinct, since the
// renderer treats them differently.
inline Table table(std::vector<std::vector<std::string>> rows, std::optional<std::vector<std::string>> header) {
  Table t;
  for (auto& r : rows) t.rows.push_back(cells(std::move(r)));
  if (header) t.header = cells(std::move(*header));
  return t;
}

inline Paragraph paragraph(std::string text, bool bold = false, bool italic = false) {
  return Paragraph{std::move(text), bold, italic};
}

// Takes the text first and the marker second, the reverse of ordered_item; both are strings, so a
// swap still compiles.
inline ListItem list_item(std::string text, std::string marker = "", std::uint8_t depth = 0, bool bold = false) {
  return ListItem{std::move(marker), std::move(text), false, bold, false, depth};
}

// Differs from list_item in setting the third field to true, which makes the renderer write the
// marker as a list number where Markdown allows it.
inline ListItem ordered_item(std::string marker, std::string text, std::uint8_t depth = 0) {
  return ListItem{std::move(marker), std::move(text), true, false, false, depth};
}

inline Code code(std::vector<std::string> lines, std::optional<std::string> lang = std::nullopt) {
  return Code{std::move(lines), std::move(lang)};
}

}  // namespace quorrel::markdown_layout::blocks::testing
