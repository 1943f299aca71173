/*
 * Works out, for each text object on a page, the rectangle its clip paths leave visible, then
 * tests single characters against it. The constructor walks the page's objects, carrying a matrix
 * and the clip so far down into forms, and stores a rectangle under a text object's handle. Both
 * lookups read that map and change nothing. Whatever cannot be read or judged gets no entry or no
 * test box, so doubt leaves text visible. The map is keyed by bare handles, so query it with
 * characters of the same loaded page.
 */
#include "quorrel/text_clip/text_clip.h"

#include <array>
#include <cmath>
#include <utility>

#include "base/unicode/properties.h"

namespace quorrel::text_clip {
namespace {

// Matrices that squash an object to (almost) nothing would make any clip meaningless.
constexpr double kMinDeterminant = 1e-12;
// A box this close to the clip still counts as touching it.
constexpr double kBaseTolerance = 0.001;
// A glyph's tight box may overhang its clip by this share of its loose size before it is hidden.
constexpr double kTightToleranceShare = 0.02;

// The products are taken in double. A scale of 1e-7 on both axes gives a determinant of 1e-14,
// below the limit, so it is refused; 1e-5 gives 1e-10 and passes.
bool usable(const pdfium::Matrix& m) {
  const bool finite = std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
                      std::isfinite(m.e) && std::isfinite(m.f);
  if (!finite) return false;
  const double determinant = static_cast<double>(m.a) * static_cast<double>(m.d) -
                             static_cast<double>(m.b) * static_cast<double>(m.c);
  return std::fabs(determinant) > kMinDeterminant;
}

// Disjoint inputs are not reported: x ranges 0 to 100 and 200 to 300 give left 200, right 100.
// Further intersections only raise left and lower right, so an empty clip stays empty.
ClipRect intersect(const ClipRect& a, const ClipRect& b) {
  return {std::fmax(a.left, b.left), std::fmin(a.top, b.top), std::fmin(a.right, b.right),
          std::fmax(a.bottom, b.bottom)};
}

bool is_scalar_white_space(std::uint32_t unicode) {
  if (unicode > 0x10FFFF || (unicode >= 0xD800 && unicode <= 0xDFFF)) return false;
  return zyvocr::base::unicode::isWhiteSpace(static_cast<char32_t>(unicode));
}

// The box a character is tested with, and how far outside the clip it may reach.
struct TestBox {
  float left = 0, right = 0, bottom = 0, top = 0;
  double tolerance = kBaseTolerance;
};

std::optional<TestBox> test_box(const pdfium::CharRef& character) {
  const std::optional<pdfium::Edges> loose = character.loose_box();
  if (!is_scalar_white_space(character.unicode())) {
    if (const auto tight = character.char_box()) {
      const TestBox box{static_cast<float>(tight->left), static_cast<float>(tight->right),
                        static_cast<float>(tight->bottom), static_cast<float>(tight->top)};
      // An inverted, zero-size or NaN tight box fails here and falls through to the loose box.
      if (box.left < box.right && box.bottom < box.top) {
        TestBox chosen = box;
        if (loose) {
          const double width = std::fabs(static_cast<double>(loose->right) - static_cast<double>(loose->left));
          const double height = std::fabs(static_cast<double>(loose->top) - static_cast<double>(loose->bottom));
          const double size = std::fmax(width, height);
          // An infinite tolerance would keep the glyph from ever being hidden, so a non-finite
          // size leaves the base value.
          if (std::isfinite(size)) chosen.tolerance = kBaseTolerance + kTightToleranceShare * size;
        }
        return chosen;
      }
    }
  }
  if (!loose) return std::nullopt;
  return TestBox{loose->left, loose->right, loose->bottom, loose->top, kBaseTolerance};
}

}  // namespace

std::optional<ClipRect> clip_path_rect(const pdfium::ClipPath& path, const pdfium::Matrix& matrix) {
  // This must come first: back() is undefined on an empty path, and points holds five at most.
  if (path.size() != 4 && path.size() != 5) return std::nullopt;
  if (!path.back().close) return std::nullopt;
  std::array<pdfium::Point, 5> points{};
  for (std::size_t i = 0; i < path.size(); ++i) {
    const pdfium::RawPathSegment& segment = path[i];
    if (!segment.point) return std::nullopt;
    const pdfium::PathSegmentKind wanted = i == 0 ? pdfium::PathSegmentKind::MoveTo : pdfium::PathSegmentKind::LineTo;
    if (segment.kind != wanted) return std::nullopt;
    if (segment.close && i + 1 != path.size()) return std::nullopt;
    // Mapping comes before the edge tests, so a quarter turn still passes while a slanted rotation
    // fails.
    points[i] = matrix.apply(segment.point->x, segment.point->y);
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return std::nullopt;
  }
  if (path.size() == 5 && (points[4].x != points[0].x || points[4].y != points[0].y)) return std::nullopt;

  // 0 horizontal, 1 vertical, per edge p0→p1, p1→p2, p2→p3, p3→p0.
  std::array<int, 4> orientation{};
  for (std::size_t i = 0; i < 4; ++i) {
    const pdfium::Point& from = points[i];
    const pdfium::Point& to = points[(i + 1) % 4];
    // The comparisons are exact. A zero-length edge matches neither branch and rejects the path,
    // as a diagonal does.
    if (from.y == to.y && from.x != to.x) {
      orientation[i] = 0;
    } else if (from.x == to.x && from.y != to.y) {
      orientation[i] = 1;
    } else {
      return std::nullopt;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // The wrap also compares the last edge with the first. Points (0,0), (50,0), (0,0), (0,10)
    // have only straight edges but fold back on themselves, and fail here.
    if (orientation[i] == orientation[(i + 1) % 4]) return std::nullopt;
  }

  ClipRect rect{points[0].x, points[0].y, points[0].x, points[0].y};
  for (std::size_t i = 1; i < 4; ++i) {
    rect.left = std::fmin(rect.left, points[i].x);
    rect.right = std::fmax(rect.right, points[i].x);
    rect.bottom = std::fmin(rect.bottom, points[i].y);
    rect.top = std::fmax(rect.top, points[i].y);
  }
  return rect;
}

TextClip::TextClip(const pdfium::Page& page) {
  const std::uint32_t count = page.object_count();
  for (std::uint32_t index = 0; index < count; ++index) {
    if (const auto object = page.object(index)) walk(*object, pdfium::Matrix{}, std::nullopt, 0);
  }
}

void TextClip::walk(const pdfium::PageObject& object, const pdfium::Matrix& matrix, std::optional<ClipRect> inherited,
                    int depth) {
  if (depth > kMaxClipDepth) return;
  const auto paths = object.clip_paths();
  // Returning early records nothing for this object or, if it is a form, for anything inside it.
  if (!paths) return;
  std::optional<ClipRect> current = std::move(inherited);
  if (!paths->empty()) {
    // Clip paths are mapped by the surrounding matrix, not by the object's own.
    if (!usable(matrix)) return;
    for (const pdfium::ClipPath& path : *paths) {
      const auto rect = clip_path_rect(path, matrix);
      if (!rect) return;
      current = current ? intersect(*current, *rect) : *rect;
    }
  }

  switch (object.kind()) {
    case pdfium::PageObjectKind::Form: {
      const auto own = object.matrix();
      if (!own) return;
      // Children's coordinates go through the form's own matrix first, then through those around
      // it.
      const pdfium::Matrix combined = own->then(matrix);
      if (!usable(combined)) return;
      const auto children = object.form_object_count();
      for (std::uint32_t index = 0; children && index < *children; ++index) {
        if (const auto child = object.form_object(index)) walk(*child, combined, current, depth + 1);
      }
      return;
    }
    case pdfium::PageObjectKind::Text:
      if (current) clips_[object.handle()] = *current;
      return;
    default:
      return;
  }
}

std::optional<ClipRect> TextClip::clip_of(FPDF_PAGEOBJECT textObject) const {
  const auto found = clips_.find(textObject);
  if (found == clips_.end()) return std::nullopt;
  return found->second;
}

bool TextClip::hides(const pdfium::CharRef& character) const {
  if (character.is_generated()) return false;
  if (clips_.empty()) return false;
  const auto object = character.text_object();
  if (!object) return false;
  const auto found = clips_.find(*object);
  if (found == clips_.end()) return false;

  const auto box = test_box(character);
  if (!box) return false;
  // Infinite edges could pass for lying outside, so they are refused. A zero-width box is still
  // judged.
  if (!std::isfinite(box->left) || !std::isfinite(box->right) || !std::isfinite(box->bottom) ||
      !std::isfinite(box->top) || box->left > box->right || box->bottom > box->top) {
    return false;
  }

  const ClipRect& clip = found->second;
  // The side tests alone would miss this: with left 200 and right 100, a box from 90 to 210 is
  // beyond neither edge.
  if (clip.left > clip.right || clip.bottom > clip.top) return true;
  const double t = box->tolerance;
  return static_cast<double>(clip.left) - t > static_cast<double>(box->right) ||
         static_cast<double>(box->left) > static_cast<double>(clip.right) + t ||
         static_cast<double>(clip.bottom) - t > static_cast<double>(box->top) ||
         static_cast<double>(box->bottom) > static_cast<double>(clip.top) + t;
}

}  // namespace quorrel::text_clip
