// Recognised text turned back into the page's frame after the page was recognised turned.
#pragma once

#include <span>

#include "quorrel/types/parsed_page.h"

namespace quorrel::stages {

// Maps the boxes of every recognised text item (one with a confidence) and of its word boxes by
// `angle` degrees about the page's centre, in single precision, each box becoming the axis-aligned
// box of its four mapped corners (a NaN corner value ignored). The page's layout blocks, when it has
// them, turn back too: every block's box and every header and row cell's box.
void rotate_back_ocr_boxes(types::ParsedPage& page, float angle);

// rotate_back_ocr_boxes by its `ocrSkew` for every page the OCR merge recorded one for; the other
// pages are left as they are.
void rotate_back_recognised_pages(std::span<types::ParsedPage> pages);
// The same for one page.
void rotate_back_recognised_page(types::ParsedPage& page);

}  // namespace quorrel::stages
