/*
 * Cuts a text item where one gap between its words is much wider than the rest, and orders a
 * line's pieces by their left edges. line_pieces drives the work: it drops blank items, hands the
 * others to split_span_at_gutters and sorts what comes back. The split measures the gaps between
 * verified words, lets find_gutter choose a threshold and builds one piece from each group of
 * words. Wherever no cut is found, the item comes back whole.
 */
#include "quorrel/markdown_layout/tables/line_pieces.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/numeric/numeric.h"
#include "base/trace/debug_text.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/flags/flags.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"

namespace quorrel::markdown_layout::tables {

namespace numeric = zyvocr::base::numeric;
namespace trace = zyvocr::base::trace;
using paragraphs::collapse_whitespace;
using WordRefs = std::vector<std::reference_wrapper<const types::WordBox>>;

namespace {

// fmax turns a negative or NaN width into 0, so the right edge is not left of x.
float right_edge(float x, float width) { return x + std::fmax(width, 0.0f); }

// The whole item as one piece, carrying `words`.
SpanPiece whole_item(const types::TextItem& item, WordRefs words) {
  return SpanPiece{collapse_whitespace(zyvocr::base::unicode::trimWhiteSpace(item.text)), std::move(words), item,
                   item.x, right_edge(item.x, item.width)};
}

struct Gutter {
  float threshold;
  float ratio;
};

// The gap at the steepest jump (at least 2.5-fold) in the sorted gaps, when it is 3 points or more.
// The smallest gap is never a candidate; ties go to the larger gap.
std::optional<Gutter> find_gutter(std::vector<float> gaps, const types::TextItem& item) {
  std::stable_sort(gaps.begin(), gaps.end(), numeric::TotalOrderLess{});
  // The floor, a fifth of the font size, stands in for smaller or negative gaps, which would
  // otherwise inflate the ratio. At size 10 it is 2, so gaps of 0, 0 and 4 give a ratio of 2 and
  // no gutter.
  const float floor = std::fmax(item.fontSize.value_or(item.height), 1.0f) * 0.2f;
  std::optional<Gutter> best;
  float best_ratio = 2.5f;
  // Neighbours in sorted order are compared, so the chosen gap is the narrowest one above the
  // jump, and cutting at every gap not below it takes in all wider ones. At size 10, gaps 2, 2.5
  // and 12 give 12 / 2.5 = 4.8 and the threshold 12.
  for (std::size_t k = 1; k < gaps.size(); ++k) {
    if (gaps[k] < 3.0f) continue;
    const float below = std::isnan(gaps[k - 1]) ? floor : std::fmax(floor, gaps[k - 1]);
    const float ratio = gaps[k] / below;
    if (ratio >= best_ratio) {
      best_ratio = ratio;
      best = Gutter{gaps[k], ratio};
    }
  }
  return best;
}

void trace_cut(const Gutter& gutter, const std::vector<SpanPiece>& pieces) {
  std::vector<std::string> texts;
  for (const auto& piece : pieces) texts.push_back(piece.text);
  trace::writeTraceLine("[gutter] thr=" + trace::fixed(gutter.threshold, 2) + " ratio=" +
                        trace::fixed(gutter.ratio, 2) + " " + trace::debugQuotedList(texts) + "\n");
}

}  // namespace

// The extent runs from the first word's left edge to the last word's right edge, so the words must
// come in reading order.
SpanPiece piece_from_words(std::span<const std::reference_wrapper<const types::WordBox>> words,
                           const types::TextItem& item) {
  if (words.empty()) {
    return SpanPiece{std::string(), {}, item, item.x, right_edge(item.x, item.width)};
  }
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i].get().text;
  }
  const types::WordBox& last = words.back();
  return SpanPiece{collapse_whitespace(joined), WordRefs(words.begin(), words.end()), item, words.front().get().x,
                   right_edge(last.x, last.width)};
}

std::vector<SpanPiece> split_span_at_gutters(const types::TextItem& item) {
  WordRefs words = verified_words(item).value_or(WordRefs{});
  // Two words have a single gap and nothing to compare it with.
  if (words.size() < 3) return {whole_item(item, std::move(words))};

  std::vector<float> gaps;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const types::WordBox& here = words[i];
    gaps.push_back(words[i + 1].get().x - right_edge(here.x, here.width));
  }
  const auto gutter = find_gutter(gaps, item);
  if (!gutter) return {whole_item(item, std::move(words))};

  std::vector<SpanPiece> pieces;
  std::size_t group_start = 0;
  const auto close_group = [&](std::size_t end) {
    SpanPiece piece = piece_from_words(std::span(words).subspan(group_start, end - group_start), item);
    // A group of blank words leaves no piece, but group_start still moves past it.
    if (!piece.text.empty()) pieces.push_back(std::move(piece));
    group_start = end;
  };
  // Gap i lies between words i and i + 1, so a group ends before word i + 1: gaps 2, 12, 2 give
  // words 0-1 and 2-3.
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i] >= gutter->threshold) close_group(i + 1);
  }
  close_group(words.size());
  // Dropped blank groups can leave one piece; the groups only copied references, so `words` is
  // still complete here.
  if (pieces.size() < 2) return {whole_item(item, std::move(words))};

  if (flags::DEBUG_GUTTER) trace_cut(*gutter, pieces);
  return pieces;
}

std::vector<SpanPiece> line_pieces(const types::ProjectedLine& line) {
  std::vector<SpanPiece> pieces;
  for (const auto& item : line.items) {
    if (zyvocr::base::unicode::trimWhiteSpace(item.text).empty()) continue;
    for (auto& piece : split_span_at_gutters(item)) pieces.push_back(std::move(piece));
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const SpanPiece& a, const SpanPiece& b) { return numeric::totalOrderLess(a.x0, b.x0); });
  return pieces;
}

}  // namespace quorrel::markdown_layout::tables
