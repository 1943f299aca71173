// The ruled-table builder: one band of rules and the lines in scope become one table, or nothing
// when the grid is not a plausible table (too small, the whole page, no text, text straddling the
// columns, too empty). Traces each rejection and most decisions when QUORREL_DEBUG_RULED is on.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

struct RuledTable {
  TableRun run;  // a Table block; its box spans the grid's outer boundaries
  std::vector<std::size_t> consumed;  // indices of the lines placed, top to bottom
  float straddle_frac = 0;            // share of placed items straddling a column; lower is better
};

// `v_segments` are the band's vertical rules; `h_indices` and `v_indices` name the band's rules.
// `page_scope` says that `lines` are all the lines of a page: rows then come from rules covering
// half the table's width, and placement stops at running prose. A page size of 0 skips the page
// coverage test. `drawn_v_segments` are the vertical rules as drawn, before rules on one line were
// joined across their gaps: the gaps show cells merged across columns. Without them the band's
// rules stand in.
std::optional<RuledTable> build_ruled_table_from(const std::vector<HSegment>& h_segments,
                                                 const std::vector<VSegment>& v_segments,
                                                 std::span<const std::size_t> h_indices,
                                                 std::span<const std::size_t> v_indices,
                                                 std::span<const types::ProjectedLine> lines, bool page_scope,
                                                 float page_width, float page_height,
                                                 std::span<const VSegment> drawn_v_segments = {});

}  // namespace quorrel::markdown_layout::tables
