// `PageOcrOutcome`: one page's OCR state, from the moment its raster is handed to a recogniser
// until the merge writes its words into the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/ocr_merge/render.h"

namespace quorrel::ocr_merge {

struct PageOcrOutcome {
  std::uint64_t page_number = 0;  // 1-based, as the raster's
  float dpi = 0;
  bool supplementary = false;
  bool invisible_text_layer = false;
  // Empty until the recognition succeeds.
  std::vector<ocr::OcrResult> results;
  // The display text of the recognition's error; absent unless it failed.
  std::optional<std::string> error;
  // The page had no pixels to recognise (OcrRaster::unrenderable, also in `error`): it is reported
  // on its own and never counts towards every page having failed.
  bool unrenderable = false;

  // The outcome of a raster just handed out: its page and flags, no results, no error.
  static PageOcrOutcome pending(const OcrRaster& raster) {
    PageOcrOutcome outcome;
    outcome.page_number = raster.page_number;
    outcome.dpi = raster.dpi;
    outcome.supplementary = raster.supplementary;
    outcome.invisible_text_layer = raster.invisible_text_layer;
    return outcome;
  }
};

}  // namespace quorrel::ocr_merge
