// The OCR failures of one merge and the verdict on them: a failure that leaves a page without
// usable text is reported on the page, and when every page failed that way the parse may fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/types/page.h"

namespace quorrel::ocr_merge {

// The page's native text is too little to stand in for its OCR: under 20 counted bytes, no page
// area, or counted items covering less than 15 % of the page.
bool failure_loses_text(const types::Page& page);

class OcrFailureTally {
 public:
  // One page's recognition failed with `error`. The first failure is written to standard error;
  // a failure that loses text adds the PageError "OCR failed: <error>" to `pageErrors`, which stay
  // in page order.
  void record(const types::Page& page, const std::string& error, std::vector<types::PageError>& pageErrors);

  // A page with no pixels to recognise: written to standard error and reported on the page as
  // "OCR failed: <error>", but not counted among the outcomes `finish` judges.
  void skip(const types::Page& page, const std::string& error, std::vector<types::PageError>& pageErrors);

  // After the last of `outcomes` outcomes (skipped pages left out): when every outcome failed and some failure lost text,
  // throws QuorrelError "OCR failed: OCR failed for all N page(s): <first error>" if `fatal`, else
  // says on standard error that the parse goes on; any failure is then counted on standard error.
  void finish(std::uint64_t outcomes, bool fatal) const;

 private:
  std::uint64_t failures_ = 0;
  std::optional<std::string> firstError_;
  bool losesText_ = false;
};

}  // namespace quorrel::ocr_merge
