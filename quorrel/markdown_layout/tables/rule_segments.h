// The rules drawn in a page's vector graphics: which strokes and stroked boxes count as horizontal
// or vertical rules, as axis-parallel segments, and collinear pieces merged into one segment per
// rule line. Ruled-table detection, the table rectangles and the text-table bands read them.
#pragma once

#include <utility>
#include <vector>

#include "quorrel/types/graphics.h"

namespace quorrel::markdown_layout::tables {

// A horizontal rule from x0 to x1 (x0 <= x1 unless a coordinate is NaN) at height y.
struct HSegment {
  float x0 = 0;
  float x1 = 0;
  float y = 0;

  bool operator==(const HSegment&) const = default;
};

// A vertical rule from y0 to y1 (y0 <= y1 unless a coordinate is NaN) at x.
struct VSegment {
  float y0 = 0;
  float y1 = 0;
  float x = 0;

  bool operator==(const VSegment&) const = default;
};

struct RuleSegments {
  std::vector<HSegment> h_segments;      // clustered, ascending by y
  std::vector<VSegment> raw_v_segments;  // every vertical piece as drawn, in graphics order
  std::vector<VSegment> v_segments;      // clustered, ascending by x

  bool operator==(const RuleSegments&) const = default;
};

// The rule pieces of `graphics`, in the order the graphics yield them: strokes that run within 1
// point of level (or plumb) over more than 1 point, and the edges of stroked boxes longer than 1
// point. Slanted strokes, dots and boxes that are only filled yield nothing.
std::pair<std::vector<HSegment>, std::vector<VSegment>> extract_h_v_segments(
    const std::vector<types::GraphicPrimitive>& graphics);

// Pieces whose positions lie within 2 points of a cluster's first piece merge into it, spanning
// from the smallest start to the largest end and keeping that first position; the result is
// ascending by position (y for horizontal, x for vertical rules).
std::vector<HSegment> cluster_h_segments(std::vector<HSegment> segments);
std::vector<VSegment> cluster_v_segments(std::vector<VSegment> segments);

RuleSegments extract_rule_segments(const std::vector<types::GraphicPrimitive>& graphics);

}  // namespace quorrel::markdown_layout::tables
