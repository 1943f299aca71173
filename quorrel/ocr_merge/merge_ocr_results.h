// Recognised words written into the extracted pages as ordinary text items (fontName "OCR"): per
// page, the native items the recognition replaces are pruned, pixels become page points, a
// measured skew is undone, noise and words that repeat native text are dropped, texts are cleaned
// and a page whose text runs sideways is turned upright; at the end the OCR failures are judged.
#pragma once

#include <vector>

#include "quorrel/ocr_merge/ocr_outcome.h"
#include "quorrel/types/page.h"

namespace quorrel::ocr_merge {

// Merges `outcomes` (in submission order) into `pages` (found by page number; a later page with
// the same number wins). With `wordBoxes` each OCR item carries one WordBox. A failed page keeps
// its native text; when that text is too little to stand in for the OCR, the page gets the
// PageError "OCR failed: <error>" in `pageErrors` (kept in page order). Native items go only when
// at least one recognised word takes their place; on a page that is not `supplementary` a confident
// word also takes the place of native items under it that hold no letter. A page that had no pixels
// to recognise gets its PageError and is left out of the verdict. Writes "[ocr] ..." lines on failures, and
// "[ocr-merge] ..." traces when QUORREL_DEBUG_OCR is set.
// Throws QuorrelError: an outcome whose page is not among `pages` (pages merged before it keep
// their changes), or, with `ocrFailureFatal`, every outcome failed and some failure lost text.
void merge_ocr_results(std::vector<types::Page>& pages, std::vector<PageOcrOutcome> outcomes, bool ocrFailureFatal,
                       bool wordBoxes, std::vector<types::PageError>& pageErrors);

}  // namespace quorrel::ocr_merge
