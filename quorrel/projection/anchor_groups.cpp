/*
 * Finds the x positions that items of a block share, as candidates for column edges. Each upright
 * item is entered by its left edge, right edge and centre; close positions are then merged,
 * members without a vertical neighbour dropped, and positions that text runs across removed.
 * Members are indices into the page's lines, so the same unchanged lines must be passed to every
 * step.
 */
#include "quorrel/projection/anchor_groups.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/numeric/numeric.h"

namespace quorrel::projection {
namespace {

namespace numeric = zyvocr::base::numeric;

// Groups whose positions are at most this many quarter units apart are one column edge.
constexpr std::int64_t kMergeDistance = 8;
// Vertical reach of a member, as a share of the page height, per kind of group: left edges repeat
// far apart (paragraphs), right edges less, centred text only in nearby lines.
constexpr float kLeftRatio = 0.25f;
constexpr float kRightRatio = 0.17f;
constexpr float kCenterRatio = 0.05f;

const types::TextItem& item_of(const std::vector<Line>& lines, const AnchorMember& member) {
  return lines[member.line][member.item].item;
}

void append(std::vector<AnchorMember>& to, std::vector<AnchorMember>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Both bounds are strict, so two members at the same y have nothing between them and count as
// uncrossed. A line is placed by its first item's y alone.
bool pair_is_crossed(const std::vector<Line>& lines, float a, float b, float position) {
  const float low = std::fmin(a, b);
  const float high = std::fmax(a, b);
  for (const Line& line : lines) {
    if (line.empty()) continue;
    const float first_y = line.front().item.y;
    if (!(first_y > low && first_y < high)) continue;
    for (const types::ProjectedTextItem& projected : line) {
      if (projected.item.x < position && position < projected.item.x + projected.item.width) return true;
    }
  }
  return false;
}

}  // namespace

// For example, 10.3 gives 41.2 and so key 41, which stands for 10.25.
std::int32_t anchor_key(float position) { return numeric::roundedSaturatingCast<std::int32_t>(4.0f * position); }

AnchorGroups build_anchor_groups(const std::vector<Line>& lines, const Block& block) {
  AnchorGroups groups;
  for (std::size_t l = block.first; l < block.end && l < lines.size(); ++l) {
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      const types::ProjectedTextItem& projected = lines[l][i];
      if (projected.was_rotated) continue;
      const types::TextItem& item = projected.item;
      const AnchorMember member{l, i};
      groups.left[anchor_key(item.x)].push_back(member);
      groups.right[anchor_key(item.x + item.width)].push_back(member);
      groups.center[anchor_key(item.x + 0.5f * item.width)].push_back(member);
    }
  }
  return groups;
}

void merge_nearby_anchor_groups(AnchorMap& map) {
  // Merging erases map entries, so the loops walk a copy of the keys and look each one up again; a
  // key already merged away is skipped.
  std::vector<std::int32_t> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  for (std::size_t b = 0; b < keys.size(); ++b) {
    const auto base = map.find(keys[b]);
    if (base == map.end()) continue;
    for (std::size_t c = b + 1; c < keys.size(); ++c) {
      // The keys ascend, so the first one too far away ends the search. The difference is taken in
      // 64 bits because saturated keys can lie further apart than 32 bits hold.
      if (std::int64_t{keys[c]} - std::int64_t{keys[b]} > kMergeDistance) break;
      const auto candidate = map.find(keys[c]);
      if (candidate == map.end()) continue;
      // With keys 0, 8 and 16 of sizes 1, 2 and 1, group 0 moves into 8, which as the next base
      // takes 16. With sizes 2, 1 and 1, group 0 takes 8 and stops, and 16 stays apart.
      if (candidate->second.size() > base->second.size()) {
        append(candidate->second, base->second);
        map.erase(base);
        // The base is gone and its iterator invalid; the larger group gets its own turn as base
        // later.
        break;
      }
      append(base->second, candidate->second);
      map.erase(candidate);
    }
  }
}

void delta_min_filter(AnchorMap& map, const std::vector<Line>& lines, float page_height, float ratio) {
  const float limit = page_height * ratio;
  for (auto& entry : map) {
    std::vector<AnchorMember>& members = entry.second;
    // A total order keeps the comparison valid even for NaN, and the stable sort leaves members of
    // equal y in their earlier order.
    std::stable_sort(members.begin(), members.end(), [&lines](const AnchorMember& a, const AnchorMember& b) {
      return numeric::totalOrderLess(item_of(lines, a).y, item_of(lines, b).y);
    });
    // Neighbours are looked up in the unfiltered list, hence the separate result. With a limit of
    // 40, members at y 100, 130 and 200 leave 100 and 130, as 200 is 70 from its neighbour.
    std::vector<AnchorMember> kept;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const float y = item_of(lines, members[i]).y;
      const bool near_before = i > 0 && std::fabs(y - item_of(lines, members[i - 1]).y) < limit;
      const bool near_after = i + 1 < members.size() && std::fabs(y - item_of(lines, members[i + 1]).y) < limit;
      if (near_before || near_after) kept.push_back(members[i]);
    }
    members = std::move(kept);
  }
  std::erase_if(map, [](const auto& entry) { return entry.second.empty(); });
}

void intercept_filter(AnchorMap& map, const std::vector<Line>& lines) {
  std::vector<std::int32_t> crossed;
  for (const auto& [key, members] : map) {
    // A single member has no pair to test, and without this check every_pair would stay true and
    // the group would be removed.
    if (members.size() < 2) continue;
    const float position = static_cast<float>(key) * 0.25f;
    bool every_pair = true;
    for (std::size_t i = 0; i + 1 < members.size() && every_pair; ++i) {
      every_pair = pair_is_crossed(lines, item_of(lines, members[i]).y, item_of(lines, members[i + 1]).y, position);
    }
    if (every_pair) crossed.push_back(key);
  }
  // Erased after the loop, since erasing the current entry would invalidate the iteration.
  for (std::int32_t key : crossed) map.erase(key);
}

AnchorGroups anchor_groups_for_block(const std::vector<Line>& lines, const Block& block, float page_height) {
  AnchorGroups groups = build_anchor_groups(lines, block);
  // Merging comes first so that lone members of close groups can support each other before sparse
  // ones are dropped. The intercept filter comes last because it compares consecutive members and
  // relies on the y order delta_min_filter leaves.
  for (AnchorMap* map : {&groups.left, &groups.right, &groups.center}) merge_nearby_anchor_groups(*map);
  delta_min_filter(groups.left, lines, page_height, kLeftRatio);
  delta_min_filter(groups.right, lines, page_height, kRightRatio);
  delta_min_filter(groups.center, lines, page_height, kCenterRatio);
  for (AnchorMap* map : {&groups.left, &groups.right, &groups.center}) intercept_filter(*map, lines);
  return groups;
}

}  // namespace quorrel::projection
