#include "quorrel/markdown_layout/tables/cell_placement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/text_append.h"
#include "quorrel/markdown_layout/tables/value_label.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;
namespace numeric = zyvocr::base::numeric;
using paragraphs::collapse_whitespace;

namespace {

// An item whose centre lies this close to the middle of the columns it covers is centred over them.
constexpr float kSpanCentreReach = 8.0f;
// Words of one phrase follow one another, at most this share of the line height apart (and
// overlapping by at most a point).
constexpr float kWordGapShare = 0.6f;
constexpr float kRuleSlack = 1.0f;

float clamp_to(std::span<const float> bounds, float v) {
  return numeric::clampIgnoringNaN(v, bounds.front(), bounds.back());
}

float extent(float width) { return std::fmax(width, 0.0f); }

bool has_text(const types::TextItem& item) { return !unicode::trimWhiteSpace(item.text).empty(); }

void clear_bold(CellGrid& grid, const types::ProjectedLine& line, std::size_t row, std::size_t column) {
  if (!line.bold) grid.bold[row][column] = false;
}

// The item's verified words grouped by the column of their centres; nothing unless there are at
// least two groups in strictly increasing columns.
std::optional<std::vector<std::pair<std::size_t, std::string>>> word_pieces(const types::TextItem& item,
                                                                             std::span<const float> xs) {
  const auto words = verified_words(item);
  if (!words) return std::nullopt;
  std::vector<std::pair<std::size_t, std::string>> pieces;
  for (const types::WordBox& word : *words) {
    const auto column = boundary_slot(xs, word.x + 0.5f * extent(word.width));
    if (!column) return std::nullopt;
    const std::string_view text = unicode::trimWhiteSpace(word.text);
    if (!pieces.empty() && pieces.back().first == *column) {
      append_spaced(pieces.back().second, text);
    } else {
      pieces.emplace_back(*column, std::string(text));
    }
  }
  if (pieces.size() < 2) return std::nullopt;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].first <= pieces[i - 1].first) return std::nullopt;
  }
  return pieces;
}

// Whether an item over columns c0 ..= c1 is one title centred over them: more letters than
// digits, its centre within a few points of their middle, and its words in order with no gap
// between them wider than a word space (a label and its value that ran together leave a wide one).
bool is_spanning_title(const types::TextItem& item, std::span<const float> xs, std::size_t c0, std::size_t c1) {
  if (!is_alpha_dominant(item.text)) return false;
  const float centre = item.x + 0.5f * extent(item.width);
  if (!centred_over(centre, xs[c0], xs[c1 + 1])) return false;
  const auto words = verified_words(item);
  if (!words) return !unicode::anyOf(unicode::trimWhiteSpace(item.text), unicode::isWhiteSpace);
  const float widest = kWordGapShare * std::fmax(item.height, 1.0f);
  for (std::size_t i = 1; i < words->size(); ++i) {
    const types::WordBox& before = (*words)[i - 1];
    const float gap = (*words)[i].get().x - (before.x + extent(before.width));
    if (!(gap >= -kRuleSlack && gap <= widest)) return false;
  }
  return true;
}

void place_spanning_item(CellGrid& grid, std::span<const float> xs, const types::ProjectedLine& line,
                         const types::TextItem& item, std::size_t row, std::size_t c0, std::size_t c1) {
  // Text whose words a column rule drawn through the row parts is one cell per column.
  bool ruled_apart = false;
  for (std::size_t c = c0 + 1; c <= c1; ++c) ruled_apart = ruled_apart || (grid.ruled_left[row][c] && !word_across(item, xs[c]));
  if (ruled_apart) {
    if (const auto pieces = word_pieces(item, xs)) {
      for (const auto& [column, text] : *pieces) {
        grid.push_text(row, column, text);
        grid.push_repl(row, column, text);
        clear_bold(grid, line, row, column);
      }
      return;
    }
  }
  const std::string_view trimmed = unicode::trimWhiteSpace(item.text);
  for (std::size_t c = c0; c <= c1; ++c) {
    if (!trimmed.empty()) append_spaced(grid.repl_text[row][c], trimmed);
  }
  if (is_alpha_dominant(item.text)) grid.spanning_alpha[row] = true;

  // A title centred over the columns it covers heads them all (a group name over its years, or
  // over Incidence and Rate); it is not two cells that ran together.
  if (is_spanning_title(item, xs, c0, c1)) {
    for (std::size_t c = c0; c <= c1; ++c) {
      grid.push_text(row, c, item.text);
      if (c > c0) grid.title_copy[row][c] = true;
      clear_bold(grid, line, row, c);
    }
    return;
  }
  if (const auto pieces = word_pieces(item, xs)) {
    for (const auto& [column, text] : *pieces) {
      append_spaced(grid.cells[row][column].text, text);
      grid.filled[row][column] = true;
      clear_bold(grid, line, row, column);
    }
    return;
  }
  const std::span<const float> anchors = xs.subspan(c0 + 1, c1 - c0);
  if (const auto pieces = split_text_at_x_anchors(item.text, anchors, item.x, item.width)) {
    for (std::size_t i = 0; i < pieces->size(); ++i) {
      grid.push_text(row, c0 + i, (*pieces)[i]);
      clear_bold(grid, line, row, c0 + i);
    }
    return;
  }
  const std::size_t column = boundary_slot(xs, item.x + 0.5f * extent(item.width)).value_or(c0);
  grid.push_text(row, column, item.text);
  clear_bold(grid, line, row, column);
}

}  // namespace

void place_line_in_grid(CellGrid& grid, std::span<const float> xs, std::span<const float> ys,
                        const types::ProjectedLine& line, std::size_t line_row, PlacementCounts& counts) {
  std::vector<const types::TextItem*> items;
  for (const auto& item : line.items) {
    if (has_text(item)) items.push_back(&item);
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto* a, const auto* b) { return numeric::totalOrderLess(a->x, b->x); });

  if (items.empty()) {
    const float centre_x = line.x + 0.5f * line.width;
    const std::size_t column = std::isnan(centre_x) ? xs.size() - 2 : boundary_slot(xs, centre_x).value_or(0);
    grid.push_text(line_row, column, line.text);
    grid.push_repl(line_row, column, line.text);
    clear_bold(grid, line, line_row, column);
    return;
  }
  const std::size_t last_column = xs.size() - 2;
  for (const types::TextItem* item : items) {
    const float right = item->x + extent(item->width);
    // An unknown position says nothing about the cell: the item stays in its line's row, and an
    // item without a known left or right edge goes after the line's other text, in the last column.
    const float centre_y = item->y + 0.5f * item->height;
    const std::size_t row = std::isnan(centre_y) ? line_row : boundary_slot(ys, centre_y).value_or(line_row);
    const bool unplaced = std::isnan(item->x) || std::isnan(right);
    const std::size_t c0 = unplaced ? last_column : boundary_slot(xs, item->x).value_or(0);
    const std::size_t c1 = unplaced ? last_column : boundary_slot(xs, right).value_or(last_column);

    ++counts.placed;
    const float inner_left = clamp_to(xs, item->x + 3.0f);
    const float inner_right = clamp_to(xs, right - 3.0f);
    if (inner_right > inner_left && boundary_slot(xs, inner_left) != boundary_slot(xs, inner_right)) ++counts.straddling;

    if (c1 <= c0) {
      grid.push_text(row, c0, item->text);
      grid.push_repl(row, c0, item->text);
      clear_bold(grid, line, row, c0);
    } else {
      place_spanning_item(grid, xs, line, *item, row, c0, c1);
    }
  }
}

bool word_across(const types::TextItem& item, float x) {
  const auto across = [x](float x0, float width) {
    return x0 < x - kRuleSlack && x0 + extent(width) > x + kRuleSlack;
  };
  if (unicode::trimWhiteSpace(item.text).empty()) return false;
  const auto words = verified_words(item);
  if (!words) return across(item.x, item.width);
  return std::any_of(words->begin(), words->end(), [&](const types::WordBox& w) { return across(w.x, w.width); });
}

std::optional<std::size_t> boundary_slot(std::span<const float> bounds, float v) {
  if (bounds.size() < 2) return std::nullopt;
  const float clamped = numeric::clampIgnoringNaN(v, bounds.front(), bounds.back());
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    if (bounds[b] <= clamped && clamped <= bounds[b + 1]) return b;
  }
  return std::nullopt;
}

std::optional<std::vector<std::reference_wrapper<const types::WordBox>>> verified_words(const types::TextItem& item) {
  const float limit = extent(item.width) + item.x;
  std::vector<std::reference_wrapper<const types::WordBox>> words;
  std::string joined;
  for (const auto& word : item.words) {
    if (unicode::trimWhiteSpace(word.text).empty()) continue;
    if (!(item.x - 1.0f <= word.x && word.x <= limit + 1.0f)) continue;
    if (!words.empty()) joined += ' ';
    joined += word.text;
    words.emplace_back(word);
  }
  if (words.empty()) return std::nullopt;
  if (collapse_whitespace(joined) != collapse_whitespace(unicode::trimWhiteSpace(item.text))) return std::nullopt;
  return words;
}

std::optional<std::vector<std::string>> split_text_at_x_anchors(std::string_view text, std::span<const float> anchors,
                                                                float x, float width) {
  // Byte offset and white-space class of every character (ill-formed bytes are no white space).
  std::vector<std::size_t> starts;
  std::vector<bool> blank;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const auto c = unicode::decodeUTF8(text, i);
    blank.push_back(c && unicode::isWhiteSpace(*c));
  }
  if (anchors.empty() || starts.empty()) return std::nullopt;

  const float w = std::fmax(width, 1.0f);
  const float n = static_cast<float>(starts.size());
  std::vector<std::size_t> cuts;
  for (const float anchor : anchors) {
    std::optional<std::size_t> best;
    float best_distance = 0;
    for (std::size_t k = 0; k < starts.size(); ++k) {
      if (!blank[k] || std::find(cuts.begin(), cuts.end(), k) != cuts.end()) continue;
      const float estimated = x + (static_cast<float>(k) / n) * w;
      const float distance = std::fabs(estimated - anchor);
      if (!best || distance < best_distance) {
        best = k;
        best_distance = distance;
      }
    }
    if (!best) return std::nullopt;
    cuts.push_back(*best);
  }
  std::sort(cuts.begin(), cuts.end());

  std::vector<std::string> pieces;
  std::size_t from = 0;
  const auto cut_piece = [&](std::size_t to) {
    pieces.emplace_back(unicode::trimWhiteSpace(text.substr(from, to - from)));
    from = to;
  };
  for (const std::size_t k : cuts) cut_piece(starts[k]);
  cut_piece(text.size());
  return pieces;
}

bool centred_over(float centre, float left, float right) {
  return std::fabs(centre - 0.5f * (left + right)) <= kSpanCentreReach;
}

void dedup_close(std::vector<float>& values) {
  if (values.size() < 2) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const float difference = std::fabs(values[i] - values[kept - 1]);
    if (std::isnan(difference) || difference > 2.0f) values[kept++] = values[i];
  }
  values.resize(kept);
}

}  // namespace quorrel::markdown_layout::tables
