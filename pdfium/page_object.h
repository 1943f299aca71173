// The objects a page draws (text, paths, images, shadings, forms): their kind, bounds, matrix,
// clip paths, and the objects inside a form object. Borrowed from their page, never released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

enum class PageObjectKind { Text, Path, Image, Shading, Form, Unknown };

struct Point {
  float x = 0;
  float y = 0;
};

// PDF order: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(float x, float y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  // This matrix applied first, then `outer` (an object's matrix followed by its form's).
  Matrix then(const Matrix& outer) const {
    return {a * outer.a + b * outer.c, a * outer.b + b * outer.d, c * outer.a + d * outer.c,
            c * outer.b + d * outer.d, e * outer.a + f * outer.c + outer.e, e * outer.b + f * outer.d + outer.f};
  }
};

// Four edges of a rectangle as PDFium reports them (not reordered).
struct Edges {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

enum class PathSegmentKind : std::uint8_t { MoveTo = 0, LineTo = 1, BezierTo = 2, Unknown = 3 };

// One segment of a clip path, its point untransformed (the object's own space).
struct RawPathSegment {
  std::optional<Point> point;
  bool close = false;
  PathSegmentKind kind = PathSegmentKind::Unknown;
};

using ClipPath = std::vector<RawPathSegment>;

// Clip paths hold at most this many segments in all; a larger clip reads as none.
inline constexpr int kMaxClipSegments = 1024;

// PDFium's segment type (0 line-to, 1 Bézier-to, 2 move-to) as our kind.
PathSegmentKind path_segment_kind(int pdfiumType);

// Used while the page it belongs to is loaded. An object inside a form object carries the page of
// that form object.
class PageObject {
 public:
  PageObject(FPDF_PAGEOBJECT object, FPDF_PAGE page) : object_(object), page_(page) {}

  PageObjectKind kind() const;
  // Bounds in page space (in the form's space for an object inside a form); none when PDFium
  // cannot tell.
  std::optional<Edges> bounds() const;
  std::optional<Matrix> matrix() const;
  // The object's clip as paths of segments; an empty list when the clip has no paths; none when
  // the library has no clip entry points, the object no clip, or a read fails or exceeds
  // kMaxClipSegments.
  std::optional<std::vector<ClipPath>> clip_paths() const;
  // For a form object: how many objects it holds directly.
  std::optional<std::uint32_t> form_object_count() const;
  std::optional<PageObject> form_object(std::size_t index) const;

  FPDF_PAGEOBJECT handle() const { return object_; }
  FPDF_PAGE page() const { return page_; }

 private:
  FPDF_PAGEOBJECT object_;
  FPDF_PAGE page_;
};

// PDFium's object type (1 to 5) as our kind; anything else is Unknown.
PageObjectKind page_object_kind(int pdfiumType);

}  // namespace quorrel::pdfium
