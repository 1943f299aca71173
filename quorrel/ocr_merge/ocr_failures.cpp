/*
 * Keeps a running tally of failed recognitions and turns it into one verdict at the end. Recording
 * a failure raises the tally, while a skip only reports the page. The verdict compares the tally
 * with the number of outcomes passed in, so it must come after the last failure and that number
 * must leave skipped pages out.
 */
#include "quorrel/ocr_merge/ocr_failures.h"

#include <algorithm>

#include "base/trace/trace.h"
#include "quorrel/error/error.h"
#include "quorrel/ocr_merge/page_complexity.h"

namespace quorrel::ocr_merge {
namespace {

namespace trace = zyvocr::base::trace;
using error::QuorrelError;

constexpr std::uint64_t kMinTextBytes = 20;
constexpr float kMinCoverage = 0.15f;

}  // namespace

bool failure_loses_text(const types::Page& page) {
  const CountedText counted = counted_text(page.textItems);
  const float area = page.width * page.height;
  // The negated test also catches a NaN area, and returning here keeps the division below from
  // meeting a zero.
  if (counted.bytes < kMinTextBytes || !(area > 0)) return true;
  return counted.area / area < kMinCoverage;
}

namespace {

// Adds "OCR failed: <error>" for the page, keeping the errors in page order.
void addPageError(const types::Page& page, const std::string& error, std::vector<types::PageError>& pageErrors) {
  types::PageError pageError{page.pageNum, QuorrelError::display(QuorrelError::Kind::Ocr, error)};
  // Needs the list already sorted by page. A new error for page 3 lands between 2 and 5, and after
  // an earlier one for page 3.
  const auto at = std::upper_bound(pageErrors.begin(), pageErrors.end(), page.pageNum,
                                   [](std::uint32_t number, const types::PageError& e) { return number < e.pageNum; });
  pageErrors.insert(at, std::move(pageError));
}

}  // namespace

void OcrFailureTally::record(const types::Page& page, const std::string& error,
                             std::vector<types::PageError>& pageErrors) {
  ++failures_;
  if (!firstError_) {
    trace::writeTraceLine("[ocr] failed for page " + std::to_string(page.pageNum) + ": " + error + "\n");
    firstError_ = error;
  }
  // Already counted above, so a page that keeps enough native text still helps make every outcome
  // a failure.
  if (!failure_loses_text(page)) return;
  losesText_ = true;
  addPageError(page, error, pageErrors);
}

void OcrFailureTally::skip(const types::Page& page, const std::string& error,
                           std::vector<types::PageError>& pageErrors) {
  trace::writeTraceLine("[ocr] skipped page " + std::to_string(page.pageNum) + ": " + error + "\n");
  addPageError(page, error, pageErrors);
}

void OcrFailureTally::finish(std::uint64_t outcomes, bool fatal) const {
  if (outcomes > 0 && failures_ == outcomes && losesText_) {
    const std::string message =
        "OCR failed for all " + std::to_string(outcomes) + " page(s): " + firstError_.value_or("");
    // Thrown before the count below is written; otherwise both lines appear.
    if (fatal) throw QuorrelError(QuorrelError::Kind::Ocr, message);
    trace::writeTraceLine("[ocr] " + message +
                          " \u2014 continuing with partial (native-text) results (ocr_failure_fatal=false)\n");
  }
  if (failures_ > 0) {
    trace::writeTraceLine("[ocr] " + std::to_string(failures_) + "/" + std::to_string(outcomes) +
                          " page(s) failed OCR; continuing with partial results\n");
  }
}

}  // namespace quorrel::ocr_merge
