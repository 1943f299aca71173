// Text that reads as running prose rather than as the cells of a table. Lines of a paragraph line
// up at the margin and, cut at their word gaps, can pass for rows: a sentence then runs on across
// a cut no wider than a word space ("The | measurement campaign covered"), a cell ends in a word
// broken at the line end, or a whole line is a
// sentence set between two tables. Tables rarely do either, so the tests here keep such text out
// of the tables the detectors grow.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"

namespace quorrel::markdown_layout::tables {

// One cell of a row as the prose test sees it: its text and, when known, its horizontal extent.
struct ProseCell {
  std::string_view text;
  std::optional<float> x0;
  std::optional<float> x1;
};

// The text on the right goes on with a sentence from the text on its left: the left ends in a
// letter or a comma, the right begins with a lower-case letter.
bool continues_sentence(std::string_view left, std::string_view right);

// The cells of one row, left to right, read as one line of running text cut at its word gaps: the
// row holds three words or more, and more than half of the cuts between filled cells fall inside a
// sentence where the cells lie closer than one and a half times `line_height` (a column gutter is
// wider than that; a cut of unknown width counts as close), or one does and the last filled cell ends in a word
// broken by a hyphen.
bool row_reads_as_prose(std::span<const ProseCell> cells, float line_height);

// A line that is a sentence of its own (a lead-in such as "And with rules:" or "See the notes
// below."): three words or more, ending in ".", "!", "?" or ":", and at least half of the words
// after the first begin with a lower-case letter.
bool reads_as_sentence(std::string_view text);

// The row's cells for the prose test.
std::vector<ProseCell> prose_cells(std::span<const TableCell> cells);
std::vector<ProseCell> prose_cells(std::span<const blocks::Cell> cells);

// Rows (each with its height) of which at least half of those with two filled cells or more read
// as prose; none such rows read as nothing.
bool rows_read_as_prose(std::span<const std::pair<std::vector<ProseCell>, float>> rows);

// A text table whose rows, header included, read as prose. Runs of other blocks never do.
bool run_reads_as_prose(const TableRun& run);

}  // namespace quorrel::markdown_layout::tables
