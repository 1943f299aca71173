#include "quorrel/projection/column_cut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string_view>
#include <vector>

#include "base/numeric/numeric.h"
#include "base/trace/switches.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::projection {

namespace {

using zyvocr::base::numeric::saturatingCast;
using zyvocr::base::numeric::totalOrderKey;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Histogram bins are 5 units wide; a very wide node (an item 1e30 units wide) widens them so that
// there are never more than kMaxBins.
constexpr float kBinWidth = 5.0f;
constexpr std::size_t kMaxBins = 65536;
// A near start this close to two column starts counts as one of them.
constexpr float kNearStartReach = 1.5f;
// Columns at least this filled on average are never phantoms; below it a set of three or more
// columns is too weak to cut.
constexpr float kMinColumnFill = 0.38f;
// The fill all columns together must reach, and the share of the starts their peaks must hold.
constexpr float kMinMeanFill = 0.55f;
constexpr float kMinPeakCoverage = 0.55f;
// The smallest kept peak holds at least this share of the largest.
constexpr float kPeakBalance = 0.4f;
// A gutter pair is at least this share of the content span apart.
constexpr float kMinGutterPairShare = 0.25f;

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// "(12)", "(2.3)", "(A.1)": an equation number or a similar label, or a math span.
bool is_bracketed_label(const types::TextItem& item) {
  if (item.isMath) return true;
  const std::string_view text = zyvocr::base::unicode::trimWhiteSpace(item.text);
  if (text.size() < 3 || text.size() > 8 || text.front() != '(' || text.back() != ')') return false;
  bool digit = false;
  for (const char c : text.substr(1, text.size() - 2)) {
    const bool is_digit = c >= '0' && c <= '9';
    if (!is_digit && !is_ascii_letter(static_cast<unsigned char>(c)) && c != '.') return false;
    digit = digit || is_digit;
  }
  return digit;
}

// A label, or a non-blank text without three letters in a row.
bool is_short_token(const types::TextItem& item) {
  if (is_bracketed_label(item)) return true;
  const std::string_view text = zyvocr::base::unicode::trimWhiteSpace(item.text);
  if (text.empty()) return false;
  int run = 0;
  for (const char32_t c : zyvocr::base::unicode::toCodePoints(text)) {
    const bool letter = is_ascii_letter(c) || (c > 0xA9 && zyvocr::base::unicode::isAlphabetic(c));
    run = letter ? run + 1 : 0;
    if (run >= 3) return false;
  }
  return true;
}

struct ColumnStats {
  float fill = 0;
  std::size_t rows = 0;
  std::size_t label_rows = 0;
  std::size_t short_rows = 0;

  float average() const { return fill / static_cast<float>(rows); }
};

// Per column, over the rows of `sorted`: the covered share of its width, and its rows of labels
// and of short tokens (only counted when `tokens`).
std::vector<ColumnStats> column_stats(const Items& items, std::span<const std::size_t> sorted,
                                      std::span<const ColumnPeak> peaks, float tolerance, float content_right,
                                      bool tokens) {
  const std::size_t count = peaks.size();
  std::vector<ColumnStats> stats(count);
  std::vector<float> widths(count);
  for (std::size_t k = 0; k < count; ++k) {
    const float end = k + 1 < count ? peaks[k + 1].position : content_right;
    widths[k] = end - peaks[k].position;
  }
  // Where each column starts taking items, ascending with the peaks.
  std::vector<float> reaches(count);
  for (std::size_t k = 0; k < count; ++k) reaches[k] = peaks[k].position - kBinWidth;
  std::vector<float> left(count, kInfinity);
  std::vector<float> right(count, -kInfinity);
  std::vector<char> labels(count, 1);
  std::vector<char> shorts(count, 1);
  std::vector<std::size_t> touched;
  for (const auto& row : group_rows(items, sorted, tolerance)) {
    for (const std::size_t index : row) {
      const types::TextItem& item = items[index].item;
      if (!std::isfinite(item.x)) continue;
      // The last column whose start the item reaches, else the first.
      const auto after = std::upper_bound(reaches.begin(), reaches.end(), item.x);
      const auto column = after == reaches.begin() ? 0 : static_cast<std::size_t>(after - reaches.begin()) - 1;
      if (left[column] == kInfinity && right[column] == -kInfinity) touched.push_back(column);
      left[column] = std::fmin(left[column], item.x);
      right[column] = std::fmax(right[column], clamped_right(item));
      if (tokens) {
        labels[column] = labels[column] && is_bracketed_label(item);
        shorts[column] = shorts[column] && is_short_token(item);
      }
    }
    std::sort(touched.begin(), touched.end());
    for (const std::size_t k : touched) {
      if (right[k] > left[k] && widths[k] > 1.0f) {
        stats[k].fill += std::fmin((right[k] - left[k]) / widths[k], 1.0f);
        ++stats[k].rows;
        if (tokens && labels[k]) ++stats[k].label_rows;
        if (tokens && shorts[k]) ++stats[k].short_rows;
      }
      left[k] = kInfinity;
      right[k] = -kInfinity;
      labels[k] = 1;
      shorts[k] = 1;
    }
    touched.clear();
  }
  return stats;
}

ColumnFill fill_of(const std::vector<ColumnStats>& stats, std::span<const std::size_t> columns) {
  ColumnFill result{kInfinity, kInfinity};
  float fill = 0;
  std::size_t rows = 0;
  for (const std::size_t k : columns) {
    if (stats[k].rows == 0) continue;
    result.min_fill = std::fmin(result.min_fill, stats[k].average());
    fill += stats[k].fill;
    rows += stats[k].rows;
  }
  if (rows > 0) result.mean_fill = fill / static_cast<float>(rows);
  return result;
}

std::vector<std::size_t> all_columns(std::size_t count) {
  std::vector<std::size_t> columns(count);
  std::iota(columns.begin(), columns.end(), std::size_t{0});
  return columns;
}

// Drops narrow columns of labels among three or more (`columns` is left as it was when the drop
// does not hold). A column stays when it is well filled; a poorly filled one goes when it has few
// rows, or mostly label rows of short tokens.
void drop_phantom_columns(const std::vector<ColumnStats>& stats, std::vector<std::size_t>& columns) {
  std::size_t most_rows = 0;
  for (const std::size_t k : columns) most_rows = std::max(most_rows, stats[k].rows);
  const auto few_rows = saturatingCast<std::size_t>(std::ceil(0.25f * static_cast<float>(most_rows)));
  if (few_rows == 0) return;
  std::vector<std::size_t> staying;
  for (const std::size_t k : columns) {
    const ColumnStats& column = stats[k];
    bool stays = true;
    if (!(column.average() >= kMinColumnFill)) {
      const bool labels = 3 * column.label_rows >= column.rows && 3 * column.short_rows >= 2 * column.rows;
      stays = !(column.rows < few_rows || labels);
    }
    if (stays) staying.push_back(k);
  }
  if (staying.size() <= 1 || staying.size() == columns.size()) return;
  for (const std::size_t k : staying) {
    if (stats[k].rows == 0 || !(stats[k].average() >= kMinColumnFill)) return;
  }
  columns = std::move(staying);
}

struct Histogram {
  std::vector<std::uint64_t> bins;
  float origin = 0;
  float bin_size = kBinWidth;

  // The bin holding x, when there is one.
  std::optional<std::size_t> bin_of(float x) const {
    const auto bin = std::max<std::int64_t>(saturatingCast<std::int64_t>(std::floor((x - origin) / bin_size)), 0);
    if (static_cast<std::uint64_t>(bin) >= bins.size()) return std::nullopt;
    return static_cast<std::size_t>(bin);
  }
};

Histogram make_histogram(float origin, float span) {
  Histogram histogram;
  histogram.origin = origin;
  histogram.bin_size = std::fmax(span / static_cast<float>(kMaxBins), kBinWidth);
  const auto bins = saturatingCast<std::size_t>(std::ceil(span / histogram.bin_size));
  histogram.bins.assign(std::clamp<std::size_t>(bins, 1, kMaxBins), 0);
  return histogram;
}

// Runs of non-empty bins with at most two empty bins inside, left to right.
std::vector<ColumnPeak> find_peaks(const Histogram& histogram) {
  std::vector<ColumnPeak> peaks;
  const std::vector<std::uint64_t>& bins = histogram.bins;
  const float half_bin = 0.5f * histogram.bin_size;
  std::size_t i = 0;
  while (i < bins.size()) {
    if (bins[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    std::size_t last = i;
    std::uint64_t count = 0;
    for (std::size_t j = i; j < bins.size() && j - last <= 2; ++j) {
      if (bins[j] == 0) continue;
      last = j;
      count += bins[j];
    }
    peaks.push_back({histogram.origin + half_bin * static_cast<float>(first + last + 1), count,
                     histogram.origin + histogram.bin_size * static_cast<float>(first),
                     histogram.origin + histogram.bin_size * static_cast<float>(last + 1)});
    i = last + 1;
  }
  return peaks;
}

// The peaks with enough starts to be columns, in position order; none when the third strongest
// is comparable to the second yet fewer than two are strong enough against the strongest.
std::vector<ColumnPeak> strong_peaks(const std::vector<ColumnPeak>& peaks, std::size_t total) {
  const std::uint64_t needed = std::min<std::uint64_t>(std::max<std::uint64_t>(total / 6, 4), 10);
  std::vector<ColumnPeak> strong;
  for (const ColumnPeak& peak : peaks) {
    if (peak.count >= needed) strong.push_back(peak);
  }
  if (strong.size() <= 2) return strong;
  std::vector<ColumnPeak> by_count = strong;
  std::stable_sort(by_count.begin(), by_count.end(),
                   [](const ColumnPeak& a, const ColumnPeak& b) { return a.count > b.count; });
  const auto second = static_cast<float>(by_count[1].count);
  if (by_count[1].count != 0 && static_cast<float>(by_count[2].count) < kPeakBalance * second) {
    by_count.resize(2);
    std::stable_sort(by_count.begin(), by_count.end(), [](const ColumnPeak& a, const ColumnPeak& b) {
      return totalOrderKey(a.position) < totalOrderKey(b.position);
    });
    return by_count;
  }
  const float floor = kPeakBalance * static_cast<float>(by_count[0].count);
  std::vector<ColumnPeak> kept;
  for (const ColumnPeak& peak : strong) {
    if (static_cast<float>(peak.count) >= floor) kept.push_back(peak);
  }
  return kept;
}

// The peaks hold enough of the starts, and the smallest is comparable to the largest.
bool peaks_balanced(std::span<const ColumnPeak> peaks, std::size_t total) {
  std::uint64_t sum = 0;
  std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t largest = 0;
  for (const ColumnPeak& peak : peaks) {
    sum += peak.count;
    smallest = std::min(smallest, peak.count);
    largest = std::max(largest, peak.count);
  }
  if (!(static_cast<float>(sum) >= kMinPeakCoverage * static_cast<float>(total))) return false;
  return largest != 0 && static_cast<float>(smallest) >= kPeakBalance * static_cast<float>(largest);
}

}  // namespace

ColumnFill xy_peak_fill_stats(const Items& items, std::span<const std::size_t> sorted, std::span<const ColumnPeak> peaks,
                              float row_tolerance, float content_right) {
  const std::vector<ColumnStats> stats = column_stats(items, sorted, peaks, row_tolerance, content_right, false);
  return fill_of(stats, all_columns(stats.size()));
}

std::optional<CutCandidate> xy_find_column_cut(const Items& items, std::span<const std::size_t> indices,
                                               float box_width, float median_height, bool& weak_columns) {
  if (indices.size() < 8 || box_width <= 1.0f) return std::nullopt;

  std::size_t recognised = 0;
  for (const std::size_t index : indices) {
    if (items[index].item.confidence) ++recognised;
  }
  // OCR words sit closer together than typeset words of the same height.
  const float unit = std::fmax(2 * recognised > indices.size() ? 0.5f * median_height : median_height, 4.0f);

  // Column starts: text beginning more than a unit right of everything before it in its row.
  const float tolerance = row_tolerance(median_height);
  const std::vector<std::size_t> sorted = sorted_by_y_then_x(items, indices);
  std::vector<float> starts;
  std::vector<float> near_starts;
  for (auto& row : group_rows(items, sorted, tolerance)) {
    std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
      return totalOrderKey(items[a].item.x) < totalOrderKey(items[b].item.x);
    });
    float reach = -kInfinity;
    for (const std::size_t index : row) {
      const types::TextItem& item = items[index].item;
      if (std::isfinite(item.x)) {
        if (item.x > reach + unit) {
          starts.push_back(item.x);
        } else if (item.x > reach + 0.6f * unit) {
          near_starts.push_back(item.x);
        }
      }
      reach = std::fmax(reach, clamped_right(item));
    }
  }
  if (starts.size() < 8) return std::nullopt;

  float content_left = kInfinity;
  float content_right = -kInfinity;
  for (const std::size_t index : indices) {
    const types::TextItem& item = items[index].item;
    if (std::isfinite(item.x)) content_left = std::fmin(content_left, item.x);
    content_right = std::fmax(content_right, clamped_right(item));
  }
  // Text reaching past the node (an item 1e30 units wide) ends at the node's width: the columns
  // are measured on the node, not on a runaway edge.
  content_right = std::fmin(content_right, content_left + box_width);
  const float span = content_right - content_left;
  if (!std::isfinite(content_left) || !(span > 1.0f)) return std::nullopt;

  Histogram histogram = make_histogram(content_left, span);
  for (const float x : starts) {
    if (const auto bin = histogram.bin_of(x)) ++histogram.bins[*bin];
  }
  // A near start right beside two column starts is one of them, only set a little closer to the
  // text before it.
  std::vector<float> by_position = starts;
  std::stable_sort(by_position.begin(), by_position.end(), zyvocr::base::numeric::TotalOrderLess{});
  std::vector<float> promoted;
  for (const float x : near_starts) {
    int close = 0;
    for (auto it = std::lower_bound(by_position.begin(), by_position.end(), x - 2 * kNearStartReach,
                                    zyvocr::base::numeric::TotalOrderLess{});
         it != by_position.end() && *it <= x + 2 * kNearStartReach && close < 2; ++it) {
      if (std::fabs(x - *it) <= kNearStartReach) ++close;
    }
    if (close < 2) continue;
    if (const auto bin = histogram.bin_of(x)) ++histogram.bins[*bin];
    promoted.push_back(x);
  }
  starts.insert(starts.end(), promoted.begin(), promoted.end());
  const std::size_t total = starts.size();

  const std::vector<ColumnPeak> peaks = find_peaks(histogram);
  const std::vector<ColumnPeak> strong = strong_peaks(peaks, total);
  if (strong.size() < 2) {
    // No columns to cut, but many middling peaks that fill their columns poorly still tell the
    // caller not to cut this text vertically by its gaps.
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    for (const ColumnPeak& peak : peaks) smallest = std::min(smallest, peak.count);
    if (peaks.size() > 2 && smallest > 1 && peaks_balanced(peaks, total)) {
      const ColumnFill fill = xy_peak_fill_stats(items, sorted, peaks, tolerance, content_right);
      if ((std::isfinite(fill.min_fill) && fill.min_fill < kMinColumnFill) ||
          (std::isfinite(fill.mean_fill) && fill.mean_fill < kMinMeanFill)) {
        weak_columns = true;
      }
    }
    return std::nullopt;
  }

  const std::vector<ColumnStats> stats = column_stats(items, sorted, strong, tolerance, content_right, true);
  std::vector<std::size_t> columns = all_columns(strong.size());
  ColumnFill fill = fill_of(stats, columns);
  if (columns.size() > 2) {
    if (!zyvocr::base::trace::switchIsSet("QUORREL_DISABLE_PHANTOM_COL_DROP")) {
      const std::size_t before = columns.size();
      drop_phantom_columns(stats, columns);
      if (columns.size() != before) fill = fill_of(stats, columns);
    }
    if (columns.size() >= 3 && std::isfinite(fill.min_fill) && fill.min_fill < kMinColumnFill) {
      weak_columns = true;
      return std::nullopt;
    }
  }
  if (std::isfinite(fill.mean_fill) && fill.mean_fill < kMinMeanFill) {
    weak_columns = true;
    return std::nullopt;
  }

  std::vector<ColumnPeak> kept;
  for (const std::size_t k : columns) kept.push_back(strong[k]);
  if (!peaks_balanced(kept, total)) return std::nullopt;

  // The gutter: between the first two columns a quarter of the content apart, just right of the
  // text that ends before the right column's first start. Only starts of kept columns count: a
  // right-flush equation number of the left column starts right of the middle too, and taken as
  // the right column's start it would send the left column's labels across the cut.
  const auto in_kept_column = [&kept](float x) {
    return std::any_of(kept.begin(), kept.end(),
                       [x](const ColumnPeak& peak) { return x >= peak.start && x < peak.end; });
  };
  for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
    const float a = kept[k].position;
    const float b = kept[k + 1].position;
    if (!(b - a >= kMinGutterPairShare * span)) continue;
    const float middle = (a + b) / 2;
    float next_start = kInfinity;
    for (const float x : starts) {
      if (x > middle && in_kept_column(x)) next_start = std::fmin(next_start, x);
    }
    if (next_start == kInfinity) next_start = b;
    float left_edge = -kInfinity;
    for (const std::size_t index : indices) {
      const float edge = clamped_right(items[index].item);
      if (edge <= next_start - 1.0f) left_edge = std::fmax(left_edge, edge);
    }
    const float cut = left_edge > a ? (left_edge + next_start) / 2 : middle;
    if (!(cut > content_left + 1.0f && cut < content_right - 1.0f)) return std::nullopt;
    return CutCandidate{cut, kColumnCutScore, 1};
  }
  return std::nullopt;
}

}  // namespace quorrel::projection
