// The skew of a scanned page, measured from the top edges of its recognised words.
#pragma once

#include <optional>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"

namespace quorrel::ocr_merge {

// The angle in degrees (positive when the text runs down to the right in raster pixels) by which
// the page's lines slope, or nothing. Each word with a polygon whose top edge is at least four
// times as long as its left edge and no steeper than 45° votes with its top edge's length; the
// answer is the weighted median of at least three votes when it lies between 0.3° and 10° in
// magnitude (smaller slopes are not worth undoing, larger ones are not skew).
std::optional<float> estimate_skew(const std::vector<const ocr::OcrResult*>& words);

}  // namespace quorrel::ocr_merge
