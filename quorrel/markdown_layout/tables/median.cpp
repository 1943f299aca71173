#include "quorrel/markdown_layout/tables/median.h"

#include <algorithm>
#include <vector>

#include "base/numeric/numeric.h"

namespace quorrel::markdown_layout::tables {

std::optional<float> upper_median(std::span<const float> values) {
  if (values.empty()) return std::nullopt;
  std::vector<float> sorted(values.begin(), values.end());
  std::stable_sort(sorted.begin(), sorted.end(), zyvocr::base::numeric::TotalOrderLess{});
  return sorted[sorted.size() / 2];
}

}  // namespace quorrel::markdown_layout::tables
