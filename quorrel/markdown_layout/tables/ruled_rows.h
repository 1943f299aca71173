// Rows of a ruled table that its rules leave out: a table ruled only above and below its body
// (a frame, a rule under the header) still sets one record per text line, and each such line is a
// row of its own rather than one more line of a tall cell.
#pragma once

#include <span>
#include <vector>

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// Adds row boundaries inside the body bands of a grid of two rows or more (every band but the
// first, which holds the header): a band whose text lines each fill the same two columns or more
// (every column with text in the band has text on every line) is cut midway between its lines.
// A band where some column wraps onto more lines than another stays one row of tall cells.
// `xs` and `ys` ascending; `ys` stays ascending.
void split_bands_at_text_rows(std::span<const types::ProjectedLine> lines, std::span<const float> xs,
                              std::vector<float>& ys);

}  // namespace quorrel::markdown_layout::tables
