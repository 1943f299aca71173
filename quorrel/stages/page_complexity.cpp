/*
 * Triages one page by pairing its extracted text with facts read from the matching PDF page. The
 * `types::Page` overload converts its text and delegates, so both share the same translation of
 * PDFium errors into QuorrelError.
 */
#include "quorrel/stages/page_complexity.h"

#include "pdfium/error.h"
#include "quorrel/error/error.h"
#include "quorrel/ocr_merge/pdf_page_facts.h"

namespace quorrel::stages {

ocr_merge::PageComplexityStats page_complexity(const pdfium::Document& document, const ocr_merge::PageText& page) {
  try {
    const pdfium::Page pdfPage = document.page(ocr_merge::pdf_page_index(page.number));
    return ocr_merge::calculate_page_complexity(page, ocr_merge::PdfPageFacts(pdfPage));
  } catch (const pdfium::PdfiumError& e) {
    throw error::QuorrelError(e);
  }
}

ocr_merge::PageComplexityStats page_complexity(const pdfium::Document& document, const types::Page& page) {
  return page_complexity(document, ocr_merge::page_text(page));
}

}  // namespace quorrel::stages
