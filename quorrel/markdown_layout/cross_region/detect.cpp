#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

namespace quorrel::markdown_layout::cross_region {

std::optional<CrossRegionMerge> find_cross_region_table_merge(std::span<const types::ProjectedLine> lines) {
  return find_cross_region_table_merge_with(lines, [](std::span<const types::ProjectedLine> fused) {
    return tables::detect_tables_impl(fused, true);
  });
}

}  // namespace quorrel::markdown_layout::cross_region
