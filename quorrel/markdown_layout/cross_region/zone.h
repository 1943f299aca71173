// The leaf regions of a page's line list, the test that keeps a leaf to one side of a candidate cut,
// and how fully a side's lines fill its box.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::cross_region {

// A maximal run of consecutive lines with equal region path, and the union box of its lines.
struct LeafSpan {
  std::size_t first_line = 0;
  std::size_t end_line = 0;  // exclusive
  float x0 = 0;
  float x1 = 0;
  float y0 = 0;
  float y1 = 0;

  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  float centre() const { return (x0 + x1) / 2; }
};

std::vector<LeafSpan> leaf_spans(std::span<const types::ProjectedLine> lines);

// The leaves of a candidate pair: left, right.
struct LeafPair {
  std::size_t left = 0;
  std::size_t right = 0;
};

// Leaves i < j side by side (at least 8 points apart), or siblings of one cut overlapping by less
// than 40 % of the narrower width, in left-right order; nothing otherwise.
std::optional<LeafPair> side_by_side(std::span<const types::ProjectedLine> lines, std::span<const LeafSpan> leaves,
                                     std::size_t i, std::size_t j);

// Whether the leaf reaches across `cut` by at most 40 % of its width.
bool one_sided(const LeafSpan& leaf, float cut);

// The median line width over the side's width (x_max - x_min, at least 1), and the summed line
// heights over the lines' vertical extent (at least 1).
struct SideFill {
  float wfill = 0;
  float vfill = 0;
};
SideFill side_fill(std::span<const LineRef> lines, float x_min, float x_max);

}  // namespace quorrel::markdown_layout::cross_region
