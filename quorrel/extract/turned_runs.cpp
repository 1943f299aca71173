#include "quorrel/extract/turned_runs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/numeric/numeric.h"
#include "quorrel/extract/run_breaks.h"

namespace quorrel::extract {
namespace {

using zyvocr::base::numeric::saturatingCast;

using namespace run_limits;

// How far a following run's first character may reach back over the run's last, in characters.
constexpr float kMaxOverlapChars = 0.5f;
// Side of the cells runs are filed in by where they end, and the most cells searched for one run
// (a character of hostile size is joined to nothing).
constexpr float kCell = 16.0f;
constexpr std::int64_t kMaxCellsSearched = 4096;
// How many heights of a run's first character the foot of the run it continues may lie below it.
constexpr float kFeetBelow = 4.0f;

float char_width(const RunEnds& run) {
  const auto k = static_cast<float>(std::max<std::uint64_t>(run.char_count, 1));
  if (run.advance_sum > 0.0f) return run.advance_sum / k;
  return (run.frame_bounds.x1 - run.frame_bounds.x0) / k;
}

// Whether `b` continues `a` on its line, and with a space between them.
struct Join {
  bool joins = false;
  bool space = false;
  float gap = 0;
};

// `item` is `a`'s item.
Join continues(const RunEnds& a, const types::TextItem& item, const RunEnds& b, const GapSamples& samples) {
  if (a.turns == 0 || a.turns != b.turns || !a.left_to_right || !b.left_to_right) return {};
  const float gap = b.first_tight.x0 - a.last_tight_right;
  const float cw = char_width(a);
  if (!(gap < kWideGap) || !(gap >= -kMaxOverlapChars * cw)) return {};
  const bool sameBand =
      b.first_loose.y0 < a.frame_bounds.y1 + kBandSlack && a.frame_bounds.y0 - kBandSlack < b.first_loose.y1;
  if (!sameBand || b.first_tight.y0 > a.last_tight_bottom + kLineDrop) return {};
  const bool spaced = item.drawnSpaceAfter;
  if (spaced && gap > kSpacedGapChars * cw) return {};
  if (starts_dot_leader(b.first_char, spaced, a.non_dot, a.char_count, gap, cw)) return {};
  const float height = std::fabs(b.first_loose.y1 - b.first_loose.y0);
  const float threshold = missing_space_threshold(b.first_space_width, height, item.fontName, samples);
  const float looseGap = b.first_tight.x0 - a.last_loose_right;
  // Not only between letters and digits: PDFium would have made up a space there between an
  // upright line's pieces ("E = mc2").
  return {true, spaced || (threshold > 0.0f && looseGap > threshold), gap};
}

struct CellKey {
  int turns;
  std::int32_t x;
  std::int32_t y;
  bool operator==(const CellKey&) const = default;
};
struct CellHash {
  std::size_t operator()(const CellKey& key) const {
    return (static_cast<std::size_t>(static_cast<std::uint32_t>(key.x)) * 0x9E3779B97F4A7C15U) ^
           (static_cast<std::size_t>(static_cast<std::uint32_t>(key.y)) << 2) ^ static_cast<std::size_t>(key.turns);
  }
};

std::int32_t cell_of(float value) { return saturatingCast<std::int32_t>(std::floor(value / kCell)); }

// Widens a box given as x, y, width and height (an item's or a word's) by another.
template <class Boxed>
void widen(Boxed& into, const Boxed& by) {
  const float x1 = std::fmax(into.x + into.width, by.x + by.width);
  const float y1 = std::fmax(into.y + into.height, by.y + by.height);
  into.x = std::fmin(into.x, by.x);
  into.y = std::fmin(into.y, by.y);
  into.width = x1 - into.x;
  into.height = y1 - into.y;
}

// Appends `next`, the item that continues `item` on its line, keeping the first one's font facts.
void append(types::TextItem& item, types::TextItem&& next, bool space) {
  item.text += space ? " " + next.text : next.text;
  widen(item, next);
  if (next.textWidth) item.textWidth = item.textWidth.value_or(0.0f) + *next.textWidth;
  item.fontIsBuggy = item.fontIsBuggy || next.fontIsBuggy;
  item.trailingSpaceGenerated = next.trailingSpaceGenerated;
  item.drawnSpaceAfter = next.drawnSpaceAfter;
  item.charCodes.insert(item.charCodes.end(), next.charCodes.begin(), next.charCodes.end());
  auto words = next.words.begin();
  if (!space && !item.words.empty() && words != next.words.end()) {
    // No space between the two: the last word goes on into the next run.
    item.words.back().text += words->text;
    widen(item.words.back(), *words);
    ++words;
  }
  item.words.insert(item.words.end(), std::make_move_iterator(words), std::make_move_iterator(next.words.end()));
}

}  // namespace

void join_turned_runs(std::vector<types::TextItem>& items, std::vector<RunEnds> ends, const GapSamples& samples) {
  if (ends.size() != items.size()) return;
  // Turned runs filed by the cell of their last character's end.
  std::unordered_map<CellKey, std::vector<std::size_t>, CellHash> cells;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const RunEnds& run = ends[i];
    if (run.turns == 0 || !run.left_to_right) continue;
    cells[{run.turns, cell_of(run.last_tight_right), cell_of(run.last_tight_bottom)}].push_back(i);
  }
  if (cells.empty()) return;

  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> before(ends.size(), kNone);
  std::vector<std::size_t> after(ends.size(), kNone);
  std::vector<bool> spaceBefore(ends.size(), false);
  for (std::size_t j = 0; j < ends.size(); ++j) {
    const RunEnds& b = ends[j];
    if (b.turns == 0 || !b.left_to_right) continue;
    // A run that b continues ends at most a wide gap before b's first character (or a little past
    // it: a kern), and its last character's foot lies between the top of b's first character and
    // a few of its heights below it (b may be a superscript).
    const float height = std::fabs(b.first_loose.y1 - b.first_loose.y0);
    const std::int64_t x0 = cell_of(b.first_tight.x0 - kWideGap);
    const std::int64_t x1 = cell_of(b.first_tight.x0 + height);
    const std::int64_t y0 = cell_of(b.first_tight.y0 - kLineDrop);
    const std::int64_t y1 = cell_of(b.first_loose.y1 + kBandSlack + kFeetBelow * height);
    const std::int64_t columns = x1 - x0 + 1;
    const std::int64_t rows = y1 - y0 + 1;
    if (columns > kMaxCellsSearched || rows > kMaxCellsSearched || columns * rows > kMaxCellsSearched) continue;
    std::optional<std::pair<std::size_t, Join>> best;
    for (std::int64_t cx = x0; cx <= x1; ++cx) {
      for (std::int64_t cy = y0; cy <= y1; ++cy) {
        const auto found = cells.find({b.turns, static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)});
        if (found == cells.end()) continue;
        for (const std::size_t i : found->second) {
          if (i == j || after[i] != kNone) continue;
          const Join join = continues(ends[i], items[i], b, samples);
          if (!join.joins) continue;
          if (!best || std::fabs(join.gap) < std::fabs(best->second.gap) ||
              (std::fabs(join.gap) == std::fabs(best->second.gap) && i < best->first)) {
            best = std::pair{i, join};
          }
        }
      }
    }
    if (!best) continue;
    before[j] = best->first;
    after[best->first] = j;
    spaceBefore[j] = best->second.space;
  }

  // Each chain, from the run nothing precedes, becomes one item at the place of its earliest
  // piece. A ring (runs that would each follow another) has no start and is left as it is.
  std::vector<bool> gone(items.size(), false);
  for (std::size_t head = 0; head < ends.size(); ++head) {
    if (before[head] != kNone || after[head] == kNone) continue;
    std::vector<std::size_t> chain{head};
    for (std::size_t at = after[head]; at != kNone && chain.size() <= ends.size(); at = after[at]) chain.push_back(at);
    const std::size_t place = *std::min_element(chain.begin(), chain.end());
    types::TextItem joined = std::move(items[chain.front()]);
    std::uint64_t chars = ends[chain.front()].char_count;
    std::uint64_t unmapped = ends[chain.front()].unmapped_count;
    for (std::size_t k = 1; k < chain.size(); ++k) {
      append(joined, std::move(items[chain[k]]), spaceBefore[chain[k]]);
      chars += ends[chain[k]].char_count;
      unmapped += ends[chain[k]].unmapped_count;
    }
    joined.garbled = 2 * unmapped >= std::max<std::uint64_t>(chars, 1);
    for (const std::size_t piece : chain) gone[piece] = piece != place;
    items[place] = std::move(joined);
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (gone[i]) continue;
    if (out != i) items[out] = std::move(items[i]);
    ++out;
  }
  items.resize(out);
}

}  // namespace quorrel::extract
