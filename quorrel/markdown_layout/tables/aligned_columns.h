// Tables told by the white columns between their cells rather than by wide gaps. A spreadsheet set
// as text puts a right-aligned figure a couple of points from the left-aligned word of the next
// column ("12 Red"), closer than a word space, yet down the rows a vertical strip stays clear of
// text and the words beside it start (or end) at one x. Such a strip, through every line of a
// stretch of adjacent lines, is a column gutter; two of them make a table of three columns.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The table of three columns or more whose gutters run through the adjacent lines from `start`
// on, grown down while two gutters or more stay clear; header lines above `start` are absorbed down
// to line `floor` as for any text table. Nothing when fewer than three lines share two gutters.
// A gutter is a strip at least a point wide that no word (verified word box, else the item) of the
// stretch touches, with words on both sides of it on two thirds of the lines (three at least), that
// is wider than a word space or has the words after it starting at one x, or the words before it
// ending at one x, on three lines or more.
std::optional<TableRun> try_aligned_columns(std::span<const types::ProjectedLine> lines, std::size_t start,
                                            std::size_t floor);

}  // namespace quorrel::markdown_layout::tables
