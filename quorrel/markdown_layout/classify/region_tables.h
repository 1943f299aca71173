// The tables a region's walk emits, and the interruptions it places between the region's lines.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorrel/markdown_layout/classify/flow_state.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::classify {

// Runs whose line range fits `lines`: each end cut to the number of lines; a run that ends before
// it starts, or starts past the last line, is dropped. Order kept.
std::vector<tables::TableRun> runs_within(std::vector<tables::TableRun> runs, std::size_t line_count);

// The runs (ordered by first line) the walk emits as tables, in that order: those within the
// lines, less each table whose cells kept under 70% of its lines' visible text (its lines stay
// text), less each run that starts inside one kept before it (as side-by-side tables read over the
// same lines do), so that one overlap costs only the overlapping run.
std::vector<tables::TableRun> runs_to_emit(std::vector<tables::TableRun> runs,
                                           std::span<const types::ProjectedLine> lines);

// The region's ruled tables and its text tables (`text_runs` when the caller holds them, else those
// detected over the region and its rule bands), reconciled, then runs_to_emit.
std::vector<tables::TableRun> region_table_runs(std::span<const types::ProjectedLine> lines,
                                                const tables::RuleSegments& rules, float page_width, float page_height,
                                                std::optional<std::vector<tables::TableRun>> text_runs);

// The interruptions in ascending key order (IEEE total order; equal keys keep their order),
// without the rules keyed over a run or up to four line heights (at least 32 points) above it,
// give or take 2 points: those rules belong to the table. Figures and blocks there stay.
PendingInterruptions pending_interruptions(std::vector<std::pair<float, Interruption>> interruptions,
                                           std::span<const tables::TableRun> runs,
                                           std::span<const types::ProjectedLine> lines);

}  // namespace quorrel::markdown_layout::classify
