// Two-column label tables: a short label on the left and its value on the right, one pair per
// line, a value sometimes wrapped onto the next line or run together with its label. Specification
// sheets, invoices and forms list their facts this way.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The label table that starts at line `start`, whose cells (split_cells) are `label` and `value`:
// rows grow down while lines stay close, aligned with the first line's two columns and read as
// label and value; a caption line ("Figure 3", "Table 2") ends them. Nothing when the pairs are
// too few or too short, carry no words or read as a list of page numbers.
std::optional<TableRun> try_label_table(std::span<const types::ProjectedLine> lines, std::size_t start,
                                        const TableCell& label, const TableCell& value);

}  // namespace quorrel::markdown_layout::tables
