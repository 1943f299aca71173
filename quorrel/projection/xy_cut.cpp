#include "quorrel/projection/xy_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/trace/switches.h"
#include "quorrel/projection/column_cut.h"

namespace quorrel::projection {

namespace {

using zyvocr::base::numeric::saturatingCast;
using zyvocr::base::numeric::totalOrderKey;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kMaxDepth = 12;
constexpr std::size_t kMinItemsToCut = 5;
// Profiles have bins of 2 units, wider when the extent would need more than kMaxProfileBins.
constexpr float kMinBinSize = 2.0f;
constexpr float kMaxProfileBins = 65536.0f;
// Bins at or below this share of the median filled bin count as empty.
constexpr float kGapThreshold = 0.1f;
constexpr float kMinColumnGap = 8.0f;
constexpr float kMinRowGapHeights = 1.4f;
// A banner is at least this share of the node's width wide.
constexpr float kBannerWidthShare = 0.6f;
// A horizontal candidate goes first unless the vertical one scores more than this factor higher.
constexpr float kHorizontalPreference = 1.1f;
// A column cut splits item by item when at least this share of the rows have text on both sides.
constexpr float kStraddlingRowShare = 0.25f;

struct Part {
  std::vector<std::size_t> indices;
  types::Rect box;
};

types::Region leaf(std::vector<std::size_t> indices, types::Rect box) {
  return types::Region{box, types::Region::Leaf{std::move(indices)}};
}

bool is_column_cut(const CutCandidate& cut) {
  return cut.axis == 1 && std::fabs(cut.score - kColumnCutScore) <= 1.0f;
}

struct Edges {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

// The edges of the part of `rect` inside `box`; none when that part has no area.
std::optional<Edges> clipped_rect(const types::Rect& rect, types::Rect box) {
  const Edges edges{std::fmax(rect.x, box.x), std::fmax(rect.y, box.y), std::fmin(rect.x + rect.width, box.x + box.width),
                    std::fmin(rect.y + rect.height, box.y + box.height)};
  if (!(edges.right - edges.left > 0.0f && edges.bottom - edges.top > 0.0f)) return std::nullopt;
  return edges;
}

// Whether a cut at `position` along `axis` would pass through a figure or table rectangle inside
// the node, more than 1 unit from its edges.
bool cuts_through_rect(float position, std::uint8_t axis, types::Rect box, std::span<const types::Rect> rects) {
  return std::any_of(rects.begin(), rects.end(), [&](const types::Rect& rect) {
    const std::optional<Edges> clipped = clipped_rect(rect, box);
    if (!clipped) return false;
    const float start = axis == 1 ? clipped->left : clipped->top;
    const float end = axis == 1 ? clipped->right : clipped->bottom;
    return position > start + 1.0f && position < end - 1.0f;
  });
}

// Whether the item's centre lies inside the rectangle: the item belongs to the figure or table.
bool inside(const types::TextItem& item, const types::Rect& rect) {
  const float x = item.x + 0.5f * std::fmax(item.width, 0.0f);
  const float y = item.y + 0.5f * std::fmax(item.height, 0.0f);
  return x >= rect.x && x <= rect.x + rect.width && y >= rect.y && y <= rect.y + rect.height;
}

// The rectangles that can stop a cut of this node: those that do not hold all of its items. A
// stroked page border, or a frame round the whole node, holds everything and would otherwise
// stop every cut and fill every profile.
std::vector<types::Rect> rects_of_node(const Items& items, std::span<const std::size_t> indices,
                                       std::span<const types::Rect> rects) {
  std::vector<types::Rect> kept;
  for (const types::Rect& rect : rects) {
    const bool holds_all =
        std::all_of(indices.begin(), indices.end(), [&](std::size_t index) { return inside(items[index].item, rect); });
    if (!holds_all) kept.push_back(rect);
  }
  return kept;
}

// Whether the parts would split a figure or table: items of one rectangle on both sides.
bool splits_a_rect(const Items& items, std::span<const std::size_t> first, std::span<const std::size_t> second,
                   std::span<const types::Rect> rects) {
  return std::any_of(rects.begin(), rects.end(), [&](const types::Rect& rect) {
    const auto holds = [&](std::size_t index) { return inside(items[index].item, rect); };
    return std::any_of(first.begin(), first.end(), holds) && std::any_of(second.begin(), second.end(), holds);
  });
}

struct Band {
  float top = 0;
  float bottom = 0;
  float left = 0;
  float right = 0;
};

bool banner_splits_a_rect(const Items& items, std::span<const std::size_t> indices, float cut,
                          std::span<const types::Rect> rects) {
  std::vector<std::size_t> above;
  std::vector<std::size_t> below;
  for (const std::size_t index : indices) {
    const types::TextItem& item = items[index].item;
    (cut > item.y + 0.5f * std::fmax(item.height, 0.0f) ? above : below).push_back(index);
  }
  return splits_a_rect(items, above, below, rects);
}

// A cut that sets off a run of wide bands (a title, a banner above or below columns) from the rest
// of the node, however few lines the run has. A run whose cut would split a figure or table gives
// none, and the search goes on.
std::optional<CutCandidate> banner_cut(const Items& items, std::span<const std::size_t> indices, types::Rect box,
                                       float median_height, std::span<const types::Rect> rects) {
  if (!(box.width > 1.0f)) return std::nullopt;
  const float join = std::fmax(0.5f * median_height, 2.0f);
  const float gap = std::fmax(1.5f * median_height, 8.0f);

  std::vector<std::size_t> by_y(indices.begin(), indices.end());
  std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) {
    return totalOrderKey(items[a].item.y) < totalOrderKey(items[b].item.y);
  });
  std::vector<Band> bands;
  for (const std::size_t index : by_y) {
    const types::TextItem& item = items[index].item;
    if (!bands.empty()) {
      Band& band = bands.back();
      if (item.y <= band.bottom + join || std::fabs(item.y - (band.top + band.bottom) / 2) <= join) {
        band.top = std::fmin(band.top, item.y);
        band.bottom = std::fmax(band.bottom, clamped_bottom(item));
        band.left = std::fmin(band.left, item.x);
        band.right = std::fmax(band.right, clamped_right(item));
        continue;
      }
    }
    bands.push_back({item.y, clamped_bottom(item), item.x, clamped_right(item)});
  }

  const std::size_t count = bands.size();
  const auto wide = [&](std::size_t i) { return bands[i].right - bands[i].left >= kBannerWidthShare * box.width; };
  std::size_t i = 0;
  while (i < count) {
    if (!wide(i)) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    std::size_t last = i;
    while (last + 1 < count && wide(last + 1) && bands[last + 1].top - bands[last].bottom < gap) ++last;
    float top = kInfinity;
    float bottom = -kInfinity;
    for (std::size_t k = first; k <= last; ++k) {
      top = std::fmin(top, bands[k].top);
      bottom = std::fmax(bottom, bands[k].bottom);
    }
    std::optional<float> cut;
    if (last + 1 < count) {
      const bool clear_below = bands[last + 1].top - bottom >= gap;
      const bool clear_above = first == 0 || top - bands[first - 1].bottom >= gap;
      if (clear_below && clear_above) cut = (bottom + bands[last + 1].top) / 2;
    } else if (first > 0 && top - bands[first - 1].bottom >= gap) {
      cut = (bands[first - 1].bottom + top) / 2;
    }
    if (cut && *cut > box.y + 1.0f && *cut < box.y + box.height - 1.0f && !banner_splits_a_rect(items, by_y, *cut, rects)) {
      return CutCandidate{*cut, kInfinity, 0};
    }
    i = last + 1;
  }
  return std::nullopt;
}

// The node's items on either side of the cut, with the child boxes; none when a side is empty.
std::optional<std::pair<Part, Part>> split(const Items& items, std::span<const std::size_t> indices, types::Rect box,
                                           float median_height, const CutCandidate& cut) {
  const float p = cut.position;
  Part first;
  Part second;
  if (is_column_cut(cut)) {
    const std::vector<std::size_t> sorted = sorted_by_y_then_x(items, indices);
    const auto rows = group_rows(items, sorted, row_tolerance(median_height));
    std::size_t touching = 0;
    std::size_t straddling = 0;
    for (const auto& row : rows) {
      bool left = false;
      bool right = false;
      for (const std::size_t index : row) {
        const float x = items[index].item.x;
        if (!std::isfinite(x)) continue;
        (x < p ? left : right) = true;
      }
      touching += left || right ? 1 : 0;
      straddling += left && right ? 1 : 0;
    }
    if (touching >= 1 && static_cast<float>(straddling) >= kStraddlingRowShare * static_cast<float>(touching)) {
      for (const std::size_t index : indices) (items[index].item.x < p ? first : second).indices.push_back(index);
    } else {
      // Mostly one-sided rows (a heading over one column): whole rows go by where they start.
      for (const auto& row : rows) {
        float start = kInfinity;
        for (const std::size_t index : row) {
          if (std::isfinite(items[index].item.x)) start = std::fmin(start, items[index].item.x);
        }
        auto& part = start < p ? first.indices : second.indices;
        part.insert(part.end(), row.begin(), row.end());
      }
    }
  } else {
    for (const std::size_t index : indices) {
      const types::TextItem& item = items[index].item;
      const float centre =
          cut.axis == 0 ? item.y + 0.5f * std::fmax(item.height, 0.0f) : item.x + 0.5f * std::fmax(item.width, 0.0f);
      (p > centre ? first : second).indices.push_back(index);
    }
  }
  if (first.indices.empty() || second.indices.empty()) return std::nullopt;
  if (cut.axis == 0) {
    const float t = std::fmax(p - box.y, 0.0f);
    first.box = {box.x, box.y, box.width, t};
    second.box = {box.x, p, box.width, std::fmax(box.height - t, 0.0f)};
  } else {
    const float l = std::fmax(p - box.x, 0.0f);
    first.box = {box.x, box.y, l, box.height};
    second.box = {p, box.y, std::fmax(box.width - l, 0.0f), box.height};
  }
  return std::make_pair(std::move(first), std::move(second));
}

// A horizontal cut that leaves a single line on one side holds only when that line spans a column
// gap of the other side: it is then a heading over columns, not a line of their paragraph.
bool single_line_spans_columns(const Items& items, const Part& single, const Part& multi, float median_height,
                               std::span<const types::Rect> rects) {
  std::optional<CutCandidate> column = xy_find_best_cut(items, multi.indices, multi.box, median_height, 1, rects);
  if (!column) {
    bool ignored = false;
    column = xy_find_column_cut(items, multi.indices, multi.box.width, median_height, ignored);
  }
  if (!column) return false;
  float left = kInfinity;
  float right = -kInfinity;
  for (const std::size_t index : single.indices) {
    left = std::fmin(left, items[index].item.x);
    right = std::fmax(right, clamped_right(items[index].item));
  }
  return left < column->position - 1.0f && right > column->position + 1.0f;
}

// Display formulas stand between the lines of their text, set in from its left edge: a side made
// of nothing else is no column.
bool only_formulas(const Items& items, std::span<const std::size_t> indices) {
  return !indices.empty() &&
         std::all_of(indices.begin(), indices.end(), [&](std::size_t index) { return items[index].item.isMath; });
}

bool accepted(const Items& items, const Part& first, const Part& second, const CutCandidate& cut,
              std::uint32_t depth, float median_height, std::span<const types::Rect> rects) {
  if (cut.axis == 1) {
    if (only_formulas(items, first.indices) || only_formulas(items, second.indices)) return false;
    if (zyvocr::base::trace::switchIsSet("QUORREL_DISABLE_VCUT_MINLINES")) return true;
    return xy_distinct_lines(items, first.indices, median_height) >= 2 &&
           xy_distinct_lines(items, second.indices, median_height) >= 2;
  }
  if (depth == 0 && cut.score == kInfinity) return true;
  const bool first_multi = xy_distinct_lines(items, first.indices, median_height) >= 2;
  const bool second_multi = xy_distinct_lines(items, second.indices, median_height) >= 2;
  if (first_multi == second_multi) return first_multi;
  return first_multi ? single_line_spans_columns(items, second, first, median_height, rects)
                     : single_line_spans_columns(items, first, second, median_height, rects);
}

void walk(const types::Region& region, std::vector<std::uint16_t>& path, std::vector<LeafVisit>& out) {
  if (const auto* node = std::get_if<types::Region::Leaf>(&region.node)) {
    if (!node->items.empty()) out.push_back({path, node->items});
    return;
  }
  const auto& children = std::get<types::Region::Split>(region.node).children;
  for (std::size_t k = 0; k < children.size(); ++k) {
    path.push_back(saturatingCast<std::uint16_t>(k));
    walk(children[k], path, out);
    path.pop_back();
  }
}

}  // namespace

std::optional<CutCandidate> xy_find_best_cut(const Items& items, std::span<const std::size_t> indices, types::Rect box,
                                             float median_height, std::uint8_t axis,
                                             std::span<const types::Rect> rects) {
  const bool vertical = axis == 1;
  const float origin = vertical ? box.x : box.y;
  const float extent = vertical ? box.width : box.height;
  if (!(extent > 0.0f)) return std::nullopt;
  const float bin_size = std::fmax(extent / kMaxProfileBins, kMinBinSize);
  const std::size_t bin_count = std::max<std::size_t>(saturatingCast<std::size_t>(std::ceil(extent / bin_size)), 1);

  // The bins [first, end) that a stretch from `start` to `end` covers, at least its first bin.
  const auto bins_of = [&](float start, float end) -> std::pair<std::size_t, std::size_t> {
    const auto first = std::max<std::int64_t>(saturatingCast<std::int64_t>(std::floor((start - origin) / bin_size)), 0);
    if (static_cast<std::uint64_t>(first) >= bin_count) return {bin_count, bin_count};
    const auto last = std::max<std::int64_t>(first + 1, saturatingCast<std::int64_t>(std::ceil((end - origin) / bin_size)));
    return {static_cast<std::size_t>(first), std::min(static_cast<std::size_t>(last), bin_count)};
  };

  // Item weights are whole numbers: summed exactly as a running difference, then made floats.
  std::vector<std::int64_t> steps(bin_count + 1, 0);
  for (const std::size_t index : indices) {
    const types::TextItem& item = items[index].item;
    const auto [first, end] =
        vertical ? bins_of(item.x, clamped_right(item)) : bins_of(item.y, clamped_bottom(item));
    if (first >= end) continue;
    const auto weight = static_cast<std::int64_t>(item_weight(item));
    steps[first] += weight;
    steps[end] -= weight;
  }
  std::vector<float> bins(bin_count);
  std::int64_t running = 0;
  for (std::size_t b = 0; b < bin_count; ++b) {
    running += steps[b];
    bins[b] = static_cast<float>(running);
  }

  // Figures and tables fill the profile, so that no gap opens inside them.
  for (const types::Rect& rect : rects) {
    const std::optional<Edges> clipped = clipped_rect(rect, box);
    if (!clipped) continue;
    const float fill = std::fmax(vertical ? clipped->bottom - clipped->top : clipped->right - clipped->left, 1.0f);
    const auto [first, last] =
        vertical ? bins_of(clipped->left, clipped->right) : bins_of(clipped->top, clipped->bottom);
    for (std::size_t b = first; b < last; ++b) bins[b] += fill;
  }

  std::vector<float> filled;
  for (const float value : bins) {
    if (value > 0.0f) filled.push_back(value);
  }
  if (filled.empty()) return std::nullopt;
  const auto middle = filled.begin() + static_cast<std::ptrdiff_t>(filled.size() / 2);
  std::nth_element(filled.begin(), middle, filled.end());
  const float median = *middle;
  const float threshold = kGapThreshold * median;
  std::optional<std::size_t> first_text;
  std::size_t last_text = 0;
  for (std::size_t b = 0; b < bin_count; ++b) {
    if (bins[b] > threshold) {
      if (!first_text) first_text = b;
      last_text = b;
    }
  }
  if (!first_text || last_text <= *first_text + 1) return std::nullopt;

  const float min_gap = vertical ? kMinColumnGap : kMinRowGapHeights * median_height;
  const std::size_t min_bins = std::max<std::size_t>(saturatingCast<std::size_t>(std::ceil(min_gap / bin_size)), 1);
  std::optional<CutCandidate> best;
  std::size_t b = *first_text + 1;
  while (b < last_text) {
    if (bins[b] > threshold) {
      ++b;
      continue;
    }
    const std::size_t start = b;
    float sum = 0;
    while (b < last_text && bins[b] <= threshold) sum += bins[b++];
    const std::size_t length = b - start;
    if (length < min_bins) continue;
    const float position = origin + bin_size * static_cast<float>(start + b) / 2;
    if (cuts_through_rect(position, axis, box, rects)) continue;
    const float mean = sum / static_cast<float>(length);
    const float score = static_cast<float>(length) * std::fmax(0.0f, 1.0f - mean / median);
    if (!best || score > best->score) best = CutCandidate{position, score, axis};
  }
  return best;
}

std::vector<CutCandidate> xy_order_candidates(const std::optional<CutCandidate>& banner,
                                              const std::optional<CutCandidate>& column,
                                              const std::optional<CutCandidate>& horizontal,
                                              const std::optional<CutCandidate>& vertical, bool vertical_suppressed) {
  std::vector<CutCandidate> candidates;
  if (banner) candidates.push_back(*banner);
  if (column && !horizontal && !vertical) candidates.push_back(*column);
  if (vertical_suppressed) {
    if (horizontal) candidates.push_back(*horizontal);
  } else if (horizontal && (!vertical || horizontal->score * kHorizontalPreference >= vertical->score)) {
    candidates.push_back(*horizontal);
    if (vertical) candidates.push_back(*vertical);
  } else {
    if (vertical) candidates.push_back(*vertical);
    if (horizontal) candidates.push_back(*horizontal);
  }
  if (column && std::none_of(candidates.begin(), candidates.end(), is_column_cut)) candidates.push_back(*column);
  return candidates;
}

std::size_t xy_distinct_lines(const Items& items, std::span<const std::size_t> indices, float median_height) {
  if (indices.empty()) return 0;
  std::vector<float> ys;
  ys.reserve(indices.size());
  for (const std::size_t index : indices) ys.push_back(items[index].item.y);
  std::sort(ys.begin(), ys.end(), [](float a, float b) { return totalOrderKey(a) < totalOrderKey(b); });
  const float tolerance = row_tolerance(median_height);
  std::size_t lines = 1;
  float line_y = ys.front();
  for (const float y : ys) {
    if (std::fabs(y - line_y) > tolerance) {
      ++lines;
      line_y = y;
    }
  }
  return lines;
}

types::Region xy_cut_rec(const Items& items, std::vector<std::size_t> indices, types::Rect box, std::uint32_t depth,
                         float median_height, bool suppress_vertical, std::span<const types::Rect> rects) {
  if (indices.size() < kMinItemsToCut || depth >= kMaxDepth) return leaf(std::move(indices), box);

  const std::vector<types::Rect> node_rects = rects_of_node(items, indices, rects);
  const std::optional<CutCandidate> banner = banner_cut(items, indices, box, median_height, node_rects);
  const std::optional<CutCandidate> horizontal = xy_find_best_cut(items, indices, box, median_height, 0, node_rects);
  const std::optional<CutCandidate> vertical = xy_find_best_cut(items, indices, box, median_height, 1, node_rects);
  bool weak_columns = false;
  const std::optional<CutCandidate> column =
      xy_find_column_cut(items, indices, box.width, median_height, weak_columns);
  const bool vertical_suppressed = weak_columns || (suppress_vertical && !column);

  const std::vector<CutCandidate> candidates =
      xy_order_candidates(banner, column, horizontal, vertical, vertical_suppressed);
  for (const CutCandidate& cut : candidates) {
    auto parts = split(items, indices, box, median_height, cut);
    if (!parts) continue;
    auto& [first, second] = *parts;
    // No cut splits a figure or a table between regions.
    if (splits_a_rect(items, first.indices, second.indices, node_rects)) continue;
    if (!accepted(items, first, second, cut, depth, median_height, node_rects)) continue;
    const bool suppress_children = vertical_suppressed && cut.axis == 0;
    types::Region::Split node;
    node.axis = cut.axis;
    node.children.push_back(
        xy_cut_rec(items, std::move(first.indices), first.box, depth + 1, median_height, suppress_children, rects));
    node.children.push_back(
        xy_cut_rec(items, std::move(second.indices), second.box, depth + 1, median_height, suppress_children, rects));
    return types::Region{box, std::move(node)};
  }
  return leaf(std::move(indices), box);
}

std::vector<LeafVisit> xy_walk_leaves(const types::Region& root) {
  std::vector<LeafVisit> out;
  std::vector<std::uint16_t> path;
  walk(root, path, out);
  return out;
}

}  // namespace quorrel::projection
