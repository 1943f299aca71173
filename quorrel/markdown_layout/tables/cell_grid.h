// `CellGrid`: the ruled-table builder's grid of cells, nrows x ncols, every matrix indexed
// [row][column], with the two operations that write text into it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::markdown_layout::tables {

struct CellGrid {
  // Each cell starts with empty text and the box between its column and row boundaries.
  std::vector<std::vector<blocks::Cell>> cells;
  // Starts true; lost as soon as text of a line that is not bold goes into the cell.
  std::vector<std::vector<bool>> bold;
  std::vector<std::vector<bool>> filled;
  // The text of each item replicated into every column it covers; only for a flattened header.
  std::vector<std::vector<std::string>> repl_text;
  // The cell holds a copy of a title centred over columns left of it and this one.
  std::vector<std::vector<bool>> title_copy;
  // The row received an alpha-dominant item covering two or more columns.
  std::vector<bool> spanning_alpha;
  // The boundary above the cell has no drawn rule at the column's middle although a vertical rule
  // runs through it: the cell is merged with the one above.
  std::vector<std::vector<bool>> open_above;
  // The column boundary left of the cell has no drawn rule at the row's middle although a vertical
  // rule is drawn on it elsewhere: the cell is merged with the one on its left.
  std::vector<std::vector<bool>> open_left;
  // A vertical rule on the column boundary left of the cell runs through the row's middle: text
  // across that boundary is two cells, never one title over both.
  std::vector<std::vector<bool>> ruled_left;
  float straddle_frac = 0;  // share of placed items that straddle a column boundary

  // A grid over ascending boundaries (ncols + 1 column and nrows + 1 row boundaries).
  static CellGrid over(std::span<const float> xs, std::span<const float> ys);

  // Appends the text trimmed of white space, one space after text already there; an empty result
  // changes nothing. push_text also marks the cell filled; push_repl writes into repl_text.
  void push_text(std::size_t row, std::size_t column, std::string_view text);
  void push_repl(std::size_t row, std::size_t column, std::string_view text);

  // Keeps the rows (columns) whose flag is set, in every matrix; `keep` has one flag per row
  // (column).
  void retain_rows(const std::vector<bool>& keep);
  void retain_columns(const std::vector<bool>& keep);

  std::size_t rows() const { return cells.size(); }
  std::size_t columns() const { return cells.empty() ? 0 : cells.front().size(); }
};

}  // namespace quorrel::markdown_layout::tables
