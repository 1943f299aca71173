// Text that reads as running prose rather than as the cells of a table. Lines of a paragraph line
// up at the margin and, cut at their word gaps, can pass for rows: a sentence then runs on across
// the cut ("The | measurement campaign covered"), a cell ends in a word broken at the line end, or
// a whole line is a sentence set between two tables. Tables rarely do any of these, so the tests
// here keep such text out of the tables the detectors grow.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"

namespace quorrel::markdown_layout::tables {

// The text on the right goes on with a sentence from the text on its left: the left ends in a
// letter or a comma, the right begins with a lower-case letter.
bool continues_sentence(std::string_view left, std::string_view right);

// The cells of one row, left to right, read as one line of running text cut at its word gaps:
// more than half of the cuts between filled cells fall inside a sentence, or the last filled cell
// ends in a word broken by a hyphen after a cut that does.
bool row_reads_as_prose(std::span<const std::string_view> cells);

// A line that is a sentence of its own (a lead-in such as "And with rules:" or "See the notes
// below."): three words or more, ending in ".", "!", "?" or ":", and at least half of the words
// after the first begin with a lower-case letter.
bool reads_as_sentence(std::string_view text);

// The cells that hold more than white space.
std::size_t filled_count(std::span<const std::string_view> cells);

// Rows (each a list of cells with a `text`) of which at least half of those with two filled
// cells or more read as prose; none such rows read as nothing.
template <typename Rows>
bool rows_read_as_prose(const Rows& rows) {
  std::size_t counted = 0;
  std::size_t prose = 0;
  for (const auto& row : rows) {
    std::vector<std::string_view> texts;
    for (const auto& cell : row) texts.emplace_back(cell.text);
    if (filled_count(texts) < 2) continue;
    ++counted;
    if (row_reads_as_prose(std::span<const std::string_view>(texts))) ++prose;
  }
  return counted > 0 && 2 * prose >= counted;
}

// A text table whose rows, header included, read as prose. Runs of other blocks never do.
bool run_reads_as_prose(const TableRun& run);

}  // namespace quorrel::markdown_layout::tables
