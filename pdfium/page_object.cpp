/*
 * Reads page objects through PDFium's C functions and turns their status codes, null handles and
 * negative counts into empty optionals. Each call asks PDFium afresh, as nothing but the two
 * handles is kept. A form's children come back as the same type, so callers can descend through
 * nested forms with the same methods.
 */
#include "pdfium/page_object.h"

#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

PageObjectKind page_object_kind(int pdfiumType) {
  switch (pdfiumType) {
    case 1: return PageObjectKind::Text;
    case 2: return PageObjectKind::Path;
    case 3: return PageObjectKind::Image;
    case 4: return PageObjectKind::Shading;
    case 5: return PageObjectKind::Form;
    default: return PageObjectKind::Unknown;
  }
}

// The numbers can't simply be cast: PDFium's 0 is a line, while 0 in PathSegmentKind is MoveTo.
PathSegmentKind path_segment_kind(int pdfiumType) {
  switch (pdfiumType) {
    case 0: return PathSegmentKind::LineTo;
    case 1: return PathSegmentKind::BezierTo;
    case 2: return PathSegmentKind::MoveTo;
    default: return PathSegmentKind::Unknown;
  }
}

PageObjectKind PageObject::kind() const { return page_object_kind(pdfium().FPDFPageObj_GetType(object_)); }

std::optional<Edges> PageObject::bounds() const {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (pdfium().FPDFPageObj_GetBounds(object_, &left, &bottom, &right, &top) == 0) return std::nullopt;
  // PDFium fills left, bottom, right, top; Edges is declared left, top, right, bottom, so the
  // order changes here.
  return Edges{left, top, right, bottom};
}

std::optional<Matrix> PageObject::matrix() const {
  FS_MATRIX m{};
  if (pdfium().FPDFPageObj_GetMatrix(object_, &m) == 0) return std::nullopt;
  return Matrix{m.a, m.b, m.c, m.d, m.e, m.f};
}

std::optional<std::vector<ClipPath>> PageObject::clip_paths() const {
  const auto& api = pdfium();
  // These four entry points may be absent from the loaded library, so all are tested before the
  // first is called.
  if (!api.FPDFPageObj_GetClipPath || !api.FPDFClipPath_CountPaths || !api.FPDFClipPath_CountPathSegments ||
      !api.FPDFClipPath_GetPathSegment) {
    return std::nullopt;
  }
  FPDF_CLIPPATH clip = (*api.FPDFPageObj_GetClipPath)(object_);
  if (clip == nullptr) return std::nullopt;
  const int pathCount = (*api.FPDFClipPath_CountPaths)(clip);
  // PDFium reports -1 paths for the clip of an object that is not clipped.
  if (pathCount == -1) return std::vector<ClipPath>{};
  // The segment limit also caps the number of paths, which keeps the reserve below small even when
  // many paths are empty.
  if (pathCount < 0 || pathCount > kMaxClipSegments) return std::nullopt;

  std::vector<ClipPath> paths;
  paths.reserve(static_cast<std::size_t>(pathCount));
  // One budget is shared by all paths: if the first uses 1,000 of the 1,024, a second with 25
  // exceeds the 24 left and the whole clip reads as none, never as a shortened one.
  int budget = kMaxClipSegments;
  for (int path = 0; path < pathCount; ++path) {
    const int segmentCount = (*api.FPDFClipPath_CountPathSegments)(clip, path);
    if (segmentCount < 0 || segmentCount > budget) return std::nullopt;
    budget -= segmentCount;
    ClipPath& segments = paths.emplace_back();
    segments.reserve(static_cast<std::size_t>(segmentCount));
    for (int index = 0; index < segmentCount; ++index) {
      FPDF_PATHSEGMENT segment = (*api.FPDFClipPath_GetPathSegment)(clip, path, index);
      if (segment == nullptr) return std::nullopt;
      Point point;
      if (api.FPDFPathSegment_GetPoint(segment, &point.x, &point.y) == 0) return std::nullopt;
      segments.push_back(RawPathSegment{point, api.FPDFPathSegment_GetClose(segment) != 0,
                                        path_segment_kind(api.FPDFPathSegment_GetType(segment))});
    }
  }
  return paths;
}

std::optional<std::uint32_t> PageObject::form_object_count() const {
  const int count = pdfium().FPDFFormObj_CountObjects(object_);
  if (count < 0) return std::nullopt;
  return static_cast<std::uint32_t>(count);
}

std::optional<PageObject> PageObject::form_object(std::size_t index) const {
  FPDF_PAGEOBJECT child = pdfium().FPDFFormObj_GetObject(object_, static_cast<unsigned long>(index));
  if (child == nullptr) return std::nullopt;
  // The child gets this object's page handle, so it too is usable just while that page is loaded.
  return PageObject(child, page_);
}

}  // namespace quorrel::pdfium
