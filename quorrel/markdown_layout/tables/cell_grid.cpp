#include "quorrel/markdown_layout/tables/cell_grid.h"

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/text_append.h"

namespace quorrel::markdown_layout::tables {

CellGrid CellGrid::over(std::span<const float> xs, std::span<const float> ys) {
  CellGrid grid;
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

}  // namespace quorrel::markdown_layout::tables
