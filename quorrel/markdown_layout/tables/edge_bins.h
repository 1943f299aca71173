// Left edges gathered into bins: the edges in ascending order (total order of floats), each joining
// the bin before it while it lies within a reach of that bin's mean. The mean is the sum over the
// count, summed in member order, so that the reach test does not depend on how a running mean would
// round.
#pragma once

#include <cstddef>
#include <vector>

namespace quorrel::markdown_layout::tables {

struct EdgeBin {
  float sum = 0;
  std::size_t count = 0;

  float mean() const { return sum / static_cast<float>(count); }
};

std::vector<EdgeBin> bin_edges(std::vector<float> edges, float reach);

}  // namespace quorrel::markdown_layout::tables
