// The vector side of a page's extraction: its path objects as graphic primitives (filled boxes and
// stroked segments) and, when asked, as vector graphics (shapes without nested same-colour
// duplicates, and horizontal and vertical lines merged along their axis).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/page_pictures.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/rect.h"

namespace quorrel::extract {

// A packed PDFium colour (red in the lowest byte) as colour text ("ff000000" opaque black).
std::string color_text(std::uint32_t packed);

// Every filled path's box, then, for a stroked path, its straight segments, in path order.
std::vector<types::GraphicPrimitive> graphic_primitives(const std::vector<pdfium::PathObject>& paths);

// The shapes and lines of the page's stroked or filled paths. With the page's content bounds,
// white fill-only paths touching them (and white fill-only paths overlapping such a path drawn
// just before) are backgrounds: they keep their shape but give no lines.
types::VectorGraphics vector_graphics(const std::vector<pdfium::PathObject>& paths,
                                      const std::optional<types::Rect>& contentBounds);

// A line before merging, with the position of its path among the drawn paths, which is also the
// position of that path's shape.
struct LineCandidate : types::VectorLine {
  std::uint64_t shape_index = 0;
};

// Merges candidates on the same axis coordinate (y1 for horizontal lists, x1 for vertical ones,
// within 0.001) whose spans touch and whose stroke or fill agree; drops those lying on an edge of
// a shape that was dropped as a nested duplicate. `candidates` are sorted by axis coordinate,
// then span start; `shapes` and `kept` are indexed by shape index.
std::vector<types::VectorLine> merge_axis_lines(std::vector<LineCandidate> candidates, bool horizontal,
                                                const std::vector<types::VectorShape>& shapes,
                                                const std::vector<bool>& kept);

// A box as its minimum and maximum corner.
struct BoxEdges {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// True when the boxes overlap or touch (within 0.001).
bool rects_overlap(const BoxEdges& a, const BoxEdges& b);

}  // namespace quorrel::extract
