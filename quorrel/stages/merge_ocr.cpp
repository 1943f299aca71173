/*
 * Forwards to the merge in ocr_merge, moving the outcomes along while the pages and the error list
 * are updated by reference.
 */
#include "quorrel/stages/merge_ocr.h"

#include <utility>

namespace quorrel::stages {

void merge_ocr(std::vector<types::Page>& pages, std::vector<ocr_merge::PageOcrOutcome> outcomes, bool ocrFailureFatal,
               bool wordBoxes, std::vector<types::PageError>& pageErrors) {
  ocr_merge::merge_ocr_results(pages, std::move(outcomes), ocrFailureFatal, wordBoxes, pageErrors);
}

}  // namespace quorrel::stages
