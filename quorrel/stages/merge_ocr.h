// The pipeline's merge of recognised words into the extracted pages.
#pragma once

#include <vector>

#include "quorrel/ocr_merge/merge_ocr_results.h"

namespace quorrel::stages {

// ocr_merge::merge_ocr_results, as the parse runs it once the OCR window has finished.
void merge_ocr(std::vector<types::Page>& pages, std::vector<ocr_merge::PageOcrOutcome> outcomes, bool ocrFailureFatal,
               bool wordBoxes, std::vector<types::PageError>& pageErrors);

}  // namespace quorrel::stages
