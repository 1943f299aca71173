// A page's classified blocks as the records a parse reports: each block converted, its box and its
// cells' boxes fitted back to the boxes the text had when extracted (on pages whose items
// projection turned), and table cells cut at the page's edges.
#pragma once

#include <span>
#include <vector>

#include "quorrel/layout/layout_block.h"
#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::layout {

// Every block through LayoutBlock::from, in order. When the page has item box pairs, the box of
// every block other than a rule or a figure, and of each of its cells, becomes the union of the
// extracted boxes of the items whose working box has its centre inside it (widened by half a
// point on every side, edges included; NaN values ignored); a box that holds no item's centre
// stays. When the page has a positive, finite size, every cell of a table with a finite box is
// then cut to the page. Never fails.
std::vector<LayoutBlock> blocks_for_page(const types::ParsedPage& page,
                                         std::span<const markdown_layout::blocks::PositionedBlock> blocks);

}  // namespace quorrel::layout
