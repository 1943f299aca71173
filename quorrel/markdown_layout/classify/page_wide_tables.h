// Ruled tables whose lines the region split spread over several regions, taken whole from the
// page unless a table found inside one of those regions already says as much.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_set>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::classify {

struct PageWideTable {
  float key = 0;  // the smallest y of the lines the table took
  blocks::PositionedBlock block;
};

struct PageWideTables {
  std::vector<PageWideTable> tables;      // in detection order
  std::unordered_set<std::size_t> covered;  // indices into the lines of the lines they took
};

// The ruled tables of `lines` (the whole page's working lines) of two columns or more whose lines
// lie in two regions or more, except those that a table of two columns or more found among the
// lines of one region alone covers (table_covers_global); only regions holding at least two of
// the table's lines and a quarter of them are looked at.
PageWideTables find_page_wide_tables(std::span<const types::ProjectedLine> lines, const tables::RuleSegments& rules,
                                     float page_width, float page_height);

}  // namespace quorrel::markdown_layout::classify
