// `Region`: one node of a page's reading-order tree. The depth-first order of the leaves, children
// in order, is the order in which the page is read: banners above and below columns, columns from
// left to right, blocks from top to bottom. Leaves hold indices into the page's projected items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "quorrel/types/rect.h"

namespace quorrel::types {

struct Region {
  struct Leaf {
    std::vector<std::size_t> items;  // in the order the node received them

    bool operator==(const Leaf&) const = default;
  };
  struct Split {
    // Exactly two: the part before the cut (above, or left), then the part after it.
    std::vector<Region> children;
    // 0 for a horizontal cut (a y position), 1 for a vertical cut (an x position).
    std::uint8_t axis = 0;

    bool operator==(const Split&) const = default;
  };

  Rect bbox;  // the box the node was given
  std::variant<Leaf, Split> node;

  bool operator==(const Region&) const = default;
};

}  // namespace quorrel::types
