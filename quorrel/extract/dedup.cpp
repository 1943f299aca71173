#include "quorrel/extract/dedup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"

namespace quorrel::extract {
namespace {

using zyvocr::base::numeric::saturatingCast;
using zyvocr::base::trace::fixed;
using zyvocr::base::trace::number;

// Items within this many degrees of a quarter turn count as upright.
constexpr float kUprightToleranceDegrees = 2.0f;
// Bounds of the grid's cell size, in page units.
constexpr double kMinCellSize = 8.0;
constexpr double kMaxCellSize = 256.0;
// An item spanning this many cells or more is compared with everything instead of being gridded.
constexpr std::int64_t kMaxGriddedCells = 65;
// Overlap, as a share of the smaller area, above which two items are the same drawing.
constexpr float kMinOverlapRatio = 0.5f;
// Beyond this ratio of areas the smaller item is a piece of the larger one's text, not a copy.
constexpr float kMaxAreaRatio = 5.0f;

bool is_upright(float rotation) {
  const float quarter = 90.0f * std::round(rotation / 90.0f);
  return std::fabs(rotation - quarter) <= kUprightToleranceDegrees;
}

std::int32_t cell_of(float value, double cell) {
  return saturatingCast<std::int32_t>(std::floor(static_cast<double>(value) / cell));
}

enum class Verdict { Apart, Drop, Skip };

struct PairResult {
  Verdict verdict = Verdict::Apart;
  float overlap_ratio = 0;
  float area_ratio = 0;
};

// Maxima and minima ignore NaN, as everywhere in extraction: a box with a NaN edge can still
// overlap by its other edges.
PairResult compare(const types::TextItem& a, const types::TextItem& b) {
  const float left = std::fmax(a.x, b.x);
  const float right = std::fmin(a.x + a.width, b.x + b.width);
  const float top = std::fmax(a.y, b.y);
  const float bottom = std::fmin(a.y + a.height, b.y + b.height);
  if (!(left < right) || !(top < bottom)) return {};
  const float areaA = a.width * a.height;
  const float areaB = b.width * b.height;
  const float minArea = std::fmin(areaA, areaB);
  const float maxArea = std::fmax(areaA, areaB);
  if (!(minArea > 0.0f)) return {};
  const float overlap = (right - left) * (bottom - top) / minArea;
  if (!(overlap > kMinOverlapRatio)) return {};
  const float areaRatio = maxArea / minArea;
  if (a.text == b.text || areaRatio <= kMaxAreaRatio) return {Verdict::Drop, overlap, areaRatio};
  return {Verdict::Skip, overlap, areaRatio};
}

// A NaN edge makes the overlap test ignore that edge, so no cell range stands for the box.
bool has_nan_edge(const types::TextItem& item) {
  return std::isnan(item.x) || std::isnan(item.y) || std::isnan(item.x + item.width) || std::isnan(item.y + item.height);
}

std::string place(const types::TextItem& item) {
  return "(" + fixed(item.x, 1) + "," + fixed(item.y, 1) + " " + number(item.width) + "x" + number(item.height) + ")";
}

void trace_pair(const types::TextItem& a, std::size_t i, const types::TextItem& b, std::size_t j, const PairResult& r) {
  std::string line = "[extract-debug] DEDUP ";
  if (r.verdict == Verdict::Skip) {
    line += "skip (area ratio " + fixed(r.area_ratio, 1) + "x) i=" + std::to_string(i) + " text='" + a.text +
            "' j=" + std::to_string(j) + " text='" + b.text + "'\n";
  } else if (a.text == b.text) {
    line += "exact-match drop i=" + std::to_string(i) + " text='" + a.text + "' at " + place(a) +
            " in favor of j=" + std::to_string(j) + " at " + place(b) + " overlap_ratio=" + fixed(r.overlap_ratio, 2) + "\n";
  } else {
    line += "overlap drop i=" + std::to_string(i) + " text='" + a.text + "' at " + place(a) + " in favor of j=" +
            std::to_string(j) + " text='" + b.text + "' at " + place(b) + " overlap_ratio=" + fixed(r.overlap_ratio, 2) +
            "\n";
  }
  zyvocr::base::trace::writeTraceLine(line);
}

}  // namespace

void dedup_overlapping_items(std::vector<types::TextItem>& items, bool trace) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (is_upright(items[i].rotation)) candidates.push_back(i);
  }
  if (candidates.size() < 2) return;

  double sum = 0;
  for (const std::size_t i : candidates) {
    sum += (static_cast<double>(std::fmax(items[i].width, 0.0f)) + static_cast<double>(std::fmax(items[i].height, 0.0f))) / 2.0;
  }
  // Sizes are clamped at 0, so the mean is never NaN; an infinite one takes the largest cell.
  const double cell = zyvocr::base::numeric::clampIgnoringNaN(sum / static_cast<double>(candidates.size()), kMinCellSize, kMaxCellSize);

  // Candidates by position in `candidates`; cells map to the candidates entered there, in order.
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::size_t>> grid;
  std::vector<std::size_t> wide;
  struct Range {
    std::int32_t x0, x1, y0, y1;
  };
  std::vector<Range> ranges(candidates.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const types::TextItem& item = items[candidates[k]];
    const Range r{cell_of(item.x, cell), cell_of(item.x + item.width, cell), cell_of(item.y, cell),
                  cell_of(item.y + item.height, cell)};
    ranges[k] = r;
    const std::int64_t columns = static_cast<std::int64_t>(r.x1) - r.x0 + 1;
    const std::int64_t rows = static_cast<std::int64_t>(r.y1) - r.y0 + 1;
    if (has_nan_edge(item)) {
      wide.push_back(k);
      continue;
    }
    // A negative size overlaps nothing and covers no cell.
    if (columns <= 0 || rows <= 0) continue;
    if (columns >= kMaxGriddedCells || rows >= kMaxGriddedCells || columns * rows >= kMaxGriddedCells) {
      wide.push_back(k);
      continue;
    }
    // 64-bit counters: a range can end at the largest cell index.
    for (std::int64_t cx = r.x0; cx <= r.x1; ++cx) {
      for (std::int64_t cy = r.y0; cy <= r.y1; ++cy) {
        grid[{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)}].push_back(k);
      }
    }
  }
  std::vector<bool> isWide(candidates.size(), false);
  for (const std::size_t k : wide) isWide[k] = true;

  std::vector<bool> keep(items.size(), true);
  std::vector<std::size_t> stamp(candidates.size(), std::numeric_limits<std::size_t>::max());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::size_t i = candidates[k];
    bool dropped = false;
    const auto consider = [&](std::size_t other) {
      if (dropped || stamp[other] == k) return;
      stamp[other] = k;
      const std::size_t j = candidates[other];
      if (j <= i) return;
      const PairResult result = compare(items[i], items[j]);
      if (result.verdict == Verdict::Apart) return;
      if (trace) trace_pair(items[i], i, items[j], j, result);
      if (result.verdict == Verdict::Drop) dropped = true;
    };
    // Only later candidates can make this one redundant, and the lists hold candidates in order:
    // each scan starts just past k and stops at the first drop, so a cell crowded with copies
    // costs a step per item rather than a pass over the cell.
    const auto considerLater = [&](const std::vector<std::size_t>& list) {
      for (auto at = std::upper_bound(list.begin(), list.end(), k); at != list.end() && !dropped; ++at) consider(*at);
    };
    if (isWide[k]) {
      for (std::size_t other = k + 1; other < candidates.size() && !dropped; ++other) consider(other);
    } else {
      const Range& r = ranges[k];
      if (r.x0 <= r.x1 && r.y0 <= r.y1) {
        for (std::int64_t cx = r.x0; cx <= r.x1 && !dropped; ++cx) {
          for (std::int64_t cy = r.y0; cy <= r.y1 && !dropped; ++cy) {
            const auto found = grid.find({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)});
            if (found != grid.end()) considerLater(found->second);
          }
        }
      }
      considerLater(wide);
    }
    if (dropped) keep[i] = false;
  }

  std::size_t out = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!keep[i]) continue;
    if (out != i) items[out] = std::move(items[i]);
    ++out;
  }
  items.resize(out);
}

}  // namespace quorrel::extract
