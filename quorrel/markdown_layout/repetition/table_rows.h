// Two lines that read as rows of one table. A table's heading row or last rows may stand at the
// top or bottom of a page, where running headers and footers stand too; aligned cells tell them
// apart.
#pragma once

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::repetition {

// Both lines split into at least two cells (cells as table detection cuts them) and at least two
// cells of `line` start, end or centre where a cell of `other` does, within half the smaller font
// size (at least a point).
bool rows_of_one_table(const types::ProjectedLine& line, const types::ProjectedLine& other);

}  // namespace quorrel::markdown_layout::repetition
