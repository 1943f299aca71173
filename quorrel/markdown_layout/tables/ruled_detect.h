// Ruled-table detection: the tables drawn with vector rules among a list of lines, one per band of
// each grid of rules, and the page rectangles those tables' text covers.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::tables {

// Each table with the indices of the lines it consumed, ascending by first line (equal first lines
// in grid and band order). `page_scope` says `lines` are a whole page's; `rules` are always the
// page's. A band is built again without its short vertical rules when that cuts the share of
// items straddling a column by more than 0.05.
std::vector<std::pair<TableRun, std::vector<std::size_t>>> detect_ruled_tables_impl(
    std::span<const types::ProjectedLine> lines, const RuleSegments& rules, bool page_scope, float page_width,
    float page_height);

// Whether a rebuild with straddle fraction `retry` replaces the first build's `first`.
bool retry_wins(float first, float retry);

// The box of the lines each of `tables` consumed, in table order; a table whose lines give no box
// of positive width and height yields none.
std::vector<types::Rect> ruled_table_rects(std::span<const types::ProjectedLine> lines,
                                           const std::vector<std::pair<TableRun, std::vector<std::size_t>>>& tables);

// ruled_table_rects of the ruled tables of the whole page.
std::vector<types::Rect> validated_ruled_table_rects(std::span<const types::ProjectedLine> lines,
                                                     const std::vector<types::GraphicPrimitive>& graphics,
                                                     float page_width, float page_height);

}  // namespace quorrel::markdown_layout::tables
