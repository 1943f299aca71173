/*
 * Finds the columns at which text items are set on a character grid, so that items aligned on the
 * page stay aligned in plain text. Groups of items sharing a left, right or center position are
 * extended from neighbouring lines, thinned out and copied as keys into each item's BoxMeta, where
 * one snap kind is chosen and two fix-ups undo misleading choices. Spacing and the pending key
 * lists are derived from those snaps, so snap_items has to run before them. The column functions
 * then read the rows written so far, and raise_after_write feeds each row's new length back into
 * ColumnMaps for the anchors still pending.
 */
#include "quorrel/projection/snapping.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "quorrel/projection/text_measure.h"

namespace quorrel::projection {
namespace {

namespace numeric = zyvocr::base::numeric;
namespace trace = zyvocr::base::trace;
using types::ProjectedTextItem;
using types::TextItem;

// Adoption: an item joins a group whose position is at most this far (units) from its own.
constexpr float kAdoptReach = 4.0f;
// Starting value for the best distance. It has to stay above kAdoptReach, because the search
// compares with a strict less-than and a group exactly 4 units away must still be able to win.
constexpr float kAdoptNone = 5.0f;
// A group needs this many members to be a column edge.
constexpr std::size_t kMinGroupMembers = 2;
// Left keeps its snap against a right group up to 25 % larger.
constexpr double kLeftOverRightShare = 0.8;
// Right fix-up: a right group of at least this many members, at least this share of them with a
// left edge, is a left-aligned column with ragged ends.
constexpr std::size_t kRightFixupMinMembers = 10;
// Reached exactly at 9 of 10 members, since the test rejects only smaller shares.
constexpr double kRightFixupLeftShare = 0.9;
// Left fix-up: a left group of at least this many members, at least this share of them snapped
// Right, is a right-aligned column whose short entries happen to start together.
constexpr std::size_t kLeftFixupMinMembers = 4;
constexpr double kLeftFixupRightShare = 0.5;
// Gaps up to this (units) need no space; a character width is taken as at least kMinCharWidth.
constexpr float kNoSpaceGap = 2.0f;
// Keeps an item of zero width from giving a character width of zero, against which every gap would
// look wide.
constexpr float kMinCharWidth = 0.1f;
// Anchors and floating items start at most this many columns in from the left margin.
constexpr std::int64_t kMaxBaseColumn = 4;
// A floating item moves towards a column raised for its position by at most this much.
constexpr std::size_t kFloatingStep = 4;
// A raise also reaches pending keys up to this many quarter units (two units) left of a raised one.
constexpr std::int64_t kRaiseReach = 8;
// Texts in trace lines are cut to this many characters.
constexpr std::size_t kTraceTextChars = 30;

using Position = float (*)(const TextItem&);
float left_position(const TextItem& item) { return item.x; }
float right_position(const TextItem& item) { return item.x + item.width; }
float center_position(const TextItem& item) { return item.x + 0.5f * item.width; }

// A block's end is exclusive and may lie past the last line. A block that starts past the last
// line gives an empty loop.
std::size_t end_of(const Block& block, std::size_t line_count) { return std::min(block.end, line_count); }

// Gives 0 both for an item without a key and for a key whose group has been dropped, and looks up
// with find so that asking never creates a group.
std::size_t group_size(const AnchorMap& map, const std::optional<std::int32_t>& key) {
  if (!key) return 0;
  const auto group = map.find(*key);
  return group == map.end() ? 0 : group->second.size();
}

std::string quoted_start(std::string_view text) {
  return "'" + std::string(first_characters(text, kTraceTextChars)) + "'";
}

// Neighbours only suggest keys: the position of an item on the line directly above or below is
// turned into a key, and it counts if the map already has a group there, whether or not that
// neighbour is a member. With an own position of 100, a neighbour whose key is 412 stands for 103,
// is 3 units away and can be adopted. No new group can arise, and lines outside the block are not
// consulted.
void adopt_into(AnchorMap& map, Position position, const std::vector<Line>& lines, const Block& block) {
  std::set<std::pair<std::size_t, std::size_t>> members;
  for (const auto& [key, group] : map) {
    for (const AnchorMember& member : group) members.emplace(member.line, member.item);
  }
  struct Adoption {
    std::int32_t key;
    AnchorMember member;
  };
  std::vector<Adoption> adoptions;
  const std::size_t end = end_of(block, lines.size());
  for (std::size_t l = block.first; l < end; ++l) {
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      const ProjectedTextItem& projected = lines[l][i];
      // An item already in some group of this map stays there, even if a neighbour's group lies
      // closer. Membership is tested by line and item index, so the indices must not shift between
      // grouping and this call.
      if (projected.was_rotated || members.contains({l, i})) continue;
      const float own = position(projected.item);
      float best = kAdoptNone;
      std::optional<std::int32_t> candidate;
      const auto look_at = [&](const Line& neighbour) {
        for (const ProjectedTextItem& other : neighbour) {
          const std::int32_t key = anchor_key(position(other.item));
          if (!map.contains(key)) continue;
          const float distance = std::fabs(static_cast<float>(key) * 0.25f - own);
          // The strict comparison lets the first of two equally near groups win. The line above is
          // looked at before the line below, and each line from its first item on.
          if (distance < best && distance <= kAdoptReach) {
            best = distance;
            candidate = key;
          }
        }
      };
      if (l > block.first) look_at(lines[l - 1]);
      if (l + 1 < end) look_at(lines[l + 1]);
      if (candidate) adoptions.push_back({*candidate, {l, i}});
    }
  }
  // Adopted items go to the end of their group, so members need not be in line order afterwards.
  for (const Adoption& adoption : adoptions) {
    std::vector<AnchorMember>& group = map[adoption.key];
    if (std::find(group.begin(), group.end(), adoption.member) == group.end()) group.push_back(adoption.member);
  }
}

// What right_fixup needs to know of one right group. has_left counts the members that also carry a
// left key, and median_x is taken over those members alone, 0 when there are none.
struct RightGroupStats {
  std::size_t total = 0;
  std::size_t has_left = 0;
  float median_x = 0;
};

struct LeftGroupStats {
  std::size_t total = 0;
  std::size_t right_snapped = 0;
};

// The whole must not be 0. Both fix-ups ensure this by testing the group's minimum size first in
// the same condition.
double share(std::size_t part, std::size_t whole) { return static_cast<double>(part) / static_cast<double>(whole); }

// Spaces wanted between item j and the one before it, judged from the gap in steps. With a
// previous item 50 wide and 10 characters long, a character is 5 wide: a gap of 2 gives 0 (1
// between recognised words), a gap of 8 gives 1, and anything over 10 is decided by nearness and
// the snaps of both items, giving 1, 2 or 4.
std::size_t should_space_of(const Line& line, const std::vector<BoxMeta>& metas, std::size_t j, bool gutter,
                            const PageWidthMetrics& width, float median_width) {
  // The first item has nothing to keep away from. After a rendered item the distance is likewise
  // left at 0.
  if (j == 0 || metas[j - 1].rendered) return 0;
  const TextItem& previous = line[j - 1].item;
  const float gap = line[j].item.x - right_edge(previous);
  // Two recognised words stay two words, however small the page sets its type.
  if (gap <= kNoSpaceGap) return types::is_recognised(previous) && types::is_recognised(line[j].item) ? 1 : 0;
  const auto characters = static_cast<float>(std::max<std::size_t>(character_count(previous.text), 1));
  const float char_width = std::fmax(previous.width / characters, kMinCharWidth);
  if (gap <= 2.0f * char_width) return 1;
  // In a line with a middle gutter a gap must also be within two median widths to count as near,
  // so that the two halves of the page stay visibly apart.
  const bool near = gap < width.tenth_width && (gap <= 2.0f * median_width || !gutter);
  const std::size_t wide = near ? 2 : 4;
  // For pairs with a floating item. A gap over 8 characters is treated like a column gap, except
  // for an item released by left_fixup, which stays with the smaller spacing of 1 or 2.
  const std::size_t narrow = (gap > 8.0f * char_width && !metas[j].left_unsnapped) ? wide : (near ? 1 : 2);
  const std::optional<SnapKind>& own = metas[j].snap;
  const std::optional<SnapKind>& before = metas[j - 1].snap;
  // A left-snapped item opens a column and a right-snapped one closes it, so either makes this gap
  // a column boundary, even when the other item is floating.
  if (own == SnapKind::Left || before == SnapKind::Right) return wide;
  if (!own || !before) return narrow;
  return wide;
}

// Keeps only a small indent from the page position: 2.6 cells give 3, 37 cells give 4, and
// negative positions give 0. Columns further in come from the text already in the rows and from
// earlier anchors.
std::size_t base_column(float position_in_cells) {
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(numeric::roundedSaturatingCast<std::int64_t>(position_in_cells), 0, kMaxBaseColumn));
}

std::size_t trimmed_character_count(std::string_view row) {
  return character_count(row) - trailing_whitespace_count(row);
}

// Columns only ever grow here. A smaller value for a known key is ignored, so the order of raises
// does not matter.
void lift(ColumnMap& map, std::int32_t key, std::size_t column) {
  const auto [entry, inserted] = map.try_emplace(key, column);
  if (!inserted) entry->second = std::max(entry->second, column);
}

// Keys must be in ascending order, as the walk runs from the back and stops at the first key left
// of right_key. With keys 391, 393, 395, 400 and right_key 398, key 400 is raised and takes 395
// and 393 along (5 and 7 away), but not 391 (9 away). If no key reaches right_key, nothing is
// raised, however close the last one is.
template <typename Keys>
void raise_keys(const Keys& keys, ColumnMap& map, std::int32_t right_key, std::size_t column) {
  if (keys.empty() || keys.back() < right_key) return;
  for (std::size_t i = keys.size(); i-- > 0 && keys[i] >= right_key;) {
    lift(map, keys[i], column);
    // Nearly equal keys move together, otherwise an edge a fraction to the left would keep its old
    // column and split from its neighbour. The difference is taken in 64 bits so that it cannot
    // overflow.
    for (std::size_t j = i; j-- > 0 && std::int64_t{keys[i]} - std::int64_t{keys[j]} <= kRaiseReach;) {
      lift(map, keys[j], column);
    }
  }
}

}  // namespace

// Covers the three snapped lists. The floating list has no SnapKind and is reached directly.
std::deque<std::int32_t>& KeyLists::of(SnapKind kind) {
  return kind == SnapKind::Left ? left : (kind == SnapKind::Right ? right : center);
}

const std::deque<std::int32_t>& KeyLists::of(SnapKind kind) const {
  return kind == SnapKind::Left ? left : (kind == SnapKind::Right ? right : center);
}

const char* snap_kind_name(SnapKind kind) {
  switch (kind) {
    case SnapKind::Left:
      return "Left";
    case SnapKind::Right:
      return "Right";
    case SnapKind::Center:
      return "Center";
  }
  return "Left";
}

// Each kind is handled on its own, so one item may join a left and a center group in the same
// pass. Run before drop_small_groups, it lets a group of one gain the second member it needs to
// survive.
void adopt_neighbour_items(AnchorGroups& groups, const std::vector<Line>& lines, const Block& block) {
  adopt_into(groups.left, left_position, lines, block);
  adopt_into(groups.right, right_position, lines, block);
  adopt_into(groups.center, center_position, lines, block);
}

void drop_small_groups(AnchorGroups& groups) {
  for (AnchorMap* map : {&groups.left, &groups.right, &groups.center}) {
    std::erase_if(*map, [](const auto& entry) { return entry.second.size() < kMinGroupMembers; });
  }
}

// Leaves the key of an item in no group as it was. If an item is in several groups of one kind,
// the last group visited sets its key.
void record_keys(const AnchorGroups& groups, LineMetas& metas) {
  const auto record = [&metas](const AnchorMap& map, std::optional<std::int32_t> BoxMeta::*field) {
    for (const auto& [key, members] : map) {
      for (const AnchorMember& member : members) {
        if (member.line < metas.size() && member.item < metas[member.line].size()) {
          metas[member.line][member.item].*field = key;
        }
      }
    }
  };
  record(groups.left, &BoxMeta::left_key);
  record(groups.right, &BoxMeta::right_key);
  record(groups.center, &BoxMeta::center_key);
}

// Larger groups win, and ties favour Left, then Right, then Center. An item whose groups are all
// gone keeps its snap unchanged, which for a fresh BoxMeta means floating.
void choose_snap_kinds(const AnchorGroups& groups, const Block& block, LineMetas& metas) {
  for (std::size_t l = block.first; l < end_of(block, metas.size()); ++l) {
    for (BoxMeta& meta : metas[l]) {
      const std::size_t left = group_size(groups.left, meta.left_key);
      const std::size_t right = group_size(groups.right, meta.right_key);
      const std::size_t center = group_size(groups.center, meta.center_key);
      if (left == 0 && right == 0 && center == 0) continue;
      // With 8 left and 10 right members Left still holds, with 7 against 10 it does not. Left
      // must also be no smaller than the center group: 8 left, 10 right and 9 center give Right.
      const bool left_beats_right =
          left >= right ||
          (left > 0 && right > 0 && static_cast<double>(left) >= kLeftOverRightShare * static_cast<double>(right));
      if (left_beats_right && left >= center) {
        meta.snap = SnapKind::Left;
      } else if (right >= left && right >= center) {
        meta.snap = SnapKind::Right;
      } else {
        meta.snap = SnapKind::Center;
      }
    }
  }
}

// Releases items that are snapped Right only because their line happens to end where others do.
// Such an item has no left key, sits in a large right group whose members nearly all have one, and
// starts within quarter_width of their median x. Group members must be valid indices into both
// lines and metas.
void right_fixup(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                 float quarter_width, bool trace) {
  std::unordered_map<std::int32_t, RightGroupStats> stats;
  for (const auto& [key, members] : groups.right) {
    std::vector<float> xs;
    for (const AnchorMember& member : members) {
      if (metas[member.line][member.item].left_key) xs.push_back(lines[member.line][member.item].item.x);
    }
    const std::size_t with_left = xs.size();
    stats[key] = {members.size(), with_left, numeric::upperMedian(std::move(xs)).value_or(0.0f)};
  }
  const std::size_t end = end_of(block, std::min(lines.size(), metas.size()));
  for (std::size_t l = block.first; l < end; ++l) {
    for (std::size_t i = 0; i < metas[l].size() && i < lines[l].size(); ++i) {
      BoxMeta& meta = metas[l][i];
      if (meta.snap != SnapKind::Right || meta.left_key || !meta.right_key) continue;
      const auto found = stats.find(*meta.right_key);
      if (found == stats.end()) continue;
      const RightGroupStats& group = found->second;
      const TextItem& item = lines[l][i].item;
      if (group.total < kRightFixupMinMembers || share(group.has_left, group.total) < kRightFixupLeftShare ||
          std::fabs(item.x - group.median_x) > quarter_width) {
        continue;
      }
      if (trace) {
        trace::writeTraceLine("[debug] FIXUP unsnap: line=" + std::to_string(l) +
                              " right_anchor=" + std::to_string(*meta.right_key) +
                              " total=" + std::to_string(group.total) + " has_left=" + std::to_string(group.has_left) +
                              " median_x=" + trace::fixed(group.median_x, 1) + " item_x=" + trace::fixed(item.x, 1) +
                              " text=" + quoted_start(item.text) + "\n");
      }
      // Without snap and right key the item is floating: make_key_lists records its x, and
      // anchor_members no longer finds it under the right anchor.
      meta.snap.reset();
      meta.right_key.reset();
    }
  }
}

// The mirror case of right_fixup, limited to left keys at or beyond key_threshold. In a left group
// of 4 with 2 members snapped Right, the members snapped Left that have no right key are released.
void left_fixup(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                std::int32_t key_threshold, bool trace) {
  std::unordered_map<std::int32_t, LeftGroupStats> stats;
  for (const auto& [key, members] : groups.left) {
    LeftGroupStats& group = stats[key];
    group.total = members.size();
    for (const AnchorMember& member : members) {
      if (metas[member.line][member.item].snap == SnapKind::Right) ++group.right_snapped;
    }
  }
  const std::size_t end = end_of(block, std::min(lines.size(), metas.size()));
  for (std::size_t l = block.first; l < end; ++l) {
    for (std::size_t i = 0; i < metas[l].size() && i < lines[l].size(); ++i) {
      BoxMeta& meta = metas[l][i];
      if (meta.snap != SnapKind::Left || meta.right_key || !meta.left_key || *meta.left_key < key_threshold) continue;
      const auto found = stats.find(*meta.left_key);
      if (found == stats.end()) continue;
      const LeftGroupStats& group = found->second;
      if (group.total < kLeftFixupMinMembers || share(group.right_snapped, group.total) < kLeftFixupRightShare) continue;
      if (trace) {
        trace::writeTraceLine("[debug] FIXUP left-unsnap: line=" + std::to_string(l) +
                              " left_anchor=" + std::to_string(*meta.left_key) +
                              " total=" + std::to_string(group.total) +
                              " right_snapped=" + std::to_string(group.right_snapped) +
                              " text=" + quoted_start(lines[l][i].item.text) + "\n");
      }
      meta.snap.reset();
      meta.left_key.reset();
      // Remembered because later steps treat this item differently from other floating ones:
      // should_space_of does not widen its spacing for a large gap, and floating_column does not
      // pull it towards a raised column.
      meta.left_unsnapped = true;
    }
  }
}

// The order matters: the choice of kind reads the recorded keys, and the fix-ups read both the
// keys and the chosen kinds.
void snap_items(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                const PageWidthMetrics& width, bool trace) {
  record_keys(groups, metas);
  choose_snap_kinds(groups, block, metas);
  right_fixup(groups, lines, block, metas, width.quarter_width, trace);
  left_fixup(groups, lines, block, metas, width.key_threshold, trace);
}

// Looks for two adjacent items that lie clear of the page middle on either side. With half_width
// 300 and median_width 5, one ending at 280 and the next starting at 320 qualify, as 40 exceeds
// 10. Only direct neighbours are compared, so the line must run from left to right.
bool has_middle_gutter(const Line& line, float half_width, float median_width) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    const TextItem& a = line[i - 1].item;
    const TextItem& b = line[i].item;
    if (b.x > half_width && right_edge(a) < half_width && b.x - right_edge(a) > 2.0f * median_width) return true;
  }
  return false;
}

// Reads the snaps of an item and its predecessor, so it needs the result of snap_items. Rendered
// items keep the spacing they have.
void assign_should_space(const std::vector<Line>& lines, const Block& block, LineMetas& metas,
                         const PageWidthMetrics& width, float median_width) {
  const std::size_t end = end_of(block, std::min(lines.size(), metas.size()));
  for (std::size_t l = block.first; l < end; ++l) {
    const Line& line = lines[l];
    std::vector<BoxMeta>& line_metas = metas[l];
    if (line_metas.size() != line.size()) continue;
    const bool gutter = has_middle_gutter(line, width.half_width, median_width);
    for (std::size_t j = 0; j < line.size(); ++j) {
      if (line_metas[j].rendered) continue;
      line_metas[j].should_space = should_space_of(line, line_metas, j, gutter, width, median_width);
    }
  }
}

// Takes the snapped keys from the groups, not from the items, so a key can remain although the
// fix-ups released all its members. The floating keys are sorted and made unique here, as
// raise_keys relies on ascending order.
KeyLists make_key_lists(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block,
                        const LineMetas& metas) {
  KeyLists keys;
  for (const auto& entry : groups.left) keys.left.push_back(entry.first);
  for (const auto& entry : groups.right) keys.right.push_back(entry.first);
  for (const auto& entry : groups.center) keys.center.push_back(entry.first);
  const std::size_t end = end_of(block, std::min(lines.size(), metas.size()));
  for (std::size_t l = block.first; l < end; ++l) {
    for (std::size_t i = 0; i < metas[l].size() && i < lines[l].size(); ++i) {
      if (!metas[l][i].snap && !metas[l][i].rendered) keys.floating.push_back(anchor_key(lines[l][i].item.x));
    }
  }
  std::sort(keys.floating.begin(), keys.floating.end());
  keys.floating.erase(std::unique(keys.floating.begin(), keys.floating.end()), keys.floating.end());
  return keys;
}

// Picks the leftmost pending anchor. On equal keys the strict comparison keeps the order Left,
// Right, Center. The key stays in its list, so the caller has to remove it to make progress.
std::optional<AnchorRef> next_anchor(const KeyLists& keys) {
  std::optional<AnchorRef> next;
  for (SnapKind kind : {SnapKind::Left, SnapKind::Right, SnapKind::Center}) {
    const std::deque<std::int32_t>& list = keys.of(kind);
    if (!list.empty() && (!next || list.front() < next->key)) next = AnchorRef{kind, list.front()};
  }
  return next;
}

// An item may hold keys of several kinds but belongs only to the anchor of its snap, which keeps
// it from being placed twice. Rendered items are passed over.
std::vector<AnchorMember> anchor_members(const AnchorRef& anchor, const Block& block, const LineMetas& metas) {
  std::vector<AnchorMember> members;
  for (std::size_t l = block.first; l < end_of(block, metas.size()); ++l) {
    for (std::size_t i = 0; i < metas[l].size(); ++i) {
      const BoxMeta& meta = metas[l][i];
      if (meta.rendered) continue;
      bool member = false;
      switch (anchor.kind) {
        case SnapKind::Left:
          // Unlike the other two kinds, Left also accepts an item with a matching left key and no
          // snap.
          member = meta.left_key == anchor.key && meta.snap != SnapKind::Right && meta.snap != SnapKind::Center;
          break;
        case SnapKind::Right:
          member = meta.right_key == anchor.key && meta.snap == SnapKind::Right;
          break;
        case SnapKind::Center:
          member = meta.center_key == anchor.key && meta.snap == SnapKind::Center;
          break;
      }
      if (member) members.push_back({l, i});
    }
  }
  return members;
}

// Counts spaces already at the end of the row towards the wanted number: a row ending in one space
// that should have 4 needs 3 more. For a wanted 0 or 1, a trailing space is enough.
std::size_t missing_spaces(std::string_view row, std::size_t should_space) {
  if (row.empty()) return should_space;
  if (should_space <= 1) return ends_with_space(row) ? 0 : should_space;
  const std::size_t trailing = trailing_whitespace_count(row);
  if (trailing < should_space) return should_space - trailing;
  return ends_with_space(row) ? 0 : should_space;
}

// Takes the maximum over all keys up to this one, not just the nearest, since a key further left
// may have been pushed to a larger column. Gives 0 when there is no such key.
std::size_t largest_column_up_to(const ColumnMap& map, std::int32_t key) {
  std::size_t largest = 0;
  for (auto entry = map.begin(); entry != map.end() && entry->first <= key; ++entry) {
    largest = std::max(largest, entry->second);
  }
  return largest;
}

// Finds one column for all members, far enough right for the member with the fullest row. For Left
// it is measured to the start of the text, for Center to its middle and for Right to its end.
// Without members only the base column and an earlier raise count. median_width must not be 0.
std::size_t anchor_column(const AnchorRef& anchor, const std::vector<AnchorMember>& members,
                          const std::vector<Line>& lines, const LineMetas& metas, const std::vector<std::string>& rows,
                          ColumnMaps& columns, float median_width, bool trace) {
  const std::size_t base = base_column(static_cast<float>(anchor.key) * 0.25f / median_width);
  std::size_t bound = 0;
  for (const AnchorMember& member : members) {
    const std::string& row = rows[member.line];
    const TextItem& item = lines[member.line][member.item].item;
    const std::size_t should_space = metas[member.line][member.item].should_space;
    const std::size_t text_chars = character_count(item.text);
    std::size_t member_bound = 0;
    switch (anchor.kind) {
      case SnapKind::Left:
        // A row of 10 characters without trailing space and a should_space of 2 give 10 + 2 + 1 =
        // 13.
        member_bound = character_count(row) + missing_spaces(row, should_space) + 1;
        break;
      case SnapKind::Center:
        member_bound = character_count(row) + text_chars / 2 + missing_spaces(row, should_space);
        break;
      case SnapKind::Right:
        // The text must fit after both the row and the left anchors up to its start. For 6
        // characters, a left column of 15, a trimmed row of 10 and a should_space of 2, the end is
        // 6 + max(15, 12) = 21.
        member_bound = text_chars + std::max(largest_column_up_to(columns.left, anchor_key(item.x)),
                                             trimmed_character_count(row) + should_space);
        break;
    }
    bound = std::max(bound, member_bound);
  }
  std::size_t target = std::max(base, bound);
  ColumnMap& own = anchor.kind == SnapKind::Left ? columns.left
                   : anchor.kind == SnapKind::Right ? columns.right
                                                    : columns.center;
  // Honours a raise made by raise_after_write while this key was pending. The result is stored
  // back so that later look-ups see the final column.
  if (const auto earlier = own.find(anchor.key); earlier != own.end()) target = std::max(target, earlier->second);
  own[anchor.key] = target;
  if (trace) {
    std::string samples;
    for (std::size_t m = 0; m < members.size() && m < 2; ++m) {
      if (m > 0) samples += ", ";
      samples += quoted_start(lines[members[m].line][members[m].item].item.text);
    }
    trace::writeTraceLine(std::string("[debug] SNAP ") + snap_kind_name(anchor.kind) +
                          " anchor=" + std::to_string(anchor.key) + " target_x=" + std::to_string(target) +
                          " line_max=" + std::to_string(bound) + " items=" + std::to_string(members.size()) +
                          " samples=" + samples + "\n");
  }
  return target;
}

// Places an item without an anchor. It starts behind the row's text plus its spacing and no
// further left than the left anchors up to its x.
std::size_t floating_column(const TextItem& item, const BoxMeta& meta, std::string_view row, const ColumnMaps& columns,
                            float median_width) {
  const std::size_t start = base_column(item.x / median_width);
  const std::int32_t key = anchor_key(item.x);
  const std::size_t need =
      std::max(trimmed_character_count(row) + meta.should_space, largest_column_up_to(columns.left, key));
  std::size_t target = std::max(start, need);
  if (!meta.left_unsnapped) {
    if (const auto raised = columns.floating.find(key); raised != columns.floating.end() && target < raised->second) {
      // Approaches the raised column in a limited step: from 10 towards 30 it goes to 14, towards
      // 12 it goes to 12. This keeps one long line from pushing loose text far to the right.
      target = std::min(target + kFloatingStep, raised->second);
    }
  }
  return target;
}

// Call this once the item's text is in its row, because the new column is the row's length plus
// the space the next item wants: 40 characters and 2 spaces raise pending keys to at least 42.
// Keys already taken out of the lists are not moved, and center anchors are not raised.
void raise_after_write(const AnchorMember& written, const std::vector<Line>& lines, const LineMetas& metas,
                       const std::vector<std::string>& rows, const KeyLists& keys, ColumnMaps& columns) {
  const std::int32_t right_key = anchor_key(right_edge(lines[written.line][written.item].item));
  const std::vector<BoxMeta>& line_metas = metas[written.line];
  const std::size_t next_space = written.item + 1 < line_metas.size() ? line_metas[written.item + 1].should_space : 0;
  const std::size_t column = character_count(rows[written.line]) + next_space;
  raise_keys(keys.left, columns.left, right_key, column);
  raise_keys(keys.right, columns.right, right_key, column);
  raise_keys(keys.floating, columns.floating, right_key, column);
}

}  // namespace quorrel::projection
