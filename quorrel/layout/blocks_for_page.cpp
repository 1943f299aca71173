/*
 * Converts positioned Markdown blocks into layout blocks and corrects their boxes for one page. If
 * the page has rotated item boxes, the boxes of blocks and cells are refitted to the input boxes
 * of the items centred in them; rules and figures keep theirs. Table cells are then clamped to the
 * page when its size is usable. Clamping comes second because a refit replaces the box and would
 * undo it.
 */
#include "quorrel/layout/blocks_for_page.h"

#include <cmath>

#include "quorrel/layout/cells.h"

namespace quorrel::layout {

namespace {

// How far a block's box is widened on every side before the item centres are tested against it.
constexpr float kSlack = 0.5f;

// The union of the extracted boxes of the items centred in `box`; unchanged when none is.
void fit_box(types::Rect& box, std::span<const types::ItemBoxPair> pairs) {
  // The search area is in the coordinates of pair.working, while the result is in those of
  // pair.input. A box at x 10 with width 20 takes centres from 9.5 to 30.5.
  const float left = box.x - kSlack;
  const float top = box.y - kSlack;
  const float right = box.x + box.width + kSlack;
  const float bottom = box.y + box.height + kSlack;
  bool any = false;
  // fmin and fmax return the other operand when one is NaN, so the first real coordinate replaces
  // these start values.
  float min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
  for (const types::ItemBoxPair& pair : pairs) {
    const float cx = pair.working.x + pair.working.width / 2;
    const float cy = pair.working.y + pair.working.height / 2;
    // Written as a negation so that a NaN centre, for which the comparisons are false, is skipped.
    if (!(cx >= left && cx <= right && cy >= top && cy <= bottom)) continue;
    any = true;
    const types::Rect& in = pair.input;
    min_x = std::fmin(min_x, in.x);
    min_y = std::fmin(min_y, in.y);
    max_x = std::fmax(max_x, in.x + in.width);
    max_y = std::fmax(max_y, in.y + in.height);
  }
  if (any) box = types::Rect{min_x, min_y, max_x - min_x, max_y - min_y};
}

void fit_optional(std::optional<types::Rect>& box, std::span<const types::ItemBoxPair> pairs) {
  if (box) fit_box(*box, pairs);
}

bool finite(const types::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// The part of a finite box that lies on a page `width` by `height`.
void clamp_box(types::Rect& r, float width, float height) {
  const float right = std::fmin(width, std::fmax(0.0f, r.x + r.width));
  const float bottom = std::fmin(height, std::fmax(0.0f, r.y + r.height));
  // The far edges are computed first because they need the old x and y. On a page 100 wide, x -5
  // with width 20 becomes 0 and 15, and x 120 with width 10 becomes 100 and 0. Capping x at right
  // keeps the width from going negative.
  r.x = std::fmin(right, std::fmax(0.0f, r.x));
  r.y = std::fmin(bottom, std::fmax(0.0f, r.y));
  r.width = right - r.x;
  r.height = bottom - r.y;
}

}  // namespace

std::vector<LayoutBlock> blocks_for_page(const types::ParsedPage& page,
                                         std::span<const markdown_layout::blocks::PositionedBlock> blocks) {
  std::vector<LayoutBlock> out;
  out.reserve(blocks.size());
  for (const auto& positioned : blocks) out.push_back(LayoutBlock::from(positioned));

  const std::span<const types::ItemBoxPair> pairs = page.rotated_item_boxes;
  if (!pairs.empty()) {
    for (LayoutBlock& block : out) {
      if (block.kind == "rule" || block.kind == "figure") continue;
      fit_optional(block.bbox, pairs);
      for_each_cell(block, [&](LayoutCell& cell) { fit_optional(cell.bbox, pairs); });
    }
  }

  // A page width or height of 0 would collapse the cells to nothing, so without a usable size they
  // keep their boxes.
  const bool sized = page.width > 0 && std::isfinite(page.width) && page.height > 0 && std::isfinite(page.height);
  if (sized) {
    for (LayoutBlock& block : out) {
      if (block.kind != "table" && block.kind != "merged_table") continue;
      for_each_cell(block, [&](LayoutCell& cell) {
        // fmax would turn a NaN coordinate into 0 and make a broken box look valid, so boxes that
        // are not finite are left as they are.
        if (cell.bbox && finite(*cell.bbox)) clamp_box(*cell.bbox, page.width, page.height);
      });
    }
  }
  return out;
}

}  // namespace quorrel::layout
