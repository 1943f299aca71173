// How well detected table rows reproduce reference rows, cell by cell.
//
// Cells are compared after collapsing white space. Each reference row, in order, is matched to the
// unused detected row that shares the most non-empty cells with it, counted as a multiset (the
// first such row on a tie; none when no row shares a cell). Precision is the matched cells over the
// detected non-empty cells, recall the matched cells over the reference non-empty cells.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zyvocr::bench {

using CellRow = std::vector<std::string>;

struct CellScore {
  std::size_t matched = 0;
  std::size_t detected = 0;   // non-empty detected cells
  std::size_t reference = 0;  // non-empty reference cells

  double precision() const;
  double recall() const;
  double f1() const;  // 0 when precision and recall are both 0

  CellScore& operator+=(const CellScore& other);
};

// For each reference row, the index of the detected row it is matched to; `detected.size()` for
// none.
std::vector<std::size_t> matchRows(const std::vector<CellRow>& reference, const std::vector<CellRow>& detected);

// The cells of `row` that the detected row does not hold (white space collapsed, empty cells left out).
std::vector<std::string> unmatchedCells(const CellRow& row, const CellRow& detected);

// One page: its reference rows (every reference table of the page, in order) against every row
// detected on it, from any table.
CellScore scoreCells(const std::vector<CellRow>& reference, const std::vector<CellRow>& detected);

// `rows` with its header rows [first, first + count) replaced by one row of column headings, as a
// table that joins a stacked header gives it: each column's heading is its header cells top to
// bottom, joined by single spaces. In every header row but the last, an empty cell right of a
// label belongs to that label's span and repeats it (a group name over its sub-labels); the last
// row's labels head their own columns only. Rows are unchanged when count < 2 or the range does not
// fit.
std::vector<CellRow> joinHeaderRows(const std::vector<CellRow>& rows, std::size_t first, std::size_t count);

// The cell with typographic single quotes and the prime (U+2018, U+2019, U+201A, U+2032) written as
// the ASCII apostrophe.
std::string foldQuotes(const std::string& cell);

// The rows of `pdftotext -layout` text: each line that is not blank, split into cells at runs of two
// or more spaces.
std::vector<CellRow> layoutTextRows(const std::string& text);

}  // namespace zyvocr::bench
