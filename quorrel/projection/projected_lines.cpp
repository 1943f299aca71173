/*
 * Turns a page's placed items into lines in reading order. build_projected_lines picks the items
 * with text, has xy_cut_rec arrange them in a region tree and walks its leaves; group_lines splits
 * the items of a leaf into rows, and build_one_line makes a line of each row. Size, font, anchor
 * and style flags are settled by votes weighted with item_weight rather than by counting items.
 * Leaves and groups hold indices into the caller's item list, so that list is neither filtered nor
 * reordered here. Indents come last, because they need the leftmost line of the leaf.
 */
#include "quorrel/projection/projected_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/bidi/bidi.h"
#include "quorrel/projection/font_style.h"
#include "quorrel/projection/text_measure.h"
#include "quorrel/projection/xy_common.h"
#include "quorrel/projection/xy_cut.h"

namespace quorrel::projection {

namespace {

using zyvocr::base::numeric::totalOrderKey;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Rectangles covering this share of the page or more are page backgrounds, not figures.
constexpr float kMaxFigureShare = 0.55f;
// Heights are clamped to this for line grouping, so tall items do not swallow neighbouring lines.
constexpr float kMaxGroupingHeight = 24.0f;
constexpr float kDefaultMedianHeight = 10.0f;

bool is_italic_item(const types::TextItem& item) { return font_style(item).italic; }

// A value rounded to hundredths as a bucket key (saturating, NaN and negatives 0).
std::uint32_t bucket_key(float value) {
  const float rounded = std::round(value * 100.0f);
  if (!(rounded > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32, so the cast below gets only values that fit the
  // key type.
  if (rounded >= 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

// Characters per value, each bucket remembering the value of the item that created it.
class Buckets {
 public:
  void add(float value, std::size_t characters) {
    // try_emplace leaves an existing bucket's value alone: 9.999 and then 10.001 both give key
    // 1000, and mode() reports 9.999.
    auto [it, created] = buckets_.try_emplace(bucket_key(value), Bucket{0, value});
    it->second.characters += characters;
  }
  bool empty() const { return buckets_.empty(); }
  // The value of the bucket with the most characters; on a tie the larger key.
  std::optional<float> mode() const {
    const Bucket* best = nullptr;
    for (const auto& [key, bucket] : buckets_) {
      if (!best || bucket.characters >= best->characters) best = &bucket;
    }
    if (!best) return std::nullopt;
    return best->value;
  }

 private:
  struct Bucket {
    std::size_t characters = 0;
    float value = 0;
  };
  std::map<std::uint32_t, Bucket> buckets_;
};

// Smallest corner and largest far corner of a set of boxes; NaN never replaces a bound.
struct Bounds {
  // The bounds start inverted, so a set without boxes keeps its infinities, which finite_or_zero
  // and extent later turn into 0.
  float min_x = kInfinity;
  float min_y = kInfinity;
  float max_x = -kInfinity;
  float max_y = -kInfinity;

  void add(float x, float y, float width, float height) {
    min_x = std::fmin(min_x, x);
    min_y = std::fmin(min_y, y);
    max_x = std::fmax(max_x, x + width);
    max_y = std::fmax(max_y, y + height);
  }
};

float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }
float extent(float min, float max) {
  return std::isfinite(min) && std::isfinite(max) ? std::fmax(max - min, 0.0f) : 0.0f;
}

// The line lies for the most part inside a figure or table rectangle at least three times its
// height.
bool inside_figure(const Bounds& source, std::span<const types::Rect> rects) {
  const float width = source.max_x - source.min_x;
  const float height = std::fmax(source.max_y - source.min_y, 0.0f);
  const float area = width * height;
  // Lines without area stop here, which also keeps the division by area below defined.
  if (!(source.min_x < source.max_x) || !(height > 0.0f) || rects.empty() || !(area > 0.0f)) return false;
  for (const types::Rect& rect : rects) {
    if (!(rect.height >= 3.0f * height)) continue;
    const float overlap_x =
        std::fmax(0.0f, std::fmin(rect.x + rect.width, source.max_x) - std::fmax(rect.x, source.min_x));
    const float overlap_y =
        std::fmax(0.0f, std::fmin(rect.y + rect.height, source.max_y) - std::fmax(rect.y, source.min_y));
    // Rectangles are tested one at a time and their shares are not added up. A 200 x 10 line
    // overlapping a rectangle by 120 x 10 gives 1200 / 2000 = 0.6 and counts, provided the
    // rectangle is at least 30 high.
    if (overlap_x * overlap_y / area >= 0.5f) return true;
  }
  return false;
}

// The line groups of one leaf: items in y order join a line while they stay within a share of
// the line's height from its first item.
std::vector<std::vector<std::size_t>> group_lines(const std::vector<types::ProjectedTextItem>& items,
                                                  std::span<const std::size_t> indices) {
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> group;
  float reference_y = 0;
  float reference_height = 0;
  for (const std::size_t index : sorted_by_y_then_x(items, indices)) {
    const types::TextItem& item = items[index].item;
    const float height = item.height;
    const float clamped = std::fmin(kMaxGroupingHeight, std::fmax(1.0f, height));
    if (!group.empty()) {
      // A much taller item (a drop capital, a big heading) joins only when nearly level.
      const float factor = height > kMaxGroupingHeight && height > 2.0f * reference_height ? 0.3f : 0.5f;
      // For a line begun at y 100 with height 10, an item of height 10 joins at 104 (4 < 5) but
      // not at 105. An item 40 high must be within 10 * 0.3 = 3. A NaN y fails the comparison and
      // starts a new line.
      if (std::fabs(item.y - reference_y) < std::fmin(clamped, reference_height) * factor) {
        group.push_back(index);
        // The height may grow but reference_y stays with the first item, so slowly sinking items
        // cannot chain on: members lie less than 12 units (half of 24) from it.
        reference_height = std::fmax(reference_height, clamped);
        continue;
      }
      groups.push_back(std::move(group));
      group.clear();
    }
    group.push_back(index);
    reference_y = item.y;
    reference_height = clamped;
  }
  if (!group.empty()) groups.push_back(std::move(group));
  return groups;
}

// Heights of 0.5 or less, and NaN, do not count; when none is left the default of 10 stands in.
float median_height_of(const std::vector<types::ProjectedTextItem>& items, std::span<const std::size_t> indices) {
  std::vector<float> heights;
  for (const std::size_t index : indices) {
    if (items[index].item.height > 0.5f) heights.push_back(items[index].item.height);
  }
  return zyvocr::base::numeric::upperMedian(std::move(heights)).value_or(kDefaultMedianHeight);
}

}  // namespace

bool is_bold_item(const types::TextItem& item) { return font_style(item).bold; }

bool is_mono_item(const types::TextItem& item) {
  if (!font_style(item).mono) return false;
  // A web address set in typewriter type (LaTeX's \url) is a link's own text, not code.
  if (!item.linkUrl) return true;
  const std::string_view text = zyvocr::base::unicode::trimWhiteSpace(item.text);
  // The empty test comes first because find succeeds for an empty text, which would make a blank
  // linked item lose its monospace flag.
  return text.empty() || item.linkUrl->find(text) == std::string::npos;
}

types::ProjectedLine build_one_line(const std::vector<types::ProjectedTextItem>& items,
                                    std::span<const std::size_t> indices, std::vector<std::uint16_t> region_path,
                                    std::span<const types::Rect> rects, bool native_text) {
  // Items with equal x keep the order of `indices`. Comparing raw floats would break the ordering
  // std::stable_sort requires as soon as one x is NaN.
  std::vector<std::size_t> by_x(indices.begin(), indices.end());
  std::stable_sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
    return totalOrderKey(items[a].item.x) < totalOrderKey(items[b].item.x);
  });

  types::ProjectedLine line;
  line.region_path = std::move(region_path);
  std::vector<std::string_view> pieces;
  Bounds box;
  // Holds the source boxes for the figure test, while `box` holds the laid-out position;
  // relay_rotated_text moves the item but leaves its source box alone.
  Bounds source;
  std::size_t total = 0;
  std::size_t ocr = 0;
  std::size_t bold = 0;
  std::size_t italic = 0;
  std::size_t mono = 0;
  std::array<std::size_t, 4> anchors{};
  Buckets sizes;
  Buckets heights;
  Buckets font_heights;
  std::map<std::string, std::size_t> fonts;
  for (const std::size_t index : by_x) {
    const types::ProjectedTextItem& projected = items[index];
    const types::TextItem& item = projected.item;
    line.items.push_back(item);
    // Re-laid items carry rotation 0, so the line's copy takes the rotation kept beside the item.
    line.items.back().rotation = projected.source_rotation;
    // The view points into `items`, not into the copy in line.items, which may move when that
    // vector grows.
    pieces.push_back(item.text);
    box.add(item.x, item.y, item.width, item.height);
    source.add(projected.source_box.x, projected.source_box.y, projected.source_box.width,
               projected.source_box.height);
    const std::size_t characters = item_weight(item);
    total += characters;
    if (types::is_recognised(item)) ocr += characters;
    if (item.fontSize && *item.fontSize > 0.0f) sizes.add(*item.fontSize, characters);
    heights.add(std::fmax(item.height, 0.0f), characters);
    if (item.fontHeight && *item.fontHeight > 1.5f) font_heights.add(*item.fontHeight, characters);
    if (item.fontName) fonts[*item.fontName] += characters;
    if (is_bold_item(item)) bold += characters;
    if (is_italic_item(item)) italic += characters;
    if (is_mono_item(item)) mono += characters;
    const auto anchor = static_cast<std::size_t>(projected.anchor);
    if (anchor < anchors.size()) anchors[anchor] += characters;
    // The first item from the left that has an mcid supplies the line's.
    if (!line.mcid && item.mcid) line.mcid = item.mcid;
  }

  line.rtl = bidi::is_rtl_pieces(pieces);
  // Only the text pieces are reversed, so the rightmost is read first; line.items stays in x
  // order.
  if (line.rtl && pieces.size() > 1) std::reverse(pieces.begin(), pieces.end());
  for (const std::string_view piece : pieces) {
    if (!line.text.empty() && !ends_with_space(line.text)) line.text += ' ';
    line.text += piece;
  }

  const std::optional<float> size = sizes.mode();
  // A winning size of 1.5 or less is not used as a font size; the line then falls back to item
  // heights and is marked as estimated.
  if (size && *size > 1.5f) {
    line.font_size = *size;
    line.size_estimated = 2 * ocr > total;
  } else {
    line.font_size = heights.mode().value_or(0.0f);
    line.font_height = font_heights.mode();
    line.size_estimated = true;
  }

  const std::pair<const std::string, std::size_t>* font = nullptr;
  for (const auto& entry : fonts) {
    // The map runs in name order, so a tie goes to the later name, whatever the order of the
    // items.
    if (!font || entry.second >= font->second) font = &entry;
  }
  if (font) line.font_name = font->first;

  std::optional<std::size_t> anchor;
  for (std::size_t a = 0; a < anchors.size(); ++a) {
    // A tie goes to the higher anchor value. Without any votes the line keeps its default anchor.
    if (anchors[a] > 0 && (!anchor || anchors[a] >= anchors[*anchor])) anchor = a;
  }
  if (anchor) line.anchor = static_cast<types::Anchor>(*anchor);

  line.x = finite_or_zero(box.min_x);
  line.y = finite_or_zero(box.min_y);
  line.width = extent(box.min_x, box.max_x);
  line.height = extent(box.min_y, box.max_y);
  // Provisional: build_projected_lines replaces it with the distance from the region's left edge.
  line.indent = line.x;

  line.bold = total > 0 && 2 * bold > total;
  line.italic = total > 0 && 2 * italic > total;
  line.mono = total > 0 && 2 * mono > total;
  // Where the page has native text, a line more than half recognised is figure text even outside
  // the rectangles: 21 of 40 characters suffice, 20 do not. On a fully recognised page only the
  // rectangles decide.
  line.figure_text = inside_figure(source, rects) || (native_text && 2 * ocr > total);
  return line;
}

ProjectedLines build_projected_lines(const std::vector<types::ProjectedTextItem>& items, float page_width,
                                     float page_height, std::span<const types::Rect> rects) {
  ProjectedLines result;
  result.root = types::Region{{}, types::Region::Leaf{}};
  if (items.empty()) return result;

  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].item.text.empty()) candidates.push_back(i);
  }
  const types::Rect page{0, 0, std::fmax(page_width, 1.0f), std::fmax(page_height, 1.0f)};
  if (candidates.empty()) {
    result.root.bbox = page;
    return result;
  }

  Bounds content;
  for (const std::size_t index : candidates) {
    const types::TextItem& item = items[index].item;
    content.add(item.x, item.y, std::fmax(item.width, 0.0f), std::fmax(item.height, 0.0f));
  }
  types::Rect box = page;
  // Left and top are clamped to the page's origin, so content from -5 to 95 gives x 0 and width
  // 95. If no finite left edge was found, the page box stays.
  if (std::isfinite(content.min_x)) {
    box.x = std::fmax(content.min_x, 0.0f);
    box.y = std::fmax(content.min_y, 0.0f);
    box.width = std::fmax(content.max_x - box.x, 1.0f);
    box.height = std::fmax(content.max_y - box.y, 1.0f);
  }
  // Must be measured before the next statement, which moves `candidates` away.
  const float median_height = median_height_of(items, candidates);
  result.root = xy_cut_rec(items, std::move(candidates), box, 0, median_height, false, rects);

  const float largest_figure = kMaxFigureShare * page.width * page.height;
  std::vector<types::Rect> kept;
  for (const types::Rect& rect : rects) {
    // The cut above saw all rectangles; only the figure test drops the large ones. On a 600 x 800
    // page the limit is 264000, so a 500 x 600 rectangle marks no text.
    if (rect.width * rect.height < largest_figure) kept.push_back(rect);
  }
  const bool native_text = std::any_of(items.begin(), items.end(),
                                       [](const types::ProjectedTextItem& p) { return !types::is_recognised(p.item); });

  for (const LeafVisit& leaf : xy_walk_leaves(result.root)) {
    const std::size_t first = result.lines.size();
    for (const auto& group : group_lines(items, leaf.items)) {
      result.lines.push_back(build_one_line(items, group, leaf.path, kept, native_text));
    }
    // Every leaf has its own path, so the lines of one path are those just added.
    float left = kInfinity;
    // Lines at x 72 and 90 in one leaf get indents 0 and 18.
    for (std::size_t i = first; i < result.lines.size(); ++i) left = std::fmin(left, result.lines[i].x);
    if (!std::isfinite(left)) continue;
    for (std::size_t i = first; i < result.lines.size(); ++i) {
      result.lines[i].indent = std::fmax(0.0f, result.lines[i].x - left);
    }
  }
  return result;
}

}  // namespace quorrel::projection
