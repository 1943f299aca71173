#include "quorrel/markdown_layout/tables/aligned_columns.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/prose.h"
#include "quorrel/markdown_layout/tables/run_finalize.h"
#include "quorrel/markdown_layout/tables/text_append.h"
#include "quorrel/projection/projected_lines.h"

namespace quorrel::markdown_layout::tables {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

namespace {

constexpr std::size_t kLeastLines = 3;
constexpr std::size_t kLeastGutters = 2;      // three columns: two are a label list or an indented text
constexpr float kLeastGutterWidth = 1.0f;     // points
constexpr float kWideGutterShare = 0.6f;      // of the font size: wider than any word space of a line
constexpr float kCrossingShare = 2.0f / 3.0f; // of the lines, with words on both sides of a gutter
constexpr float kEdgeSlack = 1.0f;            // edges this close share one x (sheet.xlsx: exactly one)
constexpr std::size_t kLeastAlignedEdges = 3;

// One word of a line: a verified word box, else a whole item.
struct Word {
  float x0 = 0;
  float x1 = 0;
  std::string_view text;
  bool bold = false;
};

// A vertical strip clear of every word of a stretch of lines.
struct Gutter {
  float lo = 0;
  float hi = 0;
};

std::vector<Word> words_of(const types::ProjectedLine& line) {
  std::vector<Word> words;
  for (const types::TextItem& item : line.items) {
    const std::string_view text = unicode::trimWhiteSpace(item.text);
    if (text.empty()) continue;
    const bool bold = projection::is_bold_item(item);
    if (const auto boxes = verified_words(item)) {
      for (const types::WordBox& word : *boxes) {
        words.push_back(Word{word.x, word.x + std::fmax(word.width, 0.0f), word.text, bold});
      }
    } else {
      words.push_back(Word{item.x, item.x + std::fmax(item.width, 0.0f), text, bold});
    }
  }
  std::erase_if(words, [](const Word& w) { return std::isnan(w.x0) || std::isnan(w.x1); });
  std::stable_sort(words.begin(), words.end(),
                   [](const Word& a, const Word& b) { return numeric::totalOrderLess(a.x0, b.x0); });
  return words;
}

// The gaps in the union of the words' extents, left to right.
std::vector<Gutter> clear_strips(const std::vector<std::vector<Word>>& block) {
  std::vector<std::pair<float, float>> spans;
  for (const auto& words : block) {
    for (const Word& w : words) spans.emplace_back(w.x0, w.x1);
  }
  std::stable_sort(spans.begin(), spans.end(),
                   [](const auto& a, const auto& b) { return numeric::totalOrderLess(a.first, b.first); });
  std::vector<Gutter> strips;
  if (spans.empty()) return strips;
  float reach = spans.front().second;
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first > reach) strips.push_back(Gutter{reach, spans[i].first});
    reach = std::fmax(reach, spans[i].second);
  }
  return strips;
}

// The largest number of values within `kEdgeSlack` of one another.
std::size_t most_aligned(std::vector<float> values) {
  std::stable_sort(values.begin(), values.end(), numeric::TotalOrderLess{});
  std::size_t best = 0;
  std::size_t from = 0;
  for (std::size_t to = 0; to < values.size(); ++to) {
    while (values[to] - values[from] > kEdgeSlack) ++from;
    best = std::max(best, to - from + 1);
  }
  return best;
}

bool is_gutter(const Gutter& strip, const std::vector<std::vector<Word>>& block, float em) {
  if (!(strip.hi - strip.lo >= kLeastGutterWidth)) return false;
  std::size_t crossing = 0;
  std::vector<float> starts_after;
  std::vector<float> ends_before;
  std::set<std::string_view> texts_after;
  std::set<std::string_view> texts_before;
  for (const auto& words : block) {
    const Word* before = nullptr;
    const Word* after = nullptr;
    for (const Word& w : words) {
      if (w.x1 <= strip.lo) before = &w;
      if (w.x0 >= strip.hi && after == nullptr) after = &w;
    }
    if (before != nullptr) {
      ends_before.push_back(before->x1);
      texts_before.insert(before->text);
    }
    if (after != nullptr) {
      starts_after.push_back(after->x0);
      texts_after.insert(after->text);
    }
    if (before != nullptr && after != nullptr) ++crossing;
  }
  if (crossing < kLeastLines || static_cast<float>(crossing) < kCrossingShare * static_cast<float>(block.size())) {
    return false;
  }
  if (strip.hi - strip.lo >= kWideGutterShare * em) return true;
  // A strip no wider than a word space parts columns only when the words beside it line up and
  // change from row to row: lines repeating one wording line up word for word as well.
  if (texts_before.size() < 2 || texts_after.size() < 2) return false;
  return most_aligned(std::move(starts_after)) >= kLeastAlignedEdges ||
         most_aligned(std::move(ends_before)) >= kLeastAlignedEdges;
}

std::vector<Gutter> gutters_of(const std::vector<std::vector<Word>>& block, float em) {
  std::vector<Gutter> gutters = clear_strips(block);
  std::erase_if(gutters, [&](const Gutter& g) { return !is_gutter(g, block, em); });
  return gutters;
}

std::size_t wide_enough_strips(const std::vector<std::vector<Word>>& block) {
  const std::vector<Gutter> strips = clear_strips(block);
  return static_cast<std::size_t>(std::count_if(
      strips.begin(), strips.end(), [](const Gutter& g) { return g.hi - g.lo >= kLeastGutterWidth; }));
}

// The font size the lines are set in: the upper median of their sizes (else heights), at least 1.
float font_size_of(std::span<const types::ProjectedLine> lines) {
  std::vector<float> sizes;
  for (const types::ProjectedLine& line : lines) sizes.push_back(line.font_size > 0 ? line.font_size : line.height);
  return std::fmax(numeric::upperMedian(std::move(sizes)).value_or(1.0f), 1.0f);
}

// A cell being filled with the words of one column.
struct OpenCell {
  std::string text;
  float x0 = 0;
  float x1 = 0;
  std::size_t chars = 0;
  std::size_t bold_chars = 0;
};

std::vector<TableCell> row_cells(const std::vector<Word>& words, const std::vector<Gutter>& gutters) {
  std::vector<OpenCell> open(gutters.size() + 1);
  for (const Word& w : words) {
    const auto column = static_cast<std::size_t>(
        std::count_if(gutters.begin(), gutters.end(), [&](const Gutter& g) { return g.hi <= w.x0; }));
    OpenCell& cell = open[column];
    if (cell.text.empty()) cell.x0 = w.x0;
    append_spaced(cell.text, w.text);
    cell.x1 = std::fmax(cell.x1, w.x1);
    const std::size_t n = unicode::codePointCount(w.text);
    cell.chars += n;
    if (w.bold) cell.bold_chars += n;
  }
  std::vector<TableCell> cells;
  for (std::size_t c = 0; c < open.size(); ++c) {
    const OpenCell& cell = open[c];
    const float edge = c == 0 ? cell.x0 : gutters[c - 1].hi;
    if (cell.text.empty()) {
      cells.push_back(TableCell{"", edge, edge, false});
    } else {
      cells.push_back(TableCell{paragraphs::collapse_whitespace(cell.text), cell.x0, cell.x1,
                                cell.chars > 0 && cell.chars < 2 * cell.bold_chars});
    }
  }
  return cells;
}

std::size_t count_filled(const std::vector<TableCell>& cells) {
  return static_cast<std::size_t>(
      std::count_if(cells.begin(), cells.end(), [](const TableCell& c) { return !c.text.empty(); }));
}

}  // namespace

std::optional<TableRun> try_aligned_columns(std::span<const types::ProjectedLine> lines, std::size_t start,
                                            std::size_t floor) {
  if (start >= lines.size() || lines.size() - start < kLeastLines || reads_as_sentence(lines[start].text)) {
    return std::nullopt;
  }
  std::vector<std::vector<Word>> block{words_of(lines[start])};
  if (block.front().empty()) return std::nullopt;
  std::vector<Gutter> gutters;
  std::size_t end = 0;
  // Lines only narrow the clear strips, so growth stops once fewer than two are left, at a sentence
  // (a lead-in or a paragraph after the table), and at a line that closes a gutter the rows so far
  // share (a line across a column is no row of it). The table ends after the last line at which
  // two strips or more pass for gutters.
  for (std::size_t next = start + 1; next < lines.size() && lines_adjacent(lines[next - 1], lines[next]); ++next) {
    std::vector<Word> words = words_of(lines[next]);
    if (words.empty() || reads_as_sentence(lines[next].text)) break;
    block.push_back(std::move(words));
    if (wide_enough_strips(block) < kLeastGutters) break;
    if (block.size() < kLeastLines) continue;
    std::vector<Gutter> found = gutters_of(block, font_size_of(lines.subspan(start, block.size())));
    if (found.size() < kLeastGutters || found.size() < gutters.size()) break;
    gutters = std::move(found);
    end = next + 1;
  }
  if (end == 0) return std::nullopt;

  std::vector<RunRow> rows;
  std::size_t full_rows = 0;
  for (std::size_t l = start; l < end; ++l) {
    std::vector<TableCell> cells = row_cells(block[l - start], gutters);
    if (count_filled(cells) >= 2) ++full_rows;
    rows.push_back(RunRow{l, lines[l], std::move(cells)});
  }
  // A table opens with a row, not with a line wrapped from text above it.
  if (full_rows < 2 || count_filled(rows.front().cells) < 2) return std::nullopt;
  const std::size_t columns = gutters.size() + 1;
  std::vector<ColumnTrack> tracks(columns, ColumnTrack{0, 0});
  std::vector<bool> seen(columns, false);
  for (const RunRow& row : rows) {
    for (std::size_t c = 0; c < columns; ++c) {
      const TableCell& cell = row.cells[c];
      if (cell.text.empty()) continue;
      tracks[c] = seen[c] ? ColumnTrack{std::fmin(tracks[c].x0, cell.x0), std::fmax(tracks[c].x1, cell.x1)}
                          : ColumnTrack{cell.x0, cell.x1};
      seen[c] = true;
    }
  }
  const std::vector<TableCell>& first = rows.front().cells;
  const bool bold_header =
      std::all_of(first.begin(), first.end(), [](const TableCell& c) { return !c.text.empty() && c.bold; });
  return finalize_table_run(lines, start, floor, rows, tracks, columns, end, bold_header);
}

}  // namespace quorrel::markdown_layout::tables
