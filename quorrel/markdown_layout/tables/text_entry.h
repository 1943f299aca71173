// Entering text-table detection: over one list of lines (a page, a region, or lines fused across a
// region split), and over one region of a page together with the bands between pairs of long
// horizontal rules, where a table drawn with top and bottom rules but no vertical ones sits. Run
// line indices refer to the lines given.
#pragma once

#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// The text tables of `lines`; `key_value` enables two-column label tables.
std::vector<TableRun> detect_tables_impl(std::span<const types::ProjectedLine> lines, bool key_value);

// Between two consecutive horizontal rules: top and bottom y.
struct RuleBand {
  float top = 0;
  float bottom = 0;

  bool operator==(const RuleBand&) const = default;
};

// The bands between consecutive horizontal rules at least 10 points and under half a page apart
// that overlap by at least 0.6 of the longer rule, crossed by no vertical rule piece; in rule
// order.
std::vector<RuleBand> rule_bands(const RuleSegments& rules, float page_height);

// The text tables of one region (label tables enabled), plus the two-column-capable inferred
// tables inside rule bands that hold three consecutive lines or more which no run covers; sorted by
// first line when a band gave one.
std::vector<TableRun> detect_tables_banded(std::span<const types::ProjectedLine> lines, const RuleSegments& rules,
                                           float page_height);

}  // namespace quorrel::markdown_layout::tables
