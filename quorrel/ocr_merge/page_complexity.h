// Which pages need OCR and why: the triage of one extracted page from its native text items and a
// few questions put to PDFium (PageFacts), so that the rules can be tested without a PDF.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdfium/page_object.h"
#include "quorrel/ocr_merge/layout_complexity.h"
#include "quorrel/types/page.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/text_item.h"

namespace quorrel::ocr_merge {

enum class ComplexityReason : std::uint8_t {
  Scanned = 0,
  NoText = 1,
  SparseText = 2,
  EmbeddedImages = 3,
  Garbled = 4,
  VectorText = 5,
  AnnotationText = 6,
  InvisibleTextLayer = 7,
};

// "scanned", "no-text", "sparse-text", "embedded-images", "garbled", "vector-text",
// "annotation-text", "invisible-text-layer".
std::string_view reason_name(ComplexityReason reason);

struct PageComplexityStats {
  std::uint64_t pageNumber = 0;
  std::uint64_t textLength = 0;  // UTF-8 bytes of the counted items (neither flagged nor garbage)
  float textCoverage = 0;        // counted item area / pageArea, not clamped
  bool hasSubstantialImages = false;
  std::uint64_t imageBlockCount = 0;  // images of at least 25 points a side that are not full-page
  float imageCoverage = 0;
  float largestImageCoverage = 0;
  bool fullPageImage = false;  // an image over 90 % of the page's width and of its height
  // Dark filled area not covered by text, square points; present only when that test ran.
  std::optional<float> uncoveredVectorArea;
  bool isGarbled = false;
  float pageArea = 0;
  bool needsOcr = false;  // reasons is not empty
  std::vector<ComplexityReason> reasons;
  // The page's layout triage, attached by the pipeline once the page is projected.
  std::optional<LayoutComplexityStats> layout;

  bool operator==(const PageComplexityStats&) const = default;
};

// One character of the page's text layer.
struct TextCharFact {
  bool generated = false;
  std::uint32_t unicode = 0;  // possibly not a Unicode scalar value
  std::optional<int> renderMode;
};

// One top-level page object, in content order. Absent kind or bounds: PDFium could not say.
struct PageObjectFact {
  std::optional<pdfium::PageObjectKind> kind;
  std::optional<pdfium::Edges> bounds;  // page space, edges as PDFium reports them
};

// What the triage asks PDFium about a page. Rectangles are in the page's top-left-origin space.
class PageFacts {
 public:
  virtual ~PageFacts() = default;
  // Image objects at least `minSide` points on both sides (no page-size limit).
  virtual std::vector<types::Rect> image_bounds(float minSide) const = 0;
  // Dark, mostly opaque filled paths at least `minSide` points a side and at most `maxPageFraction`
  // of the page.
  virtual std::vector<types::Rect> filled_path_bounds(float minSide, float maxPageFraction) const = 0;
  // A visible annotation other than a popup holds a text object in its appearance.
  virtual bool has_annotation_text() const = 0;
  // The characters of the page's text layer; none when it cannot be built.
  virtual std::optional<std::vector<TextCharFact>> text_chars() const = 0;
  // Page size as PDFium reports it, points.
  virtual float width() const = 0;
  virtual float height() const = 0;
  virtual std::vector<PageObjectFact> objects() const = 0;
};

// The extracted page being triaged: its number, size in points and native text items.
struct PageText {
  std::uint64_t number = 0;
  float width = 0;
  float height = 0;
  const std::vector<types::TextItem>& items;
};

// The native text a page is judged by: items neither flagged for Unicode-map errors nor garbage
// text, their UTF-8 bytes and their summed box areas (square points).
struct CountedText {
  std::uint64_t bytes = 0;
  float area = 0;
};
CountedText counted_text(const std::vector<types::TextItem>& items);

// The view of an extracted page that the triage reads; it borrows the page's items.
PageText page_text(const types::Page& page);

// Never fails: a question PDFium cannot answer only switches its test off.
PageComplexityStats calculate_page_complexity(const PageText& page, const PageFacts& facts);

}  // namespace quorrel::ocr_merge
