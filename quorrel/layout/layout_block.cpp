/*
 * Turns one classified block, a variant of nine kinds, into a single flat record: the fields its
 * kind uses are filled and the rest keep their defaults. A visit picks the branch by the block's
 * type at compile time. Table content goes down from rows to cells, where overloading chooses
 * between plain and spanning cells. The input is only read and its content copied, so the record
 * does not depend on the block living on.
 */
#include "quorrel/layout/layout_block.h"

#include <type_traits>
#include <variant>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::layout {

namespace {

namespace blocks = markdown_layout::blocks;

LayoutCell cell_of(const blocks::Cell& cell) { return LayoutCell{cell.text, cell.bbox, std::nullopt, std::nullopt}; }

// A span of 1 covers nothing beyond the cell itself and is left out.
std::optional<std::uint16_t> span_of(std::uint16_t span) {
  // A span of 0 is left out as well as 1; a span of 3 is kept as 3.
  if (span < 2) return std::nullopt;
  return span;
}

LayoutCell cell_of(const blocks::SpanCell& cell) {
  return LayoutCell{cell.text, cell.bbox, span_of(cell.colspan), span_of(cell.rowspan)};
}

template <class Cell>
std::vector<LayoutCell> cells_of(const std::vector<Cell>& row) {
  std::vector<LayoutCell> cells;
  cells.reserve(row.size());
  for (const Cell& cell : row) cells.push_back(cell_of(cell));
  return cells;
}

template <class Cell>
std::vector<std::vector<LayoutCell>> rows_of(const std::vector<std::vector<Cell>>& rows) {
  std::vector<std::vector<LayoutCell>> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(cells_of(row));
  return out;
}

}  // namespace

LayoutBlock LayoutBlock::from(const blocks::PositionedBlock& positioned) {
  LayoutBlock out;
  out.bbox = positioned.bbox;
  std::visit(
      [&out](const auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, blocks::Heading>) {
          out.kind = "heading";
          out.text = b.text;
          out.level = b.level;
        } else if constexpr (std::is_same_v<B, blocks::Paragraph>) {
          out.kind = "paragraph";
          out.text = b.text;
          out.bold = b.bold;
          out.italic = b.italic;
        } else if constexpr (std::is_same_v<B, blocks::ListItem>) {
          out.kind = "list_item";
          out.text = b.text;
          out.marker = b.marker;
          out.ordered = b.ordered;
          // Depth shares the field with heading levels, so 0 here is a top-level item.
          out.level = b.depth;
          out.bold = b.bold;
          out.italic = b.italic;
        } else if constexpr (std::is_same_v<B, blocks::Code>) {
          out.kind = "code";
          out.lines = b.lines;
          out.lang = b.lang;
        } else if constexpr (std::is_same_v<B, blocks::Table>) {
          out.kind = "table";
          // A table without a header keeps its first row in the rows and is not given one here.
          if (b.header) out.header = cells_of(*b.header);
          out.rows = rows_of(b.rows);
        } else if constexpr (std::is_same_v<B, blocks::MergedTable>) {
          out.kind = "merged_table";
          // Header rows stay among the rows; the count tells how many lead.
          out.rows = rows_of(b.rows);
          out.header_row_count = b.header_rows;
        } else if constexpr (std::is_same_v<B, blocks::GridFallback>) {
          out.kind = "grid_fallback";
          out.lines = b.lines;
        } else if constexpr (std::is_same_v<B, blocks::Rule>) {
          out.kind = "rule";
        } else {
          // Another kind added to the variant stops compilation here instead of being reported as
          // a figure.
          static_assert(std::is_same_v<B, blocks::Figure>);
          out.kind = "figure";
          out.id = b.id;
          out.format = b.format;
        }
      },
      positioned.block);
  return out;
}

}  // namespace quorrel::layout
