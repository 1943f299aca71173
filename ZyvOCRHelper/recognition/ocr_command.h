// The "ocr" command: one page on the calling thread, or a list of pages of one document on a pool
// of workers bounded by the memory one page is expected to need, each finished page optionally
// reported at once as a progress line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/recognition/page_ocr.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

// The arguments of one page's recognition, as the command hands them to page OCR.
struct OCRPageWork {
  const std::string& path;  // the request's path as received
  const std::string& kind;  // the resolved kind
  std::int64_t pageIndex = 0;
  const std::string& type;  // the resolved type
  double rotation = 0;
  const SettingsPayload& settings;
  const platform::pdfkit::Document* pdfDocument = nullptr;  // the worker's own handle, or none
  // The PDF page drawn ahead for recognition, or none (the page is then drawn when it is read).
  RenderedPdfPage* renderedAhead = nullptr;
  // Bytes the page may use while it is read; 0: the worker pool's whole budget.
  std::uint64_t memoryAllowance = 0;
};

// What the command takes from its surroundings; tests replace single members.
struct OCRCommandServices {
  std::function<OCRPagePayload(const OCRPageWork&)> recognizePage;
  // Writes one progress line; throws when it cannot.
  std::function<void(const OCRProgressPayload&)> writeProgressLine;
  std::function<std::uint64_t()> physicalMemory;
  std::function<std::int64_t()> activeProcessors;
  // Draws a PDF page for recognition at the requested rotation within the memory allowance.
  std::function<Image(const platform::pdfkit::Document& document, const std::string& path, std::int64_t pageIndex,
                      double rotation, std::uint64_t memoryAllowance)>
      drawPdfPage;

  // Page OCR, the protocol channel and the machine's own values.
  static OCRCommandServices system();
};

// Carries out one request and returns the final response (the caller writes it). Throws
// HelperError for a document that cannot be opened or an invalid page index, and otherwise the
// error of the first page that failed. In stream-only mode (progress lines with no pages in the
// response) a progress line that cannot be written fails the request, since that page would
// otherwise be lost; in other modes the failed line is ignored.
OCRResponse ocr(const OCRRequest& request);
OCRResponse ocr(const OCRRequest& request, const OCRCommandServices& services);

}  // namespace zyvocr
