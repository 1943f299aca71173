/*
 * Weighs items by text length and arranges their indices, leaving the items in place; group_rows
 * looks only at the current row, so it needs indices already sorted by y to gather whole rows.
 */
#include "quorrel/projection/xy_common.h"

#include <algorithm>

#include "base/numeric/numeric.h"
#include "quorrel/projection/text_measure.h"

namespace quorrel::projection {

using zyvocr::base::numeric::totalOrderKey;

std::size_t item_weight(const types::TextItem& item) { return std::max<std::size_t>(character_count(item.text), 1); }

std::vector<std::size_t> sorted_by_y_then_x(const Items& items, std::span<const std::size_t> indices) {
  std::vector<std::size_t> sorted(indices.begin(), indices.end());
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    const types::TextItem& left = items[a].item;
    const types::TextItem& right = items[b].item;
    // Plain float comparison with a NaN would break the strict weak ordering that the sort
    // requires.
    const auto ly = totalOrderKey(left.y);
    const auto ry = totalOrderKey(right.y);
    if (ly != ry) return ly < ry;
    return totalOrderKey(left.x) < totalOrderKey(right.x);
  });
  return sorted;
}

std::vector<std::vector<std::size_t>> group_rows(const Items& items, std::span<const std::size_t> indices,
                                                 float tolerance) {
  std::vector<std::vector<std::size_t>> rows;
  float row_y = 0;
  for (const std::size_t index : indices) {
    const float y = items[index].item.y;
    // The row's y stays that of its first item, so slow drift still ends a row: with tolerance 5,
    // 100 and 104 share one and 107 opens the next.
    if (rows.empty() || std::fabs(y - row_y) > tolerance) {
      rows.emplace_back();
      row_y = y;
    }
    rows.back().push_back(index);
  }
  return rows;
}

}  // namespace quorrel::projection
