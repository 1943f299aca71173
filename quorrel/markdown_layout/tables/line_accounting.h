// What a text-table run did with the lines it covers: the share of their visible characters its
// cells kept, and the lines none of whose words went into a cell (so that they can be shown as
// ordinary text beside the table); and the number of text-table runs of a page.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// Characters other than white space in the run's cells (header, body rows, interstitial cells)
// over those of its lines' texts, not capped at 1. Nothing unless the run holds a table and its
// range is non-empty and within `lines`, or when those lines hold no such character.
std::optional<float> run_text_kept(const TableRun& run, std::span<const types::ProjectedLine> lines);

// Indices (ascending) of the run's lines, the range clamped to `lines`, that are not blank and
// none of whose words is found among the words of the run's cells still unclaimed by an earlier
// line. Each matching word claims one occurrence. Empty for a run that holds no table.
std::vector<std::size_t> lines_left_out(const TableRun& run, std::span<const types::ProjectedLine> lines);

// The number of text-table runs the lines hold (label tables not sought).
std::size_t count_text_table_runs(std::span<const types::ProjectedLine> lines);

}  // namespace quorrel::markdown_layout::tables
