// The pipeline's OCR triage of one extracted page against the open document.
#pragma once

#include "pdfium/document.h"
#include "quorrel/ocr_merge/page_complexity.h"

namespace quorrel::stages {

// Loads the PDF page of `page`'s number and triages it. Called while the PDFium lock is held.
// Throws QuorrelError ("PDF error: ...") when the page cannot be loaded.
ocr_merge::PageComplexityStats page_complexity(const pdfium::Document& document, const ocr_merge::PageText& page);
ocr_merge::PageComplexityStats page_complexity(const pdfium::Document& document, const types::Page& page);

}  // namespace quorrel::stages
