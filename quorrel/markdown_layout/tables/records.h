// The records table detection passes between its stages: the cells of a line, the pieces of its
// text items, column tracks, the input rows of a run, the detected run itself and the text found
// beside a table while it grows.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::tables {

// One cell of a line: text trimmed with white-space runs collapsed, and its horizontal extent.
struct TableCell {
  std::string text;
  float x0 = 0;
  float x1 = 0;
  bool bold = false;  // more than half of its characters come from bold items

  bool operator==(const TableCell&) const = default;
};

// A stretch of one text item between gutters. Borrows the item and its word boxes: a piece must
// not outlive the projected lines it was cut from.
struct SpanPiece {
  std::string text;  // never empty in a list of pieces
  std::vector<std::reference_wrapper<const types::WordBox>> words;
  std::reference_wrapper<const types::TextItem> item;
  float x0 = 0;
  float x1 = 0;
};

// The horizontal extent of one column; point-like when x0 == x1.
struct ColumnTrack {
  float x0 = 0;
  float x1 = 0;

  bool operator==(const ColumnTrack&) const = default;
};

// One detected table over a stretch [first_line, end_line) of a line list. Owns its cells and
// refers to lines only by index, so it outlives the lines it was found on.
struct TableRun {
  // Text within the line range that is not part of the table grid.
  std::vector<blocks::Cell> interstitial;
  blocks::Block block = blocks::Table{};
  std::size_t first_line = 0;
  std::size_t end_line = 0;  // exclusive
  std::size_t detected_start = 0;  // where the run began before header lines were absorbed
  std::optional<types::Rect> bbox;  // union of the boxes of the covered lines

  bool operator==(const TableRun&) const = default;
};

// One input row of a run: the line's index, the line, and its cells in column order.
struct RunRow {
  std::size_t line_index = 0;
  std::reference_wrapper<const types::ProjectedLine> line;
  std::vector<TableCell> cells;
};

// Text beside a growing table, kept for the run's interstitial cells: the line it was found on,
// whether it is that whole line, and its cell.
struct SideEntry {
  std::size_t line_index = 0;
  bool whole_line = false;
  blocks::Cell cell;
};

}  // namespace quorrel::markdown_layout::tables
