/*
 * Maps recognised boxes from a turned page back to the page's own frame. The per-page entry point
 * acts only when a skew is recorded, and the sine, cosine and centre are computed once for all
 * boxes of that page. The skew stays set afterwards, so a second call would turn the boxes again.
 */
#include "quorrel/stages/rotate_back.h"

#include <array>
#include <cmath>
#include <optional>

#include "quorrel/layout/cells.h"

namespace quorrel::stages {

namespace {

struct Turn {
  float s;
  float c;
  float cx;
  float cy;
};

template <typename Box>
void turn_box(Box& box, const Turn& turn) {
  const std::array<std::array<float, 2>, 4> corners{{{box.x, box.y},
                                                     {box.x + box.width, box.y},
                                                     {box.x, box.y + box.height},
                                                     {box.x + box.width, box.y + box.height}}};
  // Starting from NaN lets the first usable corner set each bound, because fmin and fmax return
  // the other operand when one is NaN. If every corner value is NaN, the bound stays NaN.
  float left = NAN, top = NAN, right = NAN, bottom = NAN;
  for (const auto& [x, y] : corners) {
    const float dx = x - turn.cx;
    const float dy = y - turn.cy;
    // With centre (50, 100) and 90 degrees, s is 1 and c about 0, so corner (10, 20) maps to (130,
    // 60). A box at (10, 20) sized 30 by 10 becomes one at (120, 60) sized 10 by 30.
    const float mx = turn.cx + dx * turn.c - dy * turn.s;
    const float my = turn.cy + dx * turn.s + dy * turn.c;
    left = std::fmin(left, mx);
    right = std::fmax(right, mx);
    top = std::fmin(top, my);
    bottom = std::fmax(bottom, my);
  }
  box.x = left;
  box.y = top;
  box.width = right - left;
  box.height = bottom - top;
}

}  // namespace

void rotate_back_ocr_boxes(types::ParsedPage& page, float angle) {
  const float radians = angle * 0.017453292f;
  const Turn turn{std::sin(radians), std::cos(radians), page.width / 2.0f, page.height / 2.0f};
  for (types::TextItem& item : page.textItems) {
    // Items without a confidence are native text, already in the page's frame, so they must not
    // turn.
    if (!item.confidence) continue;
    turn_box(item, turn);
    for (types::WordBox& word : item.words) turn_box(word, turn);
  }
  if (!page.blocks) return;
  const auto turn_optional = [&turn](std::optional<types::Rect>& box) {
    if (box) turn_box(*box, turn);
  };
  for (layout::LayoutBlock& block : *page.blocks) {
    turn_optional(block.bbox);
    layout::for_each_cell(block, [&](layout::LayoutCell& cell) { turn_optional(cell.bbox); });
  }
}

void rotate_back_recognised_pages(std::span<types::ParsedPage> pages) {
  for (types::ParsedPage& page : pages) rotate_back_recognised_page(page);
}

void rotate_back_recognised_page(types::ParsedPage& page) {
  if (page.ocrSkew) rotate_back_ocr_boxes(page, *page.ocrSkew);
}

}  // namespace quorrel::stages
