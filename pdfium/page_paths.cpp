// Page vector paths in viewport space, and the boxes of the page's dark filled shapes.
#include <cmath>

#include "pdfium/page.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/text_page.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

// Fills lighter than this (0.299 R + 0.587 G + 0.114 B on 0-255 channels) are backgrounds and
// panels, not drawn glyphs or rules.
constexpr float kMaxDarkLuminance = 140.0f;
// Fills more transparent than this are tints.
constexpr unsigned kMinOpaqueAlpha = 128;

// The defaults describe a path that paints nothing, which is what PathCollector falls back to when
// the mode cannot be read.
struct DrawMode {
  bool filled = false;
  bool stroked = false;
};

// PDFium's fill mode is a number with 0 for no fill; which fill rule applies is dropped here.
std::optional<DrawMode> draw_mode(FPDF_PAGEOBJECT path) {
  int fillMode = 0;
  FPDF_BOOL stroke = 0;
  if (pdfium().FPDFPath_GetDrawMode(path, &fillMode, &stroke) == 0) return std::nullopt;
  return DrawMode{fillMode != 0, stroke != 0};
}

// Takes the PDFium getter as a parameter because the stroke and fill colour readers share one
// signature.
std::optional<std::uint32_t> packed(FPDF_BOOL (*read)(FPDF_PAGEOBJECT, unsigned*, unsigned*, unsigned*, unsigned*),
                                    FPDF_PAGEOBJECT object) {
  unsigned red = 0, green = 0, blue = 0, alpha = 0;
  if (read(object, &red, &green, &blue, &alpha) == 0) return std::nullopt;
  return pack_color(red, green, blue, alpha);
}

// The corners of a rectangle mapped by `matrix`, as their minimum and maximum corner.
std::pair<Point, Point> mapped_box(const Matrix& matrix, float left, float bottom, float right, float top) {
  // All four corners are needed, as a rotation moves the extremes to other corners. With x' = -y
  // and y' = x, the box (0, 0)-(2, 1) gives (0, 0), (0, 2), (-1, 0) and (-1, 2), so the result is
  // (-1, 0)-(0, 2).
  const Point corners[] = {matrix.apply(left, bottom), matrix.apply(right, bottom), matrix.apply(left, top),
                           matrix.apply(right, top)};
  Point low = corners[0], high = corners[0];
  for (const Point& p : corners) {
    low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y)};
    high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y)};
  }
  return {low, high};
}

// Gathers paths depth first, in the order PDFium lists the objects. `visit` carries the product of
// the enclosing forms' matrices down to `add`, which maps each path to the page and then to the
// viewport. Call `take` after the last visit, since it moves the list out.
class PathCollector {
 public:
  explicit PathCollector(const ViewportTransform& viewport) : viewport_(viewport) {}

  void visit(const PageObject& object, const Matrix& parent, int depth) {
    switch (object.kind()) {
      case PageObjectKind::Path: add(object, parent); break;
      case PageObjectKind::Form: {
        // A form at depth 5 is still opened and its own paths are added, but a form inside it, at
        // depth 6, is passed over.
        if (depth > kMaxPathFormDepth) break;
        // The form's matrix is applied first, then those around it. An unreadable matrix counts as
        // the identity, so the children are still collected.
        const Matrix combined = object.matrix().value_or(Matrix{}).then(parent);
        const std::uint32_t count = object.form_object_count().value_or(0);
        for (std::uint32_t i = 0; i < count; ++i) {
          if (const auto child = object.form_object(i)) visit(*child, combined, depth + 1);
        }
        break;
      }
      default: break;
    }
  }

  std::vector<PathObject> take() { return std::move(paths_); }

 private:
  void add(const PageObject& object, const Matrix& parent) {
    const auto& api = pdfium();
    FPDF_PAGEOBJECT handle = object.handle();
    const Matrix own = object.matrix().value_or(Matrix{});
    float left = 0, bottom = 0, right = 0, top = 0;
    // A path without bounds is left out altogether, even if its segments could be read.
    if (api.FPDFPageObj_GetBounds(handle, &left, &bottom, &right, &top) == 0) return;

    PathObject path;
    // Bounds already include the object's own matrix, so just the enclosing forms' matrix is
    // applied; using `own` here would apply it twice.
    const auto [low, high] = mapped_box(parent, left, bottom, right, top);
    const Point a = viewport_.apply(low.x, low.y);
    const Point b = viewport_.apply(high.x, high.y);
    // The viewport transform can reverse an axis, so the mapped corners are sorted again into
    // minimum and maximum.
    path.x0 = std::fmin(a.x, b.x);
    path.y0 = std::fmin(a.y, b.y);
    path.x1 = std::fmax(a.x, b.x);
    path.y1 = std::fmax(a.y, b.y);
    const DrawMode mode = draw_mode(handle).value_or(DrawMode{});
    path.filled = mode.filled;
    path.stroked = mode.stroked;
    path.stroke_color = packed(api.FPDFPageObj_GetStrokeColor, handle);
    path.fill_color = packed(api.FPDFPageObj_GetFillColor, handle);
    if (api.FPDFPageObj_GetStrokeWidth(handle, &path.stroke_width) == 0) path.stroke_width = 0;

    // Segment points, unlike the bounds, are in the object's own space and need its matrix before
    // the parent's.
    const Matrix toPage = own.then(parent);
    const int count = api.FPDFPath_CountSegments(handle);
    for (int i = 0; i < count; ++i) {
      FPDF_PATHSEGMENT segment = api.FPDFPath_GetPathSegment(handle, i);
      // A segment that cannot be read is skipped and the rest are kept, so `segments` may be
      // shorter than PDFium's count, or empty beside a valid box.
      if (segment == nullptr) continue;
      float x = 0, y = 0;
      if (api.FPDFPathSegment_GetPoint(segment, &x, &y) == 0) continue;
      const PathSegmentKind kind = path_segment_kind(api.FPDFPathSegment_GetType(segment));
      if (kind == PathSegmentKind::Unknown) continue;
      const Point onPage = toPage.apply(x, y);
      const Point onView = viewport_.apply(onPage.x, onPage.y);
      path.segments.push_back({onView.x, onView.y, kind, api.FPDFPathSegment_GetClose(segment) != 0});
    }
    paths_.push_back(std::move(path));
  }

  // Held by reference: the transform must outlive the collector, as the local one in path_objects
  // does.
  const ViewportTransform& viewport_;
  std::vector<PathObject> paths_;
};

// Walks forms as PathCollector does, but keeps just boxes, and filters each path by fill, colour
// and size in turn. The page size given must be in the units of the objects' bounds, as the size
// filter and the downward y both rest on it.
class FilledShapeCollector {
 public:
  FilledShapeCollector(float pageWidth, float pageHeight, float minSize, float maxPageFraction)
      : pageWidth_(pageWidth), pageHeight_(pageHeight), minSize_(minSize), maxPageFraction_(maxPageFraction) {}

  void visit(const PageObject& object, const std::optional<Matrix>& parent, int depth) {
    switch (object.kind()) {
      case PageObjectKind::Path: add(object, parent); break;
      case PageObjectKind::Form: {
        if (depth > kMaxFilledShapeFormDepth) break;
        std::optional<Matrix> combined = parent;
        // No parent means nothing to map, so boxes drawn directly by the page stay exactly as
        // PDFium reports them. A form whose matrix cannot be read passes its parent's on
        // unchanged.
        if (const auto own = object.matrix()) combined = parent ? own->then(*parent) : *own;
        const std::uint32_t count = object.form_object_count().value_or(0);
        for (std::uint32_t i = 0; i < count; ++i) {
          if (const auto child = object.form_object(i)) visit(*child, combined, depth + 1);
        }
        break;
      }
      default: break;
    }
  }

  std::vector<FilledShapeBox> take() { return std::move(boxes_); }

 private:
  void add(const PageObject& object, const std::optional<Matrix>& parent) {
    const auto& api = pdfium();
    FPDF_PAGEOBJECT handle = object.handle();
    const auto mode = draw_mode(handle);
    // An unreadable draw mode drops the shape here, while PathCollector keeps such a path as
    // neither filled nor stroked.
    if (!mode || !mode->filled) return;
    unsigned red = 0, green = 0, blue = 0, alpha = 0;
    // Pure red has a luminance of about 76 and passes; pure green, at about 150, is over 140 and
    // is dropped. An alpha of 128 still passes. When the colour cannot be read the shape is kept.
    if (api.FPDFPageObj_GetFillColor(handle, &red, &green, &blue, &alpha) != 0) {
      const float luminance = 0.299f * static_cast<float>(red) + 0.587f * static_cast<float>(green) +
                              0.114f * static_cast<float>(blue);
      if (alpha < kMinOpaqueAlpha || luminance > kMaxDarkLuminance) return;
    }
    float left = 0, bottom = 0, right = 0, top = 0;
    if (api.FPDFPageObj_GetBounds(handle, &left, &bottom, &right, &top) == 0) return;
    if (parent) {
      const auto [low, high] = mapped_box(*parent, left, bottom, right, top);
      left = low.x;
      bottom = low.y;
      right = high.x;
      top = high.y;
    }
    const float width = right - left;
    const float height = top - bottom;
    if (height < minSize_ || width < minSize_) return;
    // Both sides must be over the fraction. On a 600 by 800 page with 0.9, a 590 by 790 background
    // goes, while a rule 600 wide and 10 high passes this test because its height is under 720.
    if (height > pageHeight_ * maxPageFraction_ && width > pageWidth_ * maxPageFraction_) return;
    // The y axis is turned to run downward: on a page 800 high, a shape whose top is at 700 gets y
    // = 100.
    boxes_.push_back({left, pageHeight_ - top, width, height});
  }

  float pageWidth_, pageHeight_, minSize_, maxPageFraction_;
  std::vector<FilledShapeBox> boxes_;
};

}  // namespace

std::vector<PathObject> Page::path_objects(const Edges& viewBox) const {
  const ViewportTransform viewport = viewport_transform(viewBox);
  PathCollector collector(viewport);
  const std::uint32_t count = object_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    // Top-level objects are already in page space, hence the identity as parent. An object that
    // cannot be fetched is skipped without ending the walk.
    if (const auto object = this->object(i)) collector.visit(*object, Matrix{}, 0);
  }
  return collector.take();
}

std::vector<FilledShapeBox> Page::filled_path_bounds(float minSize, float maxPageFraction) const {
  FilledShapeCollector collector(width(), height(), minSize, maxPageFraction);
  const std::uint32_t count = object_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    // Starts with no parent matrix instead of the identity, which lets `add` skip the mapping for
    // top-level shapes.
    if (const auto object = this->object(i)) collector.visit(*object, std::nullopt, 0);
  }
  return collector.take();
}

}  // namespace quorrel::pdfium
