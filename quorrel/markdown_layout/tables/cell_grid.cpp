/*
 * Lays out an empty grid between column and row boundaries, gathers trimmed text in its cells and
 * later drops rows or columns. The matrices are parallel, sharing one row and column index, so a
 * removal runs the same flags through each of them. Size or filter one differently and its flags
 * describe the wrong cells.
 */
#include "quorrel/markdown_layout/tables/cell_grid.h"

#include <utility>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/text_append.h"

namespace quorrel::markdown_layout::tables {

namespace {

// Closes the gaps in place and keeps the order: a, b, c with flags 1, 0, 1 moves c into the second
// slot and cuts the size to 2. `keep` needs a flag for each value, since its length is not
// checked.
template <typename T>
void keep_flagged(std::vector<T>& values, const std::vector<bool>& keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (keep[i]) {
      // Skips moving a value onto itself, which could empty a string or vector.
      if (kept != i) values[kept] = std::move(values[i]);
      ++kept;
    }
  }
  values.resize(kept);
}

}  // namespace

CellGrid CellGrid::over(std::span<const float> xs, std::span<const float> ys) {
  CellGrid grid;
  // An empty span is tested first because size() - 1 would wrap round to a huge count. Boundaries
  // 0, 50, 120 make two columns, 50 and 70 wide; a single boundary makes none.
  const std::size_t ncols = xs.empty() ? 0 : xs.size() - 1;
  const std::size_t nrows = ys.empty() ? 0 : ys.size() - 1;
  grid.cells.assign(nrows, std::vector<blocks::Cell>(ncols));
  for (std::size_t r = 0; r < nrows; ++r) {
    for (std::size_t c = 0; c < ncols; ++c) {
      grid.cells[r][c].bbox = types::Rect{xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]};
    }
  }
  grid.bold.assign(nrows, std::vector<bool>(ncols, true));
  grid.filled.assign(nrows, std::vector<bool>(ncols, false));
  grid.repl_text.assign(nrows, std::vector<std::string>(ncols));
  grid.spanning_alpha.assign(nrows, false);
  grid.open_above.assign(nrows, std::vector<bool>(ncols, false));
  grid.open_left.assign(nrows, std::vector<bool>(ncols, false));
  grid.title_copy.assign(nrows, std::vector<bool>(ncols, false));
  grid.ruled_left.assign(nrows, std::vector<bool>(ncols, false));
  return grid;
}

void CellGrid::push_text(std::size_t row, std::size_t column, std::string_view text) {
  const std::string_view trimmed = zyvocr::base::unicode::trimWhiteSpace(text);
  if (trimmed.empty()) return;
  append_spaced(cells[row][column].text, trimmed);
  filled[row][column] = true;
}

void CellGrid::push_repl(std::size_t row, std::size_t column, std::string_view text) {
  const std::string_view trimmed = zyvocr::base::unicode::trimWhiteSpace(text);
  if (trimmed.empty()) return;
  append_spaced(repl_text[row][column], trimmed);
}

void CellGrid::retain_rows(const std::vector<bool>& keep) {
  keep_flagged(cells, keep);
  keep_flagged(bold, keep);
  keep_flagged(filled, keep);
  keep_flagged(repl_text, keep);
  keep_flagged(spanning_alpha, keep);
  keep_flagged(open_above, keep);
  keep_flagged(open_left, keep);
  keep_flagged(title_copy, keep);
  keep_flagged(ruled_left, keep);
}

// `spanning_alpha` has one flag per row, not per cell, so it is filtered with the rows only.
void CellGrid::retain_columns(const std::vector<bool>& keep) {
  for (std::size_t r = 0; r < cells.size(); ++r) {
    keep_flagged(cells[r], keep);
    keep_flagged(bold[r], keep);
    keep_flagged(filled[r], keep);
    keep_flagged(repl_text[r], keep);
    keep_flagged(open_above[r], keep);
    keep_flagged(open_left[r], keep);
    keep_flagged(title_copy[r], keep);
    keep_flagged(ruled_left[r], keep);
  }
}

}  // namespace quorrel::markdown_layout::tables
