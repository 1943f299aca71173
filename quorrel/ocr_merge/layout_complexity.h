// Whether a projected page has a layout that plain reading order handles badly: several columns
// (from the page's X-Y cut tree), tables (ruled or aligned in text columns) or dense figures.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorrel/types/parsed_page.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/region.h"

namespace quorrel::ocr_merge {

enum class LayoutReason : std::uint8_t {
  MultiColumn = 0,
  TableLikely = 1,
  DenseGraphics = 2,
};

// "multi-column", "table-likely", "dense-graphics".
std::string_view layout_reason_name(LayoutReason reason);

struct LayoutComplexityStats {
  std::uint64_t columnCount = 1;  // at least 1
  std::uint64_t ruledTableCount = 0;
  float ruledTableCoverage = 0;  // summed area of the ruled tables over the page area, 0 to 1
  std::uint64_t textTableRunCount = 0;
  std::uint64_t figureCount = 0;
  float figureCoverage = 0;  // summed figure area over the page area, 0 to 1
  bool isComplex = false;    // reasons is not empty
  std::vector<LayoutReason> reasons;

  bool operator==(const LayoutComplexityStats&) const = default;
};

// Items in the leaves under `region`.
std::uint64_t region_item_count(const types::Region& region);

// Columns of the tree: side-by-side parts add up, stacked parts give their largest count, and a
// part with fewer than max(ceil(0.15 x total), 8) items counts none.
std::uint64_t count_columns(const types::Region& region, std::uint64_t total);

// The page's record: columns from its region tree, its validated ruled-table rectangles, its
// text-table runs and its figure rectangles. Never fails.
LayoutComplexityStats calculate_layout_complexity(const types::ParsedPage& page);

// The record from the page's tables as already measured: its validated ruled-table rectangles and
// its number of text-table runs.
LayoutComplexityStats layout_complexity_from(const types::ParsedPage& page, std::span<const types::Rect> ruled_tables,
                                             std::uint64_t text_table_runs);

}  // namespace quorrel::ocr_merge
