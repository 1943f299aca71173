/*
 * Binds the cross-region search to the text-table detector and applies its results to a page. Each
 * pass searches the page as the previous pass left it, so a later merge can take in lines that
 * were already fused.
 */
#include <cstddef>
#include <utility>

#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

namespace quorrel::markdown_layout::cross_region {
namespace {

constexpr int kMaxMergesPerPage = 3;

}  // namespace

std::optional<CrossRegionMerge> find_cross_region_table_merge(std::span<const types::ProjectedLine> lines) {
  return find_cross_region_table_merge_with(lines, [](std::span<const types::ProjectedLine> fused) {
    return tables::detect_tables_impl(fused, true);
  });
}

std::vector<CrossRegionMerge> fuse_cross_region_tables(std::vector<types::ProjectedLine>& lines) {
  std::vector<CrossRegionMerge> merges;
  for (int m = 0; m < kMaxMergesPerPage; ++m) {
    auto merge = find_cross_region_table_merge(lines);
    if (!merge) break;
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(merge->first_line);
    lines.erase(first, lines.begin() + static_cast<std::ptrdiff_t>(merge->end_line));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(merge->first_line), merge->lines.begin(),
                 merge->lines.end());
    // Moved only now: the insert above copied the fused lines, so the stored merge still keeps its
    // own.
    merges.push_back(std::move(*merge));
  }
  return merges;
}

}  // namespace quorrel::markdown_layout::cross_region
