/*
 * Computes medians by sorting its own copy of the values and picking by position, so the caller's
 * list keeps its order.
 */
#include "base/numeric/median.h"

#include <algorithm>

#include "base/numeric/numeric.h"

namespace zyvocr::base::numeric {

std::optional<float> median(std::vector<float> values) {
  if (values.empty()) return std::nullopt;
  std::stable_sort(values.begin(), values.end(), TotalOrderLess{});
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) * 0.5f;
}

std::optional<float> upperMedian(std::vector<float> values) {
  if (values.empty()) return std::nullopt;
  // Sorting moves the values and not the storage, so this iterator stays valid and names the
  // sorted element at that index.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::stable_sort(values.begin(), values.end(), TotalOrderLess{});
  return *middle;
}

}  // namespace zyvocr::base::numeric
