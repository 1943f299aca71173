// Anchor groups: x positions where items of several lines of a block start (left), end (right)
// or are centred. Groups whose positions lie within two units merge; groups too sparse vertically
// or crossed by text between all their members are dropped. Snapping reads the surviving groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "quorrel/projection/records.h"

namespace quorrel::projection {

// An item of a group: its line index in the page's lines and its index within that line.
struct AnchorMember {
  std::size_t line = 0;
  std::size_t item = 0;

  bool operator==(const AnchorMember&) const = default;
};

// Anchor position in quarter units (round(4 x position), saturating, NaN 0) -> members.
using AnchorMap = std::map<std::int32_t, std::vector<AnchorMember>>;

// The three maps of a block: left edges, right edges, centres.
struct AnchorGroups {
  AnchorMap left;
  AnchorMap right;
  AnchorMap center;
};

std::int32_t anchor_key(float position);

// The block's groups (items re-laid from rotated text take no part), merged and filtered: the
// map building, merge_nearby_anchor_groups, delta_min_filter (ratios 0.25, 0.17, 0.05) and
// intercept_filter over the three maps in turn.
AnchorGroups anchor_groups_for_block(const std::vector<Line>& lines, const Block& block, float page_height);

// The block's groups as built, before merging and filtering.
AnchorGroups build_anchor_groups(const std::vector<Line>& lines, const Block& block);

// Merges every group into a group at most 8 quarter units (two units) above it: the group with
// more members takes the other's members, an equal count keeps the lower key.
void merge_nearby_anchor_groups(AnchorMap& map);

// Keeps, in every group, the members whose y lies within page_height x ratio (exclusive) of the
// member before or after them by y; groups left empty are removed. Members end sorted by y.
void delta_min_filter(AnchorMap& map, const std::vector<Line>& lines, float page_height, float ratio);

// Removes the groups of two or more members whose anchor position is crossed by text between
// every two consecutive members: some line whose first item lies strictly between the two in y
// has an item spanning the position (strictly).
void intercept_filter(AnchorMap& map, const std::vector<Line>& lines);

}  // namespace quorrel::projection
