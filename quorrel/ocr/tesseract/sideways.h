// Pages whose text runs sideways. Tesseract's page segmentation reads such a page as it lies,
// with boxes standing on end and no outline that would tell which way the words run; these helpers
// notice it, turn the raster upright for a second reading, and put the words read there back on
// the raster as sent, as outlines whose top edge runs along the text.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"

namespace quorrel::ocr::tesseract {

// Most words of three or more characters (at least three such words) stand taller than wide.
bool reads_sideways(const std::vector<OcrResult>& words);

// A raster of `height` rows of `width` pixels, `bytes_per_pixel` bytes each, turned clockwise by
// `degrees` (90, 180 or 270); its sides swap for a quarter turn.
std::vector<std::uint8_t> turned_clockwise(std::span<const std::uint8_t> pixels, int width, int height,
                                           int bytes_per_pixel, int degrees);

// Words read on the raster turned clockwise by `degrees`, put back on the raster as sent (`width`
// × `height` pixels): each box becomes four corners, top-left, top-right, bottom-right and
// bottom-left of the upright word, and its box the corners' bounds.
void unturn_words(std::vector<OcrResult>& words, int degrees, int width, int height);

}  // namespace quorrel::ocr::tesseract
