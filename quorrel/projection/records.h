// Working records of grid projection shared by its phases: lines, blocks of lines and the
// placement facts of each item of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorrel/projection/snap_kind.h"
#include "quorrel/types/projected_text_item.h"

namespace quorrel::projection {

// One line of the page from left to right; an empty line is a blank line.
using Line = std::vector<types::ProjectedTextItem>;

// A run of lines [first, end) placed together on the grid.
struct Block {
  std::size_t first = 0;
  std::size_t end = 0;

  bool operator==(const Block&) const = default;
};

// Placement facts of one item of a line, kept parallel to the line's items; snapping and grid
// placement set and read them.
struct BoxMeta {
  // Keys of the item's left, right and centre anchor groups.
  std::optional<std::int32_t> left_key;
  std::optional<std::int32_t> right_key;
  std::optional<std::int32_t> center_key;
  std::size_t should_space = 0;  // least number of spaces in front of the item on its row
  std::size_t column = 0;        // column at which the item's text was written
  bool left_unsnapped = false;   // the item's left snap was taken back
  bool rendered = false;         // the item's text has been written to its row
  std::optional<SnapKind> snap;  // the kind of anchor the item snaps to

  bool operator==(const BoxMeta&) const = default;
};

// The placement facts of the page: one list per line, one entry per item of that line.
using LineMetas = std::vector<std::vector<BoxMeta>>;

}  // namespace quorrel::projection
