/*
 * Decides whether a page needs OCR by running a series of tests over its text items and the
 * answers of a PageFacts, each adding a reason when it fires. Text length and the full-page image
 * flag are worked out first because later tests depend on them. The search for outlined text comes
 * last and runs only while no reason has been found. The page needs OCR exactly when the list of
 * reasons is not empty.
 */
#include "quorrel/ocr_merge/page_complexity.h"

#include <cmath>

#include "base/unicode/properties.h"
#include "quorrel/ocr_merge/garbled_scope.h"
#include "quorrel/ocr_merge/letters.h"

namespace quorrel::ocr_merge {
namespace {

namespace unicode = zyvocr::base::unicode;

constexpr float kImageMinSide = 25;
constexpr float kFullPageFraction = 0.9f;
constexpr std::uint64_t kMinTextBytes = 20;
constexpr std::uint64_t kSparseTextBytes = 2000;
constexpr float kSparseCoverage = 0.15f;
// Used by both the render-mode test and the drawing-order test, so changing it moves both.
constexpr float kInvisibleShare = 0.9f;
constexpr float kDarkFillMinSide = 3;
constexpr float kDarkFillMaxPageFraction = 0.9f;
constexpr float kVectorTextArea = 400;

bool isCounted(const types::TextItem& item) { return !item.garbled && !is_garbage_text(item.text); }

// A negative or NaN side counts as 0.
float side(float value) { return value > 0 ? value : 0; }

// The overlap of two boxes when the intersection has a positive width and height, else 0.
float overlap(const types::Rect& a, const types::Rect& b) {
  // Boxes starting at x 0 and x 6, each 10 wide, overlap by min(10, 16) - max(0, 6) = 4. Boxes
  // that are apart give a negative width, which the last line turns into 0.
  const float width = std::fmin(a.x + side(a.width), b.x + side(b.width)) - std::fmax(a.x, b.x);
  const float height = std::fmin(a.y + side(a.height), b.y + side(b.height)) - std::fmax(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

bool isScalarValue(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Share of the visible, non-generated characters drawn in render mode 3 (invisible).
bool textLayerIsInvisible(const std::vector<TextCharFact>& chars) {
  std::uint64_t visible = 0;
  std::uint64_t invisible = 0;
  for (const TextCharFact& c : chars) {
    // Surrogates and values above 0x10FFFF are dropped before the cast, so the whitespace lookup
    // sees only real code points.
    if (c.generated || !isScalarValue(c.unicode)) continue;
    const auto cp = static_cast<char32_t>(c.unicode);
    if (unicode::isWhiteSpace(cp) || cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) continue;
    ++visible;
    // A character whose render mode is absent still counts as visible text but not as invisible,
    // which lowers the share.
    if (c.renderMode == 3) ++invisible;
  }
  return visible > 0 && static_cast<float>(invisible) / static_cast<float>(visible) >= kInvisibleShare;
}

// Nearly all text objects come before the first page-sized image, which then paints over them.
bool textIsBeneathPageImage(const PageFacts& facts) {
  const float width = facts.width();
  const float height = facts.height();
  std::uint64_t texts = 0;
  std::optional<std::uint64_t> textsBeforeImage;
  for (const PageObjectFact& object : facts.objects()) {
    if (!object.kind || !object.bounds) continue;
    if (*object.kind == pdfium::PageObjectKind::Text) {
      ++texts;
    } else if (*object.kind == pdfium::PageObjectKind::Image && !textsBeforeImage) {
      const pdfium::Edges& b = *object.bounds;
      // The height uses the absolute difference because the edges arrive as PDFium reports them.
      // Only the first image that passes fixes the count; with 19 text objects before it and 1
      // after, the share is 19 / 20 = 0.95 and the text counts as covered.
      if (b.right - b.left > kFullPageFraction * width && std::fabs(b.top - b.bottom) > kFullPageFraction * height) {
        textsBeforeImage = texts;
      }
    }
  }
  return textsBeforeImage && texts > 0 &&
         static_cast<float>(*textsBeforeImage) / static_cast<float>(texts) >= kInvisibleShare;
}

// Dark filled area that no text item covers: text drawn as vector outlines.
float uncoveredDarkFillArea(const std::vector<types::Rect>& fills, const std::vector<types::TextItem>& items) {
  float total = 0;
  for (const types::Rect& fill : fills) {
    const float area = fill.width * fill.height;
    if (!(area > 0)) continue;
    float covered = 0;
    for (const types::TextItem& item : items) {
      // Overlaps are added item by item, so items lying on one another count the same spot more
      // than once. Stopping here and clamping below keep a fill's uncovered area from going
      // negative.
      if (covered >= area) break;
      covered += overlap(fill, types::Rect{item.x, item.y, item.width, item.height});
    }
    total += std::fmax(area - covered, 0.0f);
  }
  return total;
}

// A quotient capped at 1, NaN included.
float capped(float quotient) { return quotient <= 1 ? quotient : 1; }

}  // namespace

std::string_view reason_name(ComplexityReason reason) {
  switch (reason) {
    case ComplexityReason::Scanned:
      return "scanned";
    case ComplexityReason::NoText:
      return "no-text";
    case ComplexityReason::SparseText:
      return "sparse-text";
    case ComplexityReason::EmbeddedImages:
      return "embedded-images";
    case ComplexityReason::Garbled:
      return "garbled";
    case ComplexityReason::VectorText:
      return "vector-text";
    case ComplexityReason::AnnotationText:
      return "annotation-text";
    case ComplexityReason::InvisibleTextLayer:
      return "invisible-text-layer";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

CountedText counted_text(const std::vector<types::TextItem>& items) {
  CountedText counted;
  for (const types::TextItem& item : items) {
    if (!isCounted(item)) continue;
    counted.bytes += item.text.size();
    counted.area += item.width * item.height;
  }
  return counted;
}

PageText page_text(const types::Page& page) { return {page.pageNum, page.width, page.height, page.textItems}; }

PageComplexityStats calculate_page_complexity(const PageText& page, const PageFacts& facts) {
  PageComplexityStats stats;
  stats.pageNumber = page.number;
  stats.pageArea = page.width * page.height;
  const bool hasArea = stats.pageArea > 0;

  const CountedText counted = counted_text(page.items);
  stats.textLength = counted.bytes;
  stats.textCoverage = hasArea ? counted.area / stats.pageArea : 0;

  float blockArea = 0;
  float largestBlock = 0;
  for (const types::Rect& image : facts.image_bounds(kImageMinSide)) {
    // On a 612 x 792 page an image must be wider than 550.8 and taller than 712.8 to count as
    // full-page. It is then left out of the block count and areas, so a plain scan does not also
    // get EmbeddedImages.
    if (image.width > kFullPageFraction * page.width && image.height > kFullPageFraction * page.height) {
      stats.fullPageImage = true;
      continue;
    }
    ++stats.imageBlockCount;
    const float area = side(image.width) * side(image.height);
    blockArea += area;
    largestBlock = std::fmax(largestBlock, area);
  }
  stats.hasSubstantialImages = stats.imageBlockCount > 0;
  // Without a positive page area the coverages stay 0, which avoids dividing by zero.
  if (hasArea) {
    stats.imageCoverage = capped(blockArea / stats.pageArea);
    stats.largestImageCoverage = capped(largestBlock / stats.pageArea);
  }

  stats.isGarbled = page_is_garbled(page.items);

  auto& reasons = stats.reasons;
  // 500 bytes covering 10 % of the page are sparse, the same text covering 20 % is not, and 2000
  // bytes or more never are. A page without area has coverage 0, so its length alone decides.
  if (stats.textLength < kMinTextBytes) {
    reasons.push_back(stats.fullPageImage ? ComplexityReason::Scanned : ComplexityReason::NoText);
    if (facts.has_annotation_text()) reasons.push_back(ComplexityReason::AnnotationText);
  } else if (stats.textLength < kSparseTextBytes && stats.textCoverage < kSparseCoverage) {
    reasons.push_back(ComplexityReason::SparseText);
  }
  if (stats.imageBlockCount > 0) reasons.push_back(ComplexityReason::EmbeddedImages);
  if (stats.isGarbled) reasons.push_back(ComplexityReason::Garbled);

  // With less text the page is already Scanned, so only a text layer long enough to be trusted is
  // tested for being hidden. If the characters cannot be read, the drawing order alone decides.
  if (stats.fullPageImage && stats.textLength >= kMinTextBytes) {
    const std::optional<std::vector<TextCharFact>> chars = facts.text_chars();
    if ((chars && textLayerIsInvisible(*chars)) || textIsBeneathPageImage(facts)) {
      reasons.push_back(ComplexityReason::InvisibleTextLayer);
    }
  }

  // Only a page that otherwise needs no OCR is searched for text drawn as outlines.
  if (reasons.empty()) {
    // All text items count as cover here, including those that counted_text leaves out.
    const float uncovered =
        uncoveredDarkFillArea(facts.filled_path_bounds(kDarkFillMinSide, kDarkFillMaxPageFraction), page.items);
    stats.uncoveredVectorArea = uncovered;
    if (uncovered >= kVectorTextArea) reasons.push_back(ComplexityReason::VectorText);
  }

  stats.needsOcr = !reasons.empty();
  return stats;
}

}  // namespace quorrel::ocr_merge
