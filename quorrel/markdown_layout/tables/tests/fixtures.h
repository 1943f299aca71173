// Small text items, word boxes, lines and pages for the table and layout tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/tests/text_item_fixture.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::tables::testing {

inline types::WordBox word(std::string text, float x, float width, float y = 0, float height = 10) {
  return types::WordBox{std::move(text), x, y, width, height};
}

// An item `height` high at y, with its word boxes.
inline types::TextItem item(std::string text, float x, float width, std::vector<types::WordBox> words = {},
                            float y = 0, float height = 10) {
  types::TextItem it = types::testing::text_item(std::move(text), x, y, width, height);
  it.words = std::move(words);
  return it;
}

// A line over `items`, its text their texts joined by spaces and its box their union.
inline types::ProjectedLine line(std::vector<types::TextItem> items, bool bold = false) {
  types::ProjectedLine l;
  l.bold = bold;
  if (!items.empty()) {
    l.x = items.front().x;
    l.y = items.front().y;
    l.height = items.front().height;
    l.font_size = items.front().height;
    l.width = items.back().x + items.back().width - l.x;
  }
  for (const auto& it : items) {
    if (!l.text.empty()) l.text += ' ';
    l.text += it.text;
  }
  l.items = std::move(items);
  return l;
}

// A page `width` by `height` points holding `lines` in reading order.
inline types::ParsedPage parsed_page(std::vector<types::ProjectedLine> lines, std::uint32_t page_num = 1,
                                     float width = 600, float height = 800) {
  types::ParsedPage page;
  page.projected_lines = std::move(lines);
  page.pageNum = page_num;
  page.width = width;
  page.height = height;
  return page;
}

// A text over [x0, x1] of a row built by row_at.
struct Span {
  std::string text;
  float x0;
  float x1;
};

// A line of 10-point items over the given extents at height y.
inline types::ProjectedLine row_at(float y, const std::vector<Span>& spans) {
  std::vector<types::TextItem> items;
  for (const Span& s : spans) items.push_back(item(s.text, s.x0, s.x1 - s.x0, {}, y, 10));
  return line(items);
}

inline std::vector<std::string> cell_texts(const std::vector<blocks::Cell>& cells) {
  std::vector<std::string> out;
  for (const auto& c : cells) out.push_back(c.text);
  return out;
}

// A table run over lines [first, end), each line a row of its cells (split_cells); with `header`
// the first line's cells are the header.
inline TableRun run_over(const std::vector<types::ProjectedLine>& lines, std::size_t first, std::size_t end,
                         bool header = false) {
  blocks::Table table;
  for (std::size_t l = first; l < end; ++l) {
    std::vector<blocks::Cell> row;
    for (const TableCell& c : split_cells(lines[l])) row.push_back(cell_on_line(c, lines[l]));
    if (header && l == first) {
      table.header = std::move(row);
    } else {
      table.rows.push_back(std::move(row));
    }
  }
  TableRun run;
  run.block = std::move(table);
  run.first_line = run.detected_start = first;
  run.end_line = end;
  run.bbox = lines_bbox(lines, first, end);
  return run;
}

}  // namespace quorrel::markdown_layout::tables::testing
