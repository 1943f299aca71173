/*
 * Sorts the edges, then makes one pass in which an edge either joins the last bin or opens a new
 * one, so earlier bins are never revisited.
 */
#include "quorrel/markdown_layout/tables/edge_bins.h"

#include <algorithm>
#include <cmath>

#include "base/numeric/numeric.h"

namespace quorrel::markdown_layout::tables {

std::vector<EdgeBin> bin_edges(std::vector<float> edges, float reach) {
  std::stable_sort(edges.begin(), edges.end(), zyvocr::base::numeric::TotalOrderLess{});
  std::vector<EdgeBin> bins;
  for (const float edge : edges) {
    // Negated so that a NaN distance opens a new bin. With a reach of 3, edges 10, 12 and 15 give
    // {10, 12}, mean 11, and {15}.
    if (bins.empty() || !(std::fabs(edge - bins.back().mean()) <= reach)) bins.emplace_back();
    bins.back().sum += edge;
    bins.back().count += 1;
  }
  return bins;
}

}  // namespace quorrel::markdown_layout::tables
