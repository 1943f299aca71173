// The last steps of the ruled-table builder, once the lines are placed in the grid: cells merged
// with the one above where a rule is left out, thin empty rows and columns dropped, the header
// (a bold first row, a header flattened over column spans, or stacked header rows merged into
// one) and the test that the grid is not too empty.
#pragma once

#include <optional>
#include <span>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/tables/cell_grid.h"
#include "quorrel/markdown_layout/tables/ruled_boundaries.h"

namespace quorrel::markdown_layout::tables {

// Marks the cells under an interior row boundary that a vertical rule runs through but no
// horizontal rule covers at the column's middle, and the cells right of an interior column
// boundary that some of the vertical rules `drawn` lie on but none reaches at the row's middle.
void mark_open_cells(CellGrid& grid, const BandRules& rules, std::span<const VSegment> drawn,
                     std::span<const float> xs, std::span<const float> ys);

// The table the filled grid makes over boundaries `xs` and `ys`, or nothing when it does not pass.
std::optional<blocks::Table> shape_ruled_table(CellGrid grid, std::span<const float> xs, std::span<const float> ys,
                                               bool trace);

}  // namespace quorrel::markdown_layout::tables
