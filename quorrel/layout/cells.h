// Walking the cells of a layout block: its header cells, then its row cells row by row.
#pragma once

#include "quorrel/layout/layout_block.h"

namespace quorrel::layout {

template <class F>
void for_each_cell(LayoutBlock& block, F&& f) {
  if (block.header) {
    for (LayoutCell& cell : *block.header) f(cell);
  }
  if (block.rows) {
    for (auto& row : *block.rows) {
      for (LayoutCell& cell : row) f(cell);
    }
  }
}

}  // namespace quorrel::layout
