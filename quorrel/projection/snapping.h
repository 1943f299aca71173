// Snapping and grid placement: which column edge (anchor group) each item of a block follows,
// which of those choices are taken back, how many spaces each item wants in front of it, and at
// which character column every anchor and every free-standing ("floating") item lands.
//
// The steps run once per block in this order: adopt_neighbour_items, drop_small_groups,
// snap_items (record_keys, choose_snap_kinds, right_fixup, left_fixup), assign_should_space,
// make_key_lists. The placement sweep then asks next_anchor / anchor_members / anchor_column
// and floating_column, and calls raise_after_write after every item it writes.
//
// Keys are positions in quarter units (anchor_key); columns are counts of characters of a row.
// Lines and line indices are those of the whole page; a block is a range of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/projection/anchor_groups.h"
#include "quorrel/projection/page_steps.h"
#include "quorrel/projection/records.h"
#include "quorrel/projection/snap_kind.h"

namespace quorrel::projection {

// Key -> column. Before an anchor is placed its entry holds the least column it may take; after,
// its column.
using ColumnMap = std::map<std::int32_t, std::size_t>;

// The column maps of a page. Made empty before the page's first block and kept across its
// blocks, so an anchor of a later block starts from the column an earlier block gave its key.
struct ColumnMaps {
  ColumnMap left;
  ColumnMap right;
  ColumnMap center;
  ColumnMap floating;
};

// The keys of one block still to be placed, ascending. The sweep removes anchor keys from the
// front as it places them; `floating` keeps every free-standing position of the block.
struct KeyLists {
  std::deque<std::int32_t> left;
  std::deque<std::int32_t> right;
  std::deque<std::int32_t> center;
  std::vector<std::int32_t> floating;

  std::deque<std::int32_t>& of(SnapKind kind);
  const std::deque<std::int32_t>& of(SnapKind kind) const;
  bool anchors_left() const { return !left.empty() || !right.empty() || !center.empty(); }
};

// An anchor group of the block, named by its kind and key.
struct AnchorRef {
  SnapKind kind = SnapKind::Left;
  std::int32_t key = 0;

  bool operator==(const AnchorRef&) const = default;
};

// The name traces give a snap kind: "Left", "Right", "Center".
const char* snap_kind_name(SnapKind kind);

// Items of the block that belong to no group of a map join the group whose key lies nearest
// (within 4 units) to their own position, among the keys of the items of the line just above
// and then just below; an earlier find wins a tie. Left, right and centre maps in turn; items
// re-laid from rotated text never join.
void adopt_neighbour_items(AnchorGroups& groups, const std::vector<Line>& lines, const Block& block);

// Removes the groups with fewer than 2 members from the three maps.
void drop_small_groups(AnchorGroups& groups);

// Every member's BoxMeta gets the key of its left, right and centre group.
void record_keys(const AnchorGroups& groups, LineMetas& metas);

// Each item of the block snaps to the kind whose group has most members: Left wins ties and
// also a right group up to 25 % larger; Right wins a tie with Center. No group, no snap.
void choose_snap_kinds(const AnchorGroups& groups, const Block& block, LineMetas& metas);

// Takes back the Right snap of items without a left edge in a right group of at least 10 members
// of which at least 90 % also have a left edge, when the item stands within a quarter page width
// of those members' median x: such a group is a left-aligned column whose ragged right ends
// happen to line up. `quarter_width` is 0.25 W.
void right_fixup(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                 float quarter_width, bool trace);

// Takes back the Left snap of items without a right edge at a left key of at least
// `key_threshold` (about 0.4 W) when at least half of that group's members, and at least 4 of
// them, snap Right. Such items are placed after every anchor of their block.
void left_fixup(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                std::int32_t key_threshold, bool trace);

// record_keys, choose_snap_kinds, right_fixup, left_fixup.
void snap_items(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                const PageWidthMetrics& width, bool trace);

// A pair of consecutive items of the line sits on both sides of the page's middle
// (`half_width`) with a gap of more than two character widths between them.
bool has_middle_gutter(const Line& line, float half_width, float median_width);

// The least number of spaces (0, 1, 2 or 4) each item of the block that is not yet rendered
// wants in front of it on its row, from its gap to the item before it.
void assign_should_space(const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                         const PageWidthMetrics& width, float median_width);

// The keys of the three maps, and the distinct left keys of the block's items that snap to
// nothing and are not rendered.
KeyLists make_key_lists(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block,
                        const LineMetas& metas);

// The anchor with the smallest first key (Left before Right before Center on equal keys);
// nothing when every list is empty.
std::optional<AnchorRef> next_anchor(const KeyLists& keys);

// The block's items not yet rendered that the anchor places, in line and item order: for Left
// the items with that left key snapping neither Right nor Center (items without a snap too), for
// Right and Center the items with that key snapping to that kind.
std::vector<AnchorMember> anchor_members(const AnchorRef& anchor, const Block& block, const LineMetas& metas);

// Spaces still missing in front of an item that wants `should_space` of them at the end of `row`.
std::size_t missing_spaces(std::string_view row, std::size_t should_space);

// The largest column of `map` over all keys at or below `key`; 0 when there is none.
std::size_t largest_column_up_to(const ColumnMap& map, std::int32_t key);

// The column of the anchor (`members` not empty): where the texts start (Left), where their
// middle character falls (Center) or where they end (Right). At least the column its key had
// before, and recorded in the kind's column map.
std::size_t anchor_column(const AnchorRef& anchor, const std::vector<AnchorMember>& members,
                          const std::vector<Line>& lines, const LineMetas& metas, const std::vector<std::string>& rows,
                          ColumnMaps& columns, float median_width, bool trace);

// The column of an item that belongs to no anchor (no snap, or its left snap taken back),
// written at the end of `row`.
std::size_t floating_column(const types::TextItem& item, const BoxMeta& meta, std::string_view row,
                            const ColumnMaps& columns, float median_width);

// After the item `written` has been written to its row: the pending left and right anchors and
// the floating positions at or right of its right edge (and those up to 2 units left of such a
// key) may start no further left than the row's end plus the next item's should_space.
void raise_after_write(const AnchorMember& written, const std::vector<Line>& lines, const LineMetas& metas,
                       const std::vector<std::string>& rows, const KeyLists& keys, ColumnMaps& columns);

}  // namespace quorrel::projection
