// PageFacts answered by a PDFium page.
#pragma once

#include <cstdint>

#include "pdfium/page.h"
#include "quorrel/ocr_merge/page_complexity.h"

namespace quorrel::ocr_merge {

// Borrows the page, which must outlive it; used while the PDFium lock is held.
class PdfPageFacts : public PageFacts {
 public:
  explicit PdfPageFacts(const pdfium::Page& page) : page_(page) {}

  std::vector<types::Rect> image_bounds(float minSide) const override;
  std::vector<types::Rect> filled_path_bounds(float minSide, float maxPageFraction) const override;
  bool has_annotation_text() const override;
  std::optional<std::vector<TextCharFact>> text_chars() const override;
  float width() const override;
  float height() const override;
  std::vector<PageObjectFact> objects() const override;

 private:
  const pdfium::Page& page_;
};

// PDFium's 0-based index of the page numbered `number` (from 1). Throws PdfiumError(PageNotFound)
// for 0 and for numbers beyond PDFium's index range.
int pdf_page_index(std::uint64_t number);

}  // namespace quorrel::ocr_merge
