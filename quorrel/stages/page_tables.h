// The tables of one projected page, found as the page classifier finds them when it takes the
// page's lines as one region.
#pragma once

#include <cstddef>
#include <vector>

#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::stages {

struct PageTables {
  std::size_t ruled_runs = 0;  // ruled tables found before reconciling
  std::size_t text_runs = 0;   // text tables found before reconciling (those between rules included)
  // The ruled and text runs reconciled into one list; line indices refer to the page's lines.
  std::vector<markdown_layout::tables::TableRun> tables;
  // Then the tables the region cut split, fused again: at most three merges, each found on the
  // lines the ones before it left (their runs' line indices refer to the merge's own lines).
  std::vector<markdown_layout::cross_region::CrossRegionMerge> merges;
};

// Never fails.
PageTables page_tables(const types::ParsedPage& page);

}  // namespace quorrel::stages
