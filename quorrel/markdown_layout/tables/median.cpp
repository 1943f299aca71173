/*
 * Copies the borrowed values into a vector and leaves the choice of element to the shared
 * upperMedian.
 */
#include "quorrel/markdown_layout/tables/median.h"

#include <vector>

#include "base/numeric/median.h"

namespace quorrel::markdown_layout::tables {

std::optional<float> upper_median(std::span<const float> values) {
  return zyvocr::base::numeric::upperMedian(std::vector<float>(values.begin(), values.end()));
}

}  // namespace quorrel::markdown_layout::tables
