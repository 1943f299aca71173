// text_clip: which characters of a page a clipping path hides. Once per page it finds, for every
// text object, the rectangle its clip paths (and those of the form objects around it) cut the page
// to; then each character is hidden exactly when it lies wholly outside its object's rectangle.
// Only clips that are provably axis-aligned rectangles count: any other shape hides nothing.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "pdfium/page.h"
#include "pdfium/page_object.h"
#include "pdfium/sys/types.h"
#include "pdfium/text_page.h"

namespace quorrel::text_clip {

// A clip rectangle in page space. Left and bottom are the minimum, right and top the maximum; an
// intersection of disjoint rectangles leaves left above right or bottom above top (an empty clip).
struct ClipRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

// Form objects nested deeper than this are not looked into.
inline constexpr int kMaxClipDepth = 64;

// The rectangle a clip path encloses under `matrix`, when the path is one: four or five segments,
// a move-to then line-tos, only the last closing, with a fifth point (if any) equal to the first;
// the four edges alternate between horizontal and vertical. None for any other path.
std::optional<ClipRect> clip_path_rect(const pdfium::ClipPath& path, const pdfium::Matrix& matrix);

class TextClip {
 public:
  TextClip() = default;
  // Builds the map for one page. Never fails: a page without usable clips gives an empty map.
  explicit TextClip(const pdfium::Page& page);

  // The character lies entirely outside its text object's clip (grown by a small tolerance), or
  // that clip is empty. Generated characters and characters without a usable box are never hidden.
  bool hides(const pdfium::CharRef& character) const;

  // The clip recorded for a text object, if any.
  std::optional<ClipRect> clip_of(FPDF_PAGEOBJECT textObject) const;
  bool empty() const { return clips_.empty(); }

 private:
  void walk(const pdfium::PageObject& object, const pdfium::Matrix& matrix, std::optional<ClipRect> inherited,
            int depth);

  std::unordered_map<FPDF_PAGEOBJECT, ClipRect> clips_;
};

}  // namespace quorrel::text_clip
