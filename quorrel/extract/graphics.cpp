/*
 * Turns a page's path objects into two independent results: a flat list of filled boxes and
 * stroked segments, and a tidied set of lines and shapes. For the second, the drawn paths become
 * shapes, repeated fills are marked as dropped, and straight segments outside the white background
 * become line candidates, which are sorted and merged along each axis. Shapes, background marks
 * and keep flags share one index, the position among drawn paths, and each candidate carries it
 * back to its shape. The shapes must therefore stay in place until both merges are done.
 */
#include "quorrel/extract/graphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/trace/format.h"

namespace quorrel::extract {

namespace {

using pdfium::PathObject;
using pdfium::PathSegmentKind;
using types::VectorLine;
using types::VectorShape;

// A closing segment shorter than this adds nothing to a stroke.
constexpr float kMinClosingLength = 0.01f;
// Coordinates this close are the same (boxes nesting, lines on one axis, spans touching).
constexpr float kSame = 0.001f;
// A segment whose ends differ by less than this across its run is horizontal (or vertical).
constexpr float kAxisSlack = 1.0f;
// A white background path lies this close to an edge of the content bounds.
constexpr float kBoundsSlack = 1.0f;

std::optional<std::string> color(const std::optional<std::uint32_t>& packed) {
  if (!packed) return std::nullopt;
  return color_text(*packed);
}

BoxEdges edges_of(const PathObject& path) { return {path.x0, path.y0, path.x1, path.y1}; }

// The mask leaves out the top byte, so 0x80FFFFFF counts as white just as 0xFFFFFFFF does.
bool is_white_fill_only(const PathObject& path) {
  return path.filled && !path.stroked && path.fill_color && (*path.fill_color & 0x00FFFFFFu) == 0x00FFFFFFu;
}

bool touches_bounds(const PathObject& path, const types::Rect& bounds) {
  return std::fabs(path.x0 - bounds.x) < kBoundsSlack || std::fabs(path.y0 - bounds.y) < kBoundsSlack ||
         std::fabs(path.x1 - (bounds.x + bounds.width)) < kBoundsSlack ||
         std::fabs(path.y1 - (bounds.y + bounds.height)) < kBoundsSlack;
}

// Whether `a` lies in `b`. The slack is applied on both sides of each comparison, so `a` may stick
// out by about 0.002.
bool inside(const types::Rect& a, const types::Rect& b) {
  return a.x + kSame >= b.x - kSame && a.y + kSame >= b.y - kSame && b.x + b.width + kSame >= a.x + a.width - kSame &&
         b.y + b.height + kSame >= a.y + a.height - kSame;
}

bool fill_only_with_color(const VectorShape& shape) { return shape.fill && !shape.stroke && shape.fillColor; }

// Drops a fill-only shape that lies inside (or around) the same-colour fill-only shapes drawn
// right after it: PDF producers paint one box several times, or a cell inside its own row.
std::vector<bool> keep_flags(const std::vector<VectorShape>& shapes) {
  std::vector<bool> kept(shapes.size(), true);
  for (std::size_t p = 0; p < shapes.size(); ++p) {
    if (!kept[p] || !fill_only_with_color(shapes[p])) continue;
    for (std::size_t q = p + 1; q < shapes.size(); ++q) {
      if (!kept[q]) continue;
      // Another colour or a stroke ends the run: a box painted after it may be there to cover it,
      // and is no mere repeat.
      if (!fill_only_with_color(shapes[q]) || shapes[q].fillColor != shapes[p].fillColor) break;
      // This direction is tested first, so of two equal boxes the earlier one stays.
      if (inside(shapes[q].bbox, shapes[p].bbox)) {
        kept[q] = false;
      } else if (inside(shapes[p].bbox, shapes[q].bbox)) {
        // The scan goes on with the dropped shape as its measure. For boxes 10, 20 and 15 wide
        // from the same corner, the first falls to the second, and the second then drops the third
        // on its own turn.
        kept[p] = false;
      } else {
        break;
      }
    }
  }
  return kept;
}

VectorShape shape_of(const PathObject& path) {
  VectorShape shape;
  shape.bbox = {path.x0, path.y0, path.x1 - path.x0, path.y1 - path.y0};
  shape.stroke = path.stroked;
  shape.fill = path.filled;
  // A colour is reported only for a paint the path really uses, whatever else the path object
  // holds.
  if (path.stroked) shape.strokeColor = color(path.stroke_color);
  if (path.filled) shape.fillColor = color(path.fill_color);
  shape.hasCurve = std::any_of(path.segments.begin(), path.segments.end(),
                               [](const pdfium::PathSegment& s) { return s.kind == PathSegmentKind::BezierTo; });
  return shape;
}

// The horizontal and vertical straight segments of a path.
void add_candidates(const PathObject& path, std::uint64_t shapeIndex, std::vector<LineCandidate>& horizontal,
                    std::vector<LineCandidate>& vertical) {
  LineCandidate base;
  base.stroke = path.stroked;
  base.fill = path.filled;
  if (path.stroked) {
    base.strokeWidth = path.stroke_width;
    base.strokeColor = color(path.stroke_color);
  }
  if (path.filled) base.fillColor = color(path.fill_color);
  base.shape_index = shapeIndex;
  // Each segment holds only its end point, so a line runs from the previous segment's point, and
  // the first segment can only be a start.
  for (std::size_t i = 1; i < path.segments.size(); ++i) {
    const pdfium::PathSegment& previous = path.segments[i - 1];
    const pdfium::PathSegment& segment = path.segments[i];
    if (segment.kind != PathSegmentKind::LineTo) continue;
    LineCandidate line = base;
    // Tested before the vertical case, so a segment shorter than the slack both ways counts as
    // horizontal. The run is put in ascending order while the heights stay in drawing order: from
    // (50, 100.4) to (10, 100) gives x 10 to 50, `y1` 100.4 and `y2` 100.
    if (std::fabs(segment.y - previous.y) < kAxisSlack) {
      line.x1 = std::fmin(previous.x, segment.x);
      line.x2 = std::fmax(previous.x, segment.x);
      line.y1 = previous.y;
      line.y2 = segment.y;
      horizontal.push_back(std::move(line));
    } else if (std::fabs(segment.x - previous.x) < kAxisSlack) {
      line.y1 = std::fmin(previous.y, segment.y);
      line.y2 = std::fmax(previous.y, segment.y);
      line.x1 = previous.x;
      line.x2 = segment.x;
      vertical.push_back(std::move(line));
    }
  }
}

bool can_merge(const LineCandidate& c, const LineCandidate& other, float& tolerance) {
  if (c.stroke != other.stroke) return false;
  if (c.stroke) {
    if (std::fabs(c.strokeWidth.value_or(0) - other.strokeWidth.value_or(0)) > kSame) return false;
    // An unknown stroke colour matches any other, whereas fill colours below must agree even in
    // being absent.
    if (c.strokeColor && other.strokeColor && *c.strokeColor != *other.strokeColor) return false;
    // Strokes may be as far apart as they are wide and still join: at width 2 the tolerance is
    // 2.001.
    tolerance = c.strokeWidth ? *c.strokeWidth + kSame : kSame;
    return true;
  }
  if (!c.fill || !other.fill || c.fillColor != other.fillColor) return false;
  tolerance = kSame;
  return true;
}

}  // namespace

std::string color_text(std::uint32_t packed) {
  return zyvocr::base::trace::colorText(zyvocr::base::trace::argbFromPackedRGBA(packed));
}

// A path both filled and stroked gives its bounding box first and then its segments. Curves are
// not drawn here, but they still move the current point.
std::vector<types::GraphicPrimitive> graphic_primitives(const std::vector<PathObject>& paths) {
  std::vector<types::GraphicPrimitive> primitives;
  for (const PathObject& path : paths) {
    if (path.filled) {
      primitives.push_back(types::RectPrimitive{color(path.fill_color), color(path.stroke_color), path.x0, path.y0,
                                                path.x1 - path.x0, path.y1 - path.y0});
    }
    if (!path.stroked || path.segments.empty()) continue;
    const std::optional<std::string> strokeColor = color(path.stroke_color);
    const auto stroke = [&](float x1, float y1, float x2, float y2) {
      primitives.push_back(types::StrokePrimitive{strokeColor, x1, y1, x2, y2, path.stroke_width});
    };
    const pdfium::PathSegment& first = path.segments.front();
    float x = first.x, y = first.y;
    std::optional<pdfium::Point> start;
    if (first.kind == PathSegmentKind::MoveTo) start = pdfium::Point{x, y};
    for (std::size_t i = 1; i < path.segments.size(); ++i) {
      const pdfium::PathSegment& segment = path.segments[i];
      switch (segment.kind) {
        case PathSegmentKind::MoveTo: start = pdfium::Point{segment.x, segment.y}; break;
        case PathSegmentKind::LineTo:
          stroke(x, y, segment.x, segment.y);
          // Points (0, 0), (10, 0), (10, 10) with a close on the last get a third stroke back to
          // (0, 0). An outline that already returned to its start gets none, as the distance is 0.
          if (segment.close && start && std::hypot(segment.x - start->x, segment.y - start->y) > kMinClosingLength) {
            stroke(segment.x, segment.y, start->x, start->y);
          }
          break;
        default: break;
      }
      // Done for every kind of segment, so a line after a curve begins where the curve ended.
      x = segment.x;
      y = segment.y;
    }
  }
  return primitives;
}

// Says that the boxes are not apart on either axis; boxes that only share an edge count as
// overlapping.
bool rects_overlap(const BoxEdges& a, const BoxEdges& b) {
  return !(b.x1 < a.x0 - kSame || b.x0 > a.x1 + kSame || b.y1 < a.y0 - kSame || b.y0 > a.y1 + kSame);
}

types::VectorGraphics vector_graphics(const std::vector<PathObject>& paths,
                                      const std::optional<types::Rect>& contentBounds) {
  // Drawn paths with their position among all paths.
  std::vector<std::pair<std::size_t, const PathObject*>> drawn;
  for (std::size_t n = 0; n < paths.size(); ++n) {
    if (paths[n].stroked || paths[n].filled) drawn.emplace_back(n, &paths[n]);
  }

  std::vector<bool> background(drawn.size(), false);
  if (contentBounds) {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const PathObject& path = *drawn[i].second;
      if (!is_white_fill_only(path)) continue;
      if (touches_bounds(path, *contentBounds)) {
        // Background spreads from a path at the bounds to the white path right after it if the two
        // overlap, and so on down the chain. The positions compared are those among all paths, so
        // even an undrawn path in between breaks it.
        background[i] = true;
      } else if (i > 0 && drawn[i - 1].first + 1 == drawn[i].first && background[i - 1] &&
                 rects_overlap(edges_of(*drawn[i - 1].second), edges_of(path))) {
        background[i] = true;
      }
    }
  }

  std::vector<VectorShape> shapes;
  shapes.reserve(drawn.size());
  for (const auto& [n, path] : drawn) shapes.push_back(shape_of(*path));
  const std::vector<bool> kept = keep_flags(shapes);

  std::vector<LineCandidate> horizontal, vertical;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Background paths give no lines, though their shapes stay in the result. The index passed on
    // is that of `shapes`, not the position among all paths.
    if (!background[i] && drawn[i].second->segments.size() >= 2) add_candidates(*drawn[i].second, i, horizontal, vertical);
  }
  // Ascending by the axis coordinate, then the span start, in the total order of floats.
  using zyvocr::base::numeric::totalOrderKey;
  // The merge stops at the first candidate too far off its axis, which is right only in this
  // order.
  std::stable_sort(horizontal.begin(), horizontal.end(), [](const LineCandidate& a, const LineCandidate& b) {
    return std::pair(totalOrderKey(a.y1), totalOrderKey(a.x1)) < std::pair(totalOrderKey(b.y1), totalOrderKey(b.x1));
  });
  std::stable_sort(vertical.begin(), vertical.end(), [](const LineCandidate& a, const LineCandidate& b) {
    return std::pair(totalOrderKey(a.x1), totalOrderKey(a.y1)) < std::pair(totalOrderKey(b.x1), totalOrderKey(b.y1));
  });

  types::VectorGraphics graphics;
  graphics.lines = merge_axis_lines(std::move(horizontal), true, shapes, kept);
  std::vector<VectorLine> verticalLines = merge_axis_lines(std::move(vertical), false, shapes, kept);
  graphics.lines.insert(graphics.lines.end(), std::make_move_iterator(verticalLines.begin()),
                        std::make_move_iterator(verticalLines.end()));
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // Moved out only now, because both merges read the boxes.
    if (kept[i]) graphics.shapes.push_back(std::move(shapes[i]));
  }
  return graphics;
}

// First removes candidates that belong to dropped shapes, then lets each remaining one absorb the
// later ones it touches. The three accessors let the same code serve both directions.
std::vector<VectorLine> merge_axis_lines(std::vector<LineCandidate> candidates, bool horizontal,
                                         const std::vector<VectorShape>& shapes, const std::vector<bool>& kept) {
  const auto axis = [horizontal](const LineCandidate& c) { return horizontal ? c.y1 : c.x1; };
  const auto start = [horizontal](LineCandidate& c) -> float& { return horizontal ? c.x1 : c.y1; };
  const auto end = [horizontal](LineCandidate& c) -> float& { return horizontal ? c.x2 : c.y2; };

  std::vector<bool> alive(candidates.size(), true);
  // The edges of a dropped duplicate shape are drawn again by the shape that stays.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::uint64_t index = candidates[i].shape_index;
    // An index outside either list leaves the candidate alone, as does a shape that was kept.
    if (index >= shapes.size() || index >= kept.size() || kept[index]) continue;
    const types::Rect& box = shapes[index].bbox;
    const float low = horizontal ? box.y : box.x;
    const float high = horizontal ? box.y + box.height : box.x + box.width;
    const float a = axis(candidates[i]);
    // For a dropped box from y 100 to 120, horizontal lines at 100 and 120 go, while one at 110
    // stays because no box edge replaces it.
    if (std::fabs(a - low) <= kSame || std::fabs(a - high) <= kSame) alive[i] = false;
  }

  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!alive[i]) continue;
    LineCandidate& c = candidates[i];
    // Candidates on one axis coordinate are sorted by exact coordinate first, so a line that
    // grows late (from a candidate a hair off its coordinate) can reach candidates it passed
    // over: scan again until the line stops growing.
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t j = i + 1; j < candidates.size(); ++j) {
        LineCandidate& other = candidates[j];
        // Merging changes only the span of `c`, never its axis coordinate, so no later candidate
        // can come closer again.
        if (!(std::fabs(axis(other) - axis(c)) <= kSame)) break;
        if (!alive[j]) continue;
        float tolerance = kSame;
        if (!can_merge(c, other, tolerance)) continue;
        // Strokes of width 1 spanning 10 to 50 and 50.5 to 90 join into 10 to 90, since 50 + 1.001
        // passes 50.5. A second one starting at 52 would stay separate.
        if (end(c) + tolerance > start(other) && end(other) > start(c) - tolerance) {
          // Must be worked out before the two lines below change the span. Absorbing a line
          // already covered is not growth and asks for no new scan.
          grew = grew || start(other) < start(c) || end(other) > end(c);
          start(c) = std::fmin(start(c), start(other));
          end(c) = std::fmax(end(c), end(other));
          alive[j] = false;
        }
      }
    }
  }

  std::vector<VectorLine> lines;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Only the `VectorLine` part of the candidate is moved into the result.
    if (alive[i]) lines.push_back(static_cast<VectorLine&&>(std::move(candidates[i])));
  }
  return lines;
}

}  // namespace quorrel::extract
