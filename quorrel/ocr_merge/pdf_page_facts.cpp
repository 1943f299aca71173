/*
 * Answers the page triage's questions from one borrowed PDFium page, copying its boxes, characters
 * and objects into plain records. A separate helper turns page numbers counted from 1 into
 * PDFium's int indexes.
 */
#include "quorrel/ocr_merge/pdf_page_facts.h"

#include <climits>
#include <limits>

#include "pdfium/error.h"
#include "pdfium/text_page.h"

namespace quorrel::ocr_merge {

std::vector<types::Rect> PdfPageFacts::image_bounds(float minSide) const {
  std::vector<types::Rect> rects;
  // The infinite upper limit keeps page-sized images in the result; the triage needs them to
  // recognise a scan.
  for (const pdfium::ImageBox& box : page_.image_bounds(minSide, std::numeric_limits<float>::infinity())) {
    rects.push_back({box.x, box.y, box.width, box.height});
  }
  return rects;
}

std::vector<types::Rect> PdfPageFacts::filled_path_bounds(float minSide, float maxPageFraction) const {
  std::vector<types::Rect> rects;
  for (const pdfium::FilledShapeBox& box : page_.filled_path_bounds(minSide, maxPageFraction)) {
    rects.push_back({box.x, box.y, box.width, box.height});
  }
  return rects;
}

bool PdfPageFacts::has_annotation_text() const { return page_.has_annotation_text(); }

std::optional<std::vector<TextCharFact>> PdfPageFacts::text_chars() const {
  try {
    const pdfium::TextPage text = page_.text();
    std::vector<TextCharFact> chars;
    for (const pdfium::TextChar& c : text.chars()) {
      chars.push_back({c.is_generated(), c.unicode(), c.text_render_mode()});
    }
    return chars;
  } catch (const pdfium::PdfiumError&) {
    // An absent list, unlike an empty one, says the text could not be read. Only PDFium's own
    // errors are turned into it; others pass through.
    return std::nullopt;
  }
}

float PdfPageFacts::width() const { return page_.width(); }
float PdfPageFacts::height() const { return page_.height(); }

std::vector<PageObjectFact> PdfPageFacts::objects() const {
  std::vector<PageObjectFact> facts;
  const std::uint32_t count = page_.object_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::optional<pdfium::PageObject> object = page_.object(i);
    if (!object) {
      // An object that cannot be fetched keeps its place as an empty fact, which the triage skips.
      facts.push_back({});
      continue;
    }
    const pdfium::PageObjectKind kind = object->kind();
    facts.push_back({kind == pdfium::PageObjectKind::Unknown ? std::nullopt : std::optional{kind}, object->bounds()});
  }
  return facts;
}

int pdf_page_index(std::uint64_t number) {
  // Page 1 gives index 0, and the highest number accepted is INT_MAX + 1, so the cast below always
  // fits.
  if (number == 0 || number - 1 > static_cast<std::uint64_t>(INT_MAX)) {
    throw pdfium::PdfiumError(pdfium::PdfiumError::Kind::PageNotFound);
  }
  return static_cast<int>(number - 1);
}

}  // namespace quorrel::ocr_merge
