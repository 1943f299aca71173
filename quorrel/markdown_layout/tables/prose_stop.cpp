/*
 * Finds the line at which running prose breaks through a table grid. prose_stop_line pairs the
 * lines centred inside the grid with their rows, keeping placement order, then works out an anchor
 * from the last lines that still sit in several columns, and then looks for up to two candidates.
 * A candidate must pass reads_as_prose on its text and then crosses_column_boundaries on its
 * boxes. The anchor and the candidates are positions in the same list of pairs, so they can be
 * compared with each other; only the final result is turned back into a line index.
 */
#include "quorrel/markdown_layout/tables/prose_stop.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/ruled_trace.h"
#include "quorrel/markdown_layout/tables/value_label.h"

namespace quorrel::markdown_layout::tables {

using zyvocr::base::numeric::upperMedian;

namespace {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

constexpr std::size_t kProseChars = 90;
constexpr std::size_t kProseWords = 12;
constexpr float kProseLetterShare = 0.6f;
constexpr float kOverhang = 6.0f;
constexpr float kItemInset = 3.0f;
constexpr float kWordMargin = 1.5f;
constexpr float kGapShareOfFont = 0.5f;
constexpr float kStopRatio = 0.67f;

struct Interval {
  float left = 0;
  float right = 0;
};

bool has_text(const types::TextItem& item) { return !unicode::trimWhiteSpace(item.text).empty(); }

// `row` serves only to label trace output; the order of the pairs is what the decision rests on.
struct Pair {
  std::size_t line = 0;
  std::size_t row = 0;
};

std::vector<Pair> grid_pairs(std::span<const types::ProjectedLine> lines, std::span<const std::size_t> order,
                             std::span<const float> ys) {
  std::vector<Pair> pairs;
  for (const std::size_t index : order) {
    const types::ProjectedLine& line = lines[index];
    const float cy = line.y + 0.5f * line.height;
    // Written as a negation so that a line with a NaN centre is skipped.
    if (!(ys.front() <= cy && cy <= ys.back())) continue;
    if (unicode::trimWhiteSpace(line.text).empty()) continue;
    for (std::size_t r = 0; r + 1 < ys.size(); ++r) {
      // Both ends are included and the first match wins, so a centre on a shared boundary belongs
      // to the earlier row: with ys 0, 10, 20 a centre of 10 gives row 0.
      if (ys[r] <= cy && cy <= ys[r + 1]) {
        pairs.push_back({index, r});
        break;
      }
    }
  }
  return pairs;
}

// The columns holding the line's item centres, or nothing when the line overhangs the grid or an
// item runs across a column boundary.
std::optional<std::set<std::size_t>> item_columns(const types::ProjectedLine& line, std::span<const float> xs) {
  if (line.x < xs.front() - kOverhang || line.x + line.width > xs.back() + kOverhang) return std::nullopt;
  std::set<std::size_t> columns;
  for (const types::TextItem& item : line.items) {
    if (!has_text(item)) continue;
    // The ends are drawn in by 3 so that an item may poke slightly over a boundary: with one at
    // 100, an item from 60 to 102 is tested up to 99 and stays in its column, while one reaching
    // 104 is tested up to 101 and crosses. Clamping keeps an item that overhangs the grid's outer
    // edge from counting as a crossing there.
    const float l = numeric::clampIgnoringNaN(item.x + kItemInset, xs.front(), xs.back());
    const float r = numeric::clampIgnoringNaN(item.x + item.width - kItemInset, xs.front(), xs.back());
    // Items no wider than the two insets together have r <= l and are placed by their centre
    // alone.
    if (r > l && boundary_slot(xs, l) != boundary_slot(xs, r)) return std::nullopt;
    if (const auto column = boundary_slot(xs, item.x + 0.5f * item.width)) columns.insert(*column);
  }
  return columns;
}

// One past the second-lowest line that sits in two or more columns; 0 when there are fewer than
// two such lines.
std::size_t table_anchor(std::span<const types::ProjectedLine> lines, const std::vector<Pair>& pairs,
                         std::span<const float> xs) {
  std::size_t table_like = 0;
  // Counts down from the last pair. With multi-column lines at positions 3, 5 and 8, the second
  // one met is 5 and the anchor is 6.
  for (std::size_t p = pairs.size(); p-- > 0;) {
    const auto columns = item_columns(lines[pairs[p].line], xs);
    if (!columns || columns->size() < 2) continue;
    if (++table_like == 2) return p + 1;
  }
  return 0;
}

// Tries the median of the items' usable sizes, then the line's own font size, then its height
// raised to at least 1. The result is above zero, and so is the gap limit derived from it.
float font_height(const types::ProjectedLine& line) {
  std::vector<float> sizes;
  for (const types::TextItem& item : line.items) {
    const std::optional<float> size = item.fontHeight ? item.fontHeight : item.fontSize;
    if (size && std::isfinite(*size) && *size > 0) sizes.push_back(*size);
  }
  if (const auto median = upperMedian(sizes)) return *median;
  if (std::isfinite(line.font_size) && line.font_size > 0) return line.font_size;
  return std::fmax(line.height, 1.0f);
}

const char* geometry_label(bool words, bool items) {
  if (words && !items) return "verified-word-boxes";
  if (words) return "verified-word-boxes with item-box fallback";
  if (items) return "item-level boxes (no verified word boxes)";
  return "no word or item boxes";
}

// `gap` is set only when the boundary falls between two neighbouring words; `via` names the rule
// that decided, for the trace.
struct Crossing {
  const char* via = "none";
  bool crossed = false;
  std::optional<float> gap;
};

// Word boxes are asked before item boxes because they are finer, and the first rule that applies
// settles the boundary. `words` must be sorted by left edge, since gaps are taken between
// neighbours.
Crossing cross(const std::vector<Interval>& words, const std::vector<Interval>& items, float x, float gap_limit) {
  const auto inside = [x](const Interval& i) { return i.left + kWordMargin <= x && x <= i.right - kWordMargin; };
  const auto touching = [x](const Interval& i) { return i.left < x && x < i.right; };
  if (std::any_of(words.begin(), words.end(), inside)) return {"word-box", true, std::nullopt};
  if (words.size() >= 2) {
    for (std::size_t k = 0; k + 1 < words.size(); ++k) {
      const float gap = words[k + 1].left - words[k].right;
      // With a gap limit of 5 and a boundary at 100, words ending at 98 and starting at 101 leave
      // a gap of 3, an ordinary word space, so the text crosses. A gap of 8 does not cross.
      // Overlapping words give a negative gap and are passed over.
      if (words[k].right <= x && x <= words[k + 1].left && gap >= 0) {
        if (gap < gap_limit) return {"inter-word-gap", true, gap};
        return {"wide-gap", false, gap};
      }
    }
  }
  // Returning here keeps an item box from turning a boundary that only grazes a word's edge into a
  // crossing.
  if (std::any_of(words.begin(), words.end(), touching)) return {"word-edge-margin", false, std::nullopt};
  if (std::any_of(items.begin(), items.end(), inside)) return {"item-box", true, std::nullopt};
  if (std::any_of(items.begin(), items.end(), touching)) return {"item-edge-margin", false, std::nullopt};
  return {};
}

// The position of the next pair from `from` on whose line is a stop candidate.
std::optional<std::size_t> find_prose_stop(std::span<const types::ProjectedLine> lines,
                                           const std::vector<Pair>& pairs, std::size_t from,
                                           std::span<const float> xs, bool trace) {
  for (std::size_t p = from; p < pairs.size(); ++p) {
    const types::ProjectedLine& line = lines[pairs[p].line];
    // The text test comes first, so boundary tracing is written only for lines that read as prose.
    if (!reads_as_prose(line.text)) continue;
    if (crosses_column_boundaries(line, pairs[p].line, pairs[p].row, xs, trace)) return p;
  }
  return std::nullopt;
}

}  // namespace

bool reads_as_prose(std::string_view text) {
  // Length is measured in code points, so letters that take several bytes are not counted more
  // than once.
  const std::u32string t = unicode::toCodePoints(unicode::trimWhiteSpace(text));
  if (t.size() < kProseChars) return false;
  std::size_t words = 0;
  std::size_t letters = 0;
  std::size_t visible = 0;
  bool in_word = false;
  bool sentence_mark = false;
  for (const char32_t c : t) {
    const bool blank = unicode::isWhiteSpace(c);
    // A word is counted where a visible character follows a blank or the start, so a run of blanks
    // separates words only once.
    if (!blank && !in_word) ++words;
    in_word = !blank;
    if (blank) continue;
    ++visible;
    if (is_letter(c)) ++letters;
    if (c == U'.' || c == U'!' || c == U'?') sentence_mark = true;
  }
  return words >= kProseWords && visible > 0 &&
         static_cast<float>(letters) >= kProseLetterShare * static_cast<float>(visible) && sentence_mark;
}

bool crosses_column_boundaries(const types::ProjectedLine& line, std::size_t line_index, std::size_t row,
                               std::span<const float> xs, bool trace) {
  std::vector<Interval> words;
  std::vector<Interval> items;
  for (const types::TextItem& item : line.items) {
    if (!has_text(item)) continue;
    // An item gives either its verified words or its own box, not both: the box would also cover
    // the wide gaps between its words and hide a real column gutter.
    if (const auto verified = verified_words(item)) {
      for (const types::WordBox& word : *verified) {
        const float right = word.x + word.width;
        if (word.width > 0 && std::isfinite(right)) words.push_back({word.x, right});
      }
    } else if (item.width > 0) {
      items.push_back({item.x, item.x + item.width});
    }
  }
  // Items need not come in left-to-right order, and cross relies on sorted words to find the gaps.
  std::stable_sort(words.begin(), words.end(),
                   [](const Interval& a, const Interval& b) { return numeric::totalOrderLess(a.left, b.left); });
  const char* geometry = geometry_label(!words.empty(), !items.empty());

  const float lx = line.x;
  const float rx = line.x + line.width;
  const std::string where = "[ruled] prose candidate line idx=" + std::to_string(line_index) +
                            " row=" + std::to_string(row) + " x=" + decimals(lx, 1) + ".." + decimals(rx, 1);
  // This must come before the subspan below, whose length xs.size() - 2 would wrap round for fewer
  // than two boundaries.
  if (xs.size() <= 2) {
    if (trace) trace_ruled(where + " geometry=" + geometry + ": no interior column boundaries; skip stop");
    return false;
  }
  const float height = font_height(line);
  const float gap_limit = kGapShareOfFont * height;
  const std::span<const float> interior = xs.subspan(1, xs.size() - 2);
  if (trace) {
    trace_ruled(where + " font-height=" + decimals(height, 1) + " geometry=" + geometry +
                " interior-boundaries=" + std::to_string(interior.size()));
  }

  std::size_t in_extent = 0;
  std::size_t crossed = 0;
  for (const float x : interior) {
    Crossing crossing{"outside-line", false, std::nullopt};
    // Boundaries beyond the line's ends say nothing about it, so they stay out of the ratio and a
    // short line is judged only by the columns it reaches.
    const bool within = !(x < lx || x > rx);
    if (within) {
      ++in_extent;
      crossing = cross(words, items, x, gap_limit);
      if (crossing.crossed) ++crossed;
    }
    if (trace) {
      trace_ruled("[ruled] prose boundary idx=" + std::to_string(line_index) + " x=" + decimals(x, 1) +
                  " in_extent=" + (within ? "yes" : "no") + " crossed=" + (crossing.crossed ? "yes" : "no") +
                  " via=" + crossing.via + " gap_width=" + (crossing.gap ? decimals(*crossing.gap, 1) : "n/a") +
                  " gap_limit=" + decimals(gap_limit, 1));
    }
  }
  const float ratio = in_extent == 0 ? 0.0f : static_cast<float>(crossed) / static_cast<float>(in_extent);
  // Two crossings are required whatever the ratio, so a line reaching a single boundary cannot
  // stop the table. 3 crossed of 4 (0.75) stops it; 2 of 4 (0.5) does not.
  const bool stop = in_extent >= 2 && crossed >= 2 && ratio >= kStopRatio;
  if (trace) {
    trace_ruled("[ruled] prose boundary decision idx=" + std::to_string(line_index) +
                " crossed=" + std::to_string(crossed) + " in_extent=" + std::to_string(in_extent) +
                " ratio=" + decimals(ratio, 2) + " stop=" + (stop ? "true" : "false"));
  }
  return stop;
}

std::optional<std::size_t> prose_stop_line(std::span<const types::ProjectedLine> lines,
                                           std::span<const std::size_t> order, std::span<const float> xs,
                                           std::span<const float> ys, bool trace) {
  const std::vector<Pair> pairs = grid_pairs(lines, order, ys);
  const std::size_t anchor = table_anchor(lines, pairs, xs);
  const auto first = find_prose_stop(lines, pairs, 0, xs, trace);
  if (!first) return std::nullopt;
  const auto second = find_prose_stop(lines, pairs, *first + 1, xs, trace);
  // A lone candidate with table rows after it may be just a long cell, so it needs a second one to
  // confirm it. With the anchor at 6, a lone candidate at 4 is ignored, one at 7 stops the table,
  // and candidates at 4 and 7 together stop it at 4.
  if (second || *first >= anchor) return pairs[*first].line;
  return std::nullopt;
}

}  // namespace quorrel::markdown_layout::tables
