/*
 * Measures the geometry that decides whether two regions can be the halves of one table.
 * Consecutive lines with one region path become a leaf with a bounding box; pairs of leaves are
 * then ordered left and right, and a leaf can be tested against a vertical cut. Leaves hold
 * indexes, not lines, so they must be used with the same line list they were built from. The fill
 * ratios feed the prose check on a side.
 */
#include "quorrel/markdown_layout/cross_region/zone.h"

#include <algorithm>
#include <cmath>

namespace quorrel::markdown_layout::cross_region {

namespace {

float right_edge(const types::ProjectedLine& line) { return line.x + std::fmax(line.width, 0.0f); }
float bottom_edge(const types::ProjectedLine& line) { return line.y + std::fmax(line.height, 0.0f); }

// Region paths of siblings: the same non-zero length, equal but for the last element.
bool siblings(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
  // The emptiness test must come first, since a.end() - 1 is invalid on an empty path. The last
  // elements are not compared.
  return !a.empty() && a.size() == b.size() && std::equal(a.begin(), a.end() - 1, b.begin());
}

}  // namespace

std::vector<LeafSpan> leaf_spans(std::span<const types::ProjectedLine> lines) {
  std::vector<LeafSpan> leaves;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const types::ProjectedLine& line = lines[i];
    // Only neighbouring lines are grouped: a path that returns after another one opens a new leaf.
    if (leaves.empty() || lines[leaves.back().first_line].region_path != line.region_path) {
      leaves.push_back(LeafSpan{i, i + 1, line.x, right_edge(line), line.y, bottom_edge(line)});
      continue;
    }
    LeafSpan& leaf = leaves.back();
    leaf.end_line = i + 1;
    leaf.x0 = std::fmin(leaf.x0, line.x);
    leaf.x1 = std::fmax(leaf.x1, right_edge(line));
    leaf.y0 = std::fmin(leaf.y0, line.y);
    leaf.y1 = std::fmax(leaf.y1, bottom_edge(line));
  }
  return leaves;
}

std::optional<LeafPair> side_by_side(std::span<const types::ProjectedLine> lines, std::span<const LeafSpan> leaves,
                                     std::size_t i, std::size_t j) {
  const LeafSpan& a = leaves[i];
  const LeafSpan& b = leaves[j];
  if (b.x0 - 8.0f >= a.x1) return LeafPair{i, j};
  if (a.x0 - 8.0f >= b.x1) return LeafPair{j, i};
  if (!siblings(lines[a.first_line].region_path, lines[b.first_line].region_path)) return std::nullopt;
  const float overlap = std::fmin(a.x1, b.x1) - std::fmax(a.x0, b.x0);
  // Two siblings 100 wide may overlap by 39 but not by 40. The negated comparison also turns down
  // a NaN overlap.
  if (!(overlap < 0.4f * std::fmax(std::fmin(a.width(), b.width()), 1.0f))) return std::nullopt;
  return b.x0 < a.x0 ? LeafPair{j, i} : LeafPair{i, j};
}

bool one_sided(const LeafSpan& leaf, float cut) {
  const float reach = leaf.centre() < cut ? leaf.x1 - cut : cut - leaf.x0;
  // At most 40 % of the leaf's width may reach past the cut, away from its centre's side.
  return std::fmax(reach, 0.0f) <= 0.4f * std::fmax(leaf.width(), 1.0f);
}

SideFill side_fill(std::span<const LineRef> lines, float x_min, float x_max) {
  if (lines.empty()) return SideFill{};
  std::vector<float> widths;
  float heights = 0;
  float top = lines.front().get().y;
  float bottom = bottom_edge(lines.front().get());
  for (const types::ProjectedLine& l : lines) {
    widths.push_back(l.width);
    heights += l.height;
    top = std::fmin(top, l.y);
    bottom = std::fmax(bottom, bottom_edge(l));
  }
  // Five labels 40 wide and a note 30 wide, on a side 40 wide and 510 high, give 40 / 40 = 1.00
  // and 60 / 510 = 0.12.
  return SideFill{median(std::move(widths)) / std::fmax(x_max - x_min, 1.0f), heights / std::fmax(bottom - top, 1.0f)};
}

}  // namespace quorrel::markdown_layout::cross_region
