#include "quorrel/figure_cluster/cell_levels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "base/numeric/numeric.h"

namespace quorrel::figure_cluster {

namespace {

using zyvocr::base::numeric::saturatingCast;

constexpr float kCellSize = 64.0f;
constexpr std::uint32_t kLevelShift = 4;  // each level's cells are 16 times as wide
// 64 x 16^30 is still a finite float; coarser cells would not be.
constexpr std::uint32_t kLevels = 31;
constexpr std::uint64_t kMaxCellsPerBox = 256;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

struct Range {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

struct Span {
  Range columns;
  Range rows;

  bool fits() const {
    const std::uint64_t across = columns.last - columns.first;
    const std::uint64_t down = rows.last - rows.first;
    return across < kMaxCellsPerBox && down < kMaxCellsPerBox && (across + 1) * (down + 1) <= kMaxCellsPerBox;
  }
};

class Level {
 public:
  Level(std::uint32_t level, float page_width, float page_height)
      : size_(std::ldexp(kCellSize, static_cast<int>(kLevelShift * level))),
        last_column_(index(page_width, kNoLimit)),
        last_row_(index(page_height, kNoLimit)) {}

  Span span(const Box& box, float margin) const {
    return {range(box.x, box.width, margin, last_column_), range(box.y, box.height, margin, last_row_)};
  }

 private:
  // floor(coordinate / size), below 0 counting as 0 (NaN too), at most `last`.
  std::uint64_t index(float coordinate, std::uint64_t last) const {
    return std::min(saturatingCast<std::uint64_t>(std::floor(coordinate / size_)), last);
  }

  Range range(float start, float extent, float margin, std::uint64_t last) const {
    const float low = std::fmin(start, start + extent) - margin;
    const float high = std::fmax(start, start + extent) + margin;
    const std::uint64_t a = index(low, last);
    const std::uint64_t b = index(high, last);
    return {std::min(a, b), std::max(a, b)};
  }

  float size_;
  std::uint64_t last_column_;
  std::uint64_t last_row_;
};

}  // namespace

std::size_t CellLevels::KeyHash::operator()(const Key& key) const {
  return std::hash<std::uint64_t>{}((key.column * 0x9E3779B97F4A7C15ull ^ key.row) * 31 + key.level);
}

CellLevels::CellLevels(const std::vector<Box>& boxes, float margin, float page_width, float page_height)
    : box_count_(boxes.size()) {
  // The grid ends at the page, or sooner at the farthest finite edge of a box: an infinite box
  // then reaches only that far, so it too has a level.
  float reach_x = 0.0f;
  float reach_y = 0.0f;
  for (const Box& box : boxes) {
    for (const float x : {box.x, box.x + box.width}) {
      if (std::isfinite(x)) reach_x = std::fmax(reach_x, x + margin);
    }
    for (const float y : {box.y, box.y + box.height}) {
      if (std::isfinite(y)) reach_y = std::fmax(reach_y, y + margin);
    }
  }
  std::vector<Level> levels;
  for (std::uint32_t level = 0; level < kLevels; ++level) {
    levels.emplace_back(level, std::fmin(page_width, reach_x), std::fmin(page_height, reach_y));
  }

  // Each box's own level: the first at which it fills few enough cells.
  std::vector<std::optional<std::uint32_t>> home(boxes.size());
  std::vector<bool> level_used(kLevels, false);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::uint32_t level = 0; level < kLevels; ++level) {
      if (levels[level].span(boxes[i], margin).fits()) {
        home[i] = level;
        level_used[level] = true;
        break;
      }
    }
    if (!home[i]) unplaced_.push_back(i);
  }

  // A box is entered at its own level and, as a visitor, at every coarser level in use; cells only
  // grow coarser, so it fits there too.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!home[i]) continue;
    for (std::uint32_t level = *home[i]; level < kLevels; ++level) {
      if (!level_used[level]) continue;
      const Span span = levels[level].span(boxes[i], margin);
      // Counted from 0, so that a span reaching the largest index cannot wrap around.
      for (std::uint64_t down = 0; down <= span.rows.last - span.rows.first; ++down) {
        for (std::uint64_t across = 0; across <= span.columns.last - span.columns.first; ++across) {
          Cell& cell = cells_[Key{span.columns.first + across, span.rows.first + down, level}];
          (level == *home[i] ? cell.home : cell.visitors).push_back(i);
        }
      }
    }
  }
}

}  // namespace quorrel::figure_cluster
