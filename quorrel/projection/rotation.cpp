#include "quorrel/projection/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>

#include "base/numeric/numeric.h"

namespace quorrel::projection {
namespace {

namespace numeric = zyvocr::base::numeric;
using types::ProjectedTextItem;
using types::TextItem;
using Group = std::vector<std::size_t>;

// Rotations this close to a quarter turn (degrees) are taken as that quarter turn.
constexpr float kSnapTolerance = 2.0f;
// Within a 90/270 rotation, items further apart than this many times the tallest item's height
// belong to different groups.
constexpr float kGroupGapHeights = 3.0f;
// A rotated group whose extent is more than this share of the page height is tall: it is re-laid
// as a band even when it touches other text.
constexpr float kTallShare = 0.4f;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

float circular_distance(float m, float target) {
  const float d = std::fabs(m - target);
  return std::fmin(d, 360.0f - d);
}

float bottom(const TextItem& item) { return item.y + item.height; }

bool is_quarter_turn(std::int32_t rotation) { return rotation == 90 || rotation == 270; }

std::int32_t snapped_rotation_of(const ProjectedTextItem& projected) { return snapped_rotation(projected.item.rotation); }

template <typename Value>
float fold_max(const std::vector<ProjectedTextItem>& items, const Group& group, Value value) {
  float result = -kInfinity;
  for (std::size_t index : group) result = std::fmax(result, value(items[index].item));
  return result;
}

void sort_by_y(const std::vector<ProjectedTextItem>& items, Group& group) {
  std::stable_sort(group.begin(), group.end(), [&items](std::size_t a, std::size_t b) {
    return numeric::totalOrderLess(items[a].item.y, items[b].item.y);
  });
}

std::vector<Group> vertical_lines(const std::vector<ProjectedTextItem>& items, const Group& group);

// The longest stretch of touching text along the quarter-turned lines of `group` (items of one
// line less than half a line's thickness apart form a stretch), and at least the thickest item.
float longest_stretch(const std::vector<ProjectedTextItem>& items, const Group& group) {
  float longest = fold_max(items, group, [](const TextItem& item) { return std::fmax(item.height, item.width); });
  for (const Group& line : vertical_lines(items, group)) {
    float start = kInfinity;
    float end = -kInfinity;
    for (std::size_t index : line) {
      const TextItem& item = items[index].item;
      if (!(item.y <= end + 0.5f * item.width)) start = item.y;
      end = std::fmax(end, bottom(item));
      longest = std::fmax(longest, end - start);
    }
  }
  return longest;
}

// Groups of one snapped rotation each, ordered by y inside, the groups ordered by their smallest
// x. The rotation map is ordered by rotation, so groups with equal smallest x come in ascending
// rotation: the order is the same on every run.
std::vector<Group> build_groups(const std::vector<ProjectedTextItem>& items) {
  std::map<std::int32_t, Group> by_rotation;
  for (std::size_t i = 0; i < items.size(); ++i) by_rotation[snapped_rotation_of(items[i])].push_back(i);

  std::vector<Group> groups;
  for (auto& [rotation, indices] : by_rotation) {
    sort_by_y(items, indices);
    if (!is_quarter_turn(rotation) || indices.size() < 2) {
      groups.push_back(std::move(indices));
      continue;
    }
    // The limit counts in the longest stretch of text along the lines: with one item per glyph
    // an item is a single letter, and the gaps between the cells of a sideways table row would
    // otherwise split one table into several bands.
    const float limit = std::fmax(kGroupGapHeights * longest_stretch(items, indices), 0.0f);
    Group run = {indices.front()};
    for (std::size_t k = 1; k < indices.size(); ++k) {
      const TextItem& previous = items[indices[k - 1]].item;
      if (items[indices[k]].item.y - bottom(previous) > limit) groups.push_back(std::exchange(run, {}));
      run.push_back(indices[k]);
    }
    groups.push_back(std::move(run));
  }

  for (Group& group : groups) sort_by_y(items, group);
  std::vector<float> smallest_x(groups.size(), kInfinity);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t index : groups[g]) smallest_x[g] = std::fmin(smallest_x[g], items[index].item.x);
  }
  std::vector<std::size_t> order(groups.size());
  for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(), [&smallest_x](std::size_t a, std::size_t b) {
    return numeric::totalOrderLess(smallest_x[a], smallest_x[b]);
  });
  std::vector<Group> sorted;
  sorted.reserve(groups.size());
  for (std::size_t g : order) sorted.push_back(std::move(groups[g]));
  return sorted;
}

bool is_tall(const std::vector<ProjectedTextItem>& items, const Group& group, float page_height) {
  if (!(page_height > 0)) return false;
  float top = kInfinity;
  for (std::size_t index : group) top = std::fmin(top, items[index].item.y);
  const float lowest = fold_max(items, group, bottom);
  const float extent = std::fmax(lowest - top, 0.0f);
  return extent > kTallShare * page_height;
}

// Some item of another rotation overlaps a member horizontally and comes within one height of it
// vertically.
bool touches_other_text(const std::vector<ProjectedTextItem>& items, const Group& group, std::int32_t rotation) {
  for (const ProjectedTextItem& other : items) {
    if (snapped_rotation_of(other) == rotation) continue;
    const TextItem& u = other.item;
    for (std::size_t index : group) {
      const TextItem& g = items[index].item;
      const float reach = std::fmax(g.height, u.height);
      if (u.x < g.x + g.width && g.x < u.x + u.width && g.y < u.y + u.height + reach && u.y < g.y + g.height + reach) {
        return true;
      }
    }
  }
  return false;
}

// The members of a quarter-turned group as its lines: members whose x ranges overlap stand in
// one vertical line of text. Lines in order of their smallest x, members in group (y) order.
std::vector<Group> vertical_lines(const std::vector<ProjectedTextItem>& items, const Group& group) {
  Group by_x = group;
  std::stable_sort(by_x.begin(), by_x.end(), [&items](std::size_t a, std::size_t b) {
    return numeric::totalOrderLess(items[a].item.x, items[b].item.x);
  });
  std::vector<Group> lines;
  float reach = -kInfinity;
  for (std::size_t index : by_x) {
    const TextItem& item = items[index].item;
    if (lines.empty() || !(item.x < reach)) {
      lines.emplace_back();
      reach = -kInfinity;
    }
    lines.back().push_back(index);
    reach = std::fmax(reach, item.x + item.width);
  }
  for (Group& line : lines) sort_by_y(items, line);
  return lines;
}

// A short label among other text reads where it stands: one horizontal run at the group's
// vertical centre (moved by the shift the group owes), as high as its members are wide on
// average. Each vertical line of the label becomes a horizontal one starting at its own x, its
// words keeping their distances along it, so that the words of a sideways header neither pile
// up on one x nor swap places.
void collapse_in_place(std::vector<ProjectedTextItem>& items, const Group& group, std::int32_t rotation) {
  float centre_sum = 0;
  float width_sum = 0;
  for (std::size_t index : group) {
    const TextItem& item = items[index].item;
    centre_sum += item.y + 0.5f * item.height + items[index].pending_dy;
    width_sum += item.width;
  }
  const auto count = static_cast<float>(group.size());
  const float centre = centre_sum / count;
  const float mean_width = width_sum / count;
  for (const Group& line : vertical_lines(items, group)) {
    float left = kInfinity;
    float top = kInfinity;
    for (std::size_t index : line) {
      left = std::fmin(left, items[index].item.x);
      top = std::fmin(top, items[index].item.y);
    }
    const float lowest = fold_max(items, line, bottom);
    for (std::size_t index : line) {
      ProjectedTextItem& projected = items[index];
      TextItem& item = projected.item;
      // Text turned a quarter clockwise reads down the page; turned the other way, up.
      const float along = rotation == 90 ? item.y - top : lowest - item.y - item.height;
      projected.pending_dy = 0;
      item.x = left + along;
      item.width = item.height;
      item.y = centre - 0.5f * mean_width;
      item.height = mean_width;
      item.rotation = 0;
      projected.was_rotated = true;
    }
  }
}

// Turns the group a quarter turn into a horizontal band starting at `base`, then pushes every
// later group below the band: upright text moves at once, rotated text owes the shift until its
// own turn comes.
void relay_as_band(std::vector<ProjectedTextItem>& items, const std::vector<Group>& groups, std::size_t position,
                   std::int32_t rotation, float page_height) {
  const Group& group = groups[position];
  const float right = fold_max(items, group, [](const TextItem& item) { return item.x + item.width; });
  const float base =
      position == 0 ? 0.0f : fold_max(items, groups[position - 1], bottom) + page_height;
  const float lowest = fold_max(items, group, bottom);
  for (std::size_t index : group) {
    TextItem& item = items[index].item;
    const float old_x = item.x;
    const float old_width = item.width;
    // Quarter-turned lines stack along x: clockwise text (reading down) has its first line on
    // the right, counter-clockwise text (reading up) on the left.
    item.x = rotation == 270 ? std::round(lowest - item.y - item.height) : std::round(item.y);
    item.y = (rotation == 270 ? old_x : right - old_x - old_width) + base;
    item.width = item.height;
    item.height = old_width;
    item.rotation = 0;
    items[index].was_rotated = true;
  }

  float low = kInfinity;
  for (std::size_t later = position + 1; later < groups.size(); ++later) {
    for (std::size_t index : groups[later]) low = std::fmin(low, items[index].item.y + items[index].pending_dy);
  }
  const float shift = std::isfinite(low) ? std::fmax(base + right + page_height - low, 0.0f) : 0.0f;
  for (std::size_t later = position + 1; later < groups.size(); ++later) {
    for (std::size_t index : groups[later]) {
      ProjectedTextItem& projected = items[index];
      if (is_quarter_turn(snapped_rotation_of(projected))) {
        projected.pending_dy += shift;
      } else {
        projected.item.y += shift;
      }
    }
  }
}

// Upside-down text reads from its bottom right corner: mirrored through the centre of the page
// when it is most of the page's text (a page shown turned over), otherwise through the centre of
// its own box, so that a stray upside-down line keeps its place among the upright text.
void turn_upright(std::vector<ProjectedTextItem>& items, const Group& group, float page_width, float page_height) {
  float span_x = page_width;
  float span_y = page_height;
  if (2 * group.size() <= items.size() || !(page_width > 0) || !(page_height > 0)) {
    float left = kInfinity;
    float top = kInfinity;
    for (std::size_t index : group) {
      left = std::fmin(left, items[index].item.x);
      top = std::fmin(top, items[index].item.y);
    }
    span_x = left + fold_max(items, group, [](const TextItem& item) { return item.x + item.width; });
    span_y = top + fold_max(items, group, bottom);
  }
  for (std::size_t index : group) {
    TextItem& item = items[index].item;
    item.x = span_x - item.x - item.width;
    item.y = span_y - item.y - item.height;
    item.rotation = 0;
    items[index].was_rotated = true;
  }
}

}  // namespace

std::int32_t snapped_rotation(float rotation) {
  const float m = numeric::euclideanRemainder(rotation, 360.0f);
  const float d90 = circular_distance(m, 90.0f);
  const float d180 = circular_distance(m, 180.0f);
  const float d270 = circular_distance(m, 270.0f);
  const float d0 = std::fmin(m, 360.0f - m);
  const float nearest = std::fmin(std::fmin(d90, d180), std::fmin(d270, d0));
  if (nearest <= kSnapTolerance) {
    if (d270 < d90 && d270 < d180 && d270 < d0) return 270;
    if (d180 < d90 && d180 < d0) return 180;
    if (d90 < d0) return 90;
    return 0;
  }
  return numeric::roundedSaturatingCast<std::int32_t>(m);
}

void relay_rotated_text(std::vector<ProjectedTextItem>& items, float page_width, float page_height) {
  if (std::none_of(items.begin(), items.end(), [](const ProjectedTextItem& p) { return snapped_rotation_of(p) != 0; })) {
    return;
  }
  const std::vector<Group> groups = build_groups(items);
  // Every group is judged where the page put it, before any band moves text: a spine label's
  // band pushes the upright text down, and a sideways header tested after that would no longer
  // find the table it heads.
  std::vector<char> collapse(groups.size(), 0);
  for (std::size_t position = 0; position < groups.size(); ++position) {
    const Group& group = groups[position];
    if (group.empty() || !is_quarter_turn(snapped_rotation_of(items[group.front()]))) continue;
    const std::int32_t rotation = snapped_rotation_of(items[group.front()]);
    collapse[position] = !is_tall(items, group, page_height) && touches_other_text(items, group, rotation) ? 1 : 0;
  }
  for (std::size_t position = 0; position < groups.size(); ++position) {
    const Group& group = groups[position];
    if (group.empty()) continue;
    const std::int32_t rotation = snapped_rotation_of(items[group.front()]);
    if (!is_quarter_turn(rotation)) continue;
    if (collapse[position] != 0) {
      collapse_in_place(items, group, rotation);
    } else {
      relay_as_band(items, groups, position, rotation, page_height);
    }
  }
  for (const Group& group : groups) {
    if (group.empty() || snapped_rotation_of(items[group.front()]) != 180) continue;
    turn_upright(items, group, page_width, page_height);
  }
  std::stable_sort(items.begin(), items.end(), [](const ProjectedTextItem& a, const ProjectedTextItem& b) {
    return numeric::totalOrderLess(a.item.y, b.item.y);
  });
}

}  // namespace quorrel::projection
