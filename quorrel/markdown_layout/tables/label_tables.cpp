/*
 * Grows a two-column table downwards from a line already split into two cells, whose left edges
 * fix both columns for the lines that follow. In try_label_table each further line becomes a new
 * pair, continues the last value, is cut in two by split_run_together, or ends the table. Once
 * growth stops, accepted judges the collected rows as a whole, and the cells are then moved into a
 * run without a header.
 */
#include "quorrel/markdown_layout/tables/label_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/text_append.h"

namespace quorrel::markdown_layout::tables {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

namespace {

constexpr float kMinColumnGap = 12.0f;
constexpr float kColumnReach = 8.0f;
constexpr float kMaxPitchGrowth = 1.6f;
constexpr std::size_t kLongValueChars = 20;
constexpr std::size_t kMaxRomanChars = 6;

// `line_index` is the line the row began on. Wrapped value lines do not change it, so adjacency
// and pitch are measured from row start to row start.
struct LabelRow {
  blocks::Cell label;
  blocks::Cell value;
  std::size_t line_index;
};

// "Figure 3", "fig. 2", "Table 1" and the like at the start of a line.
bool starts_with_caption(std::string_view text) {
  std::string lowered(unicode::trimLeading(text, unicode::isWhiteSpace));
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view kPrefixes[] = {"figure ", "fig. ", "fig ", "table ", "tab. ", "tab "};
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes), [&](std::string_view prefix) {
    // The length test keeps the digit lookup in range. "Table 2" matches, while "Table of
    // contents" does not, having no digit after the prefix.
    return lowered.size() > prefix.size() && lowered.compare(0, prefix.size(), prefix) == 0 &&
           lowered[prefix.size()] >= '0' && lowered[prefix.size()] <= '9';
  });
}

bool has_letter(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(text);
  return std::any_of(chars.begin(), chars.end(), [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xAA && unicode::isAlphabetic(c));
  });
}

// A page number: decimal digits, or up to six roman-numeral letters.
bool is_page_number(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(text);
  // Empty text passes this test too, so the caller has to rule it out first.
  if (std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) return true;
  if (chars.size() > kMaxRomanChars) return false;
  return std::all_of(chars.begin(), chars.end(), [](char32_t c) {
    const char32_t lower = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    return lower == U'c' || lower == U'd' || lower == U'i' || lower == U'l' || lower == U'm' || lower == U'v' ||
           lower == U'x';
  });
}

// A line's text cut at the white space nearest the value column's share of its characters, as
// label and value; nothing without white space or when either side is empty or no label.
std::optional<std::pair<std::string, std::string>> split_run_together(const TableCell& cell, float value_x) {
  const std::u32string chars = unicode::toCodePoints(cell.text);
  // Estimates where the value starts by assuming characters of even width. "Weight 12 kg" from 100
  // to 200 with the value column at 150 has share 0.5, so the target is character 6 of 12; the
  // space at 6 beats the one at 9, giving "Weight" and "12 kg". The lower bound of 1 on the width
  // avoids a division by zero.
  const float share = (value_x - cell.x0) / std::fmax(cell.x1 - cell.x0, 1.0f);
  const float clamped = std::isnan(share) ? share : std::clamp(share, 0.0f, 1.0f);
  const auto target = numeric::saturatingCast<std::size_t>(static_cast<float>(chars.size()) * clamped);
  std::optional<std::size_t> split;
  std::size_t best = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!unicode::isWhiteSpace(chars[i])) continue;
    const std::size_t distance = i > target ? i - target : target - i;
    // The strict comparison lets the earlier of two equally near spaces win.
    if (!split || distance < best) {
      split = i;
      best = distance;
    }
  }
  if (!split) return std::nullopt;
  const std::u32string_view all(chars);
  std::string label(unicode::trimWhiteSpace(unicode::fromCodePoints(all.substr(0, *split))));
  std::string value(unicode::trimWhiteSpace(unicode::fromCodePoints(all.substr(*split + 1))));
  if (label.empty() || value.empty() || !is_label_like(label)) return std::nullopt;
  return std::pair{std::move(label), std::move(value)};
}

bool accepted(const std::vector<LabelRow>& rows, std::size_t pairs) {
  // `pairs` counts lines that came as two cells, the first line included, so rows cut out of
  // run-together text cannot carry a table by themselves.
  if (rows.size() < 2 || pairs < 2) return false;
  const bool worded = std::any_of(rows.begin(), rows.end(), [](const LabelRow& r) {
    return has_letter(r.label.text) && has_letter(r.value.text);
  });
  if (!worded) return false;
  const bool not_page_numbers = std::any_of(rows.begin(), rows.end(), [](const LabelRow& r) {
    const std::string_view value = unicode::trimWhiteSpace(r.value.text);
    return value.empty() || !is_page_number(value);
  });
  if (!not_page_numbers) return false;
  const bool long_value = std::any_of(rows.begin(), rows.end(), [](const LabelRow& r) {
    const std::size_t label_chars = 2 * unicode::toCodePoints(r.label.text).size();
    // With two rows, one value must have at least 20 characters and at least twice its label's
    // length: 20 for a label of 8, 24 for one of 12. Three rows pass without this.
    const std::size_t wanted = label_chars > kLongValueChars ? label_chars : kLongValueChars;
    return unicode::toCodePoints(r.value.text).size() >= wanted;
  });
  return long_value || rows.size() >= 3;
}

}  // namespace

std::optional<TableRun> try_label_table(std::span<const types::ProjectedLine> lines, std::size_t start,
                                        const TableCell& label, const TableCell& value) {
  if (start >= lines.size() || value.x0 - label.x1 < kMinColumnGap || !is_label_like(label.text)) return std::nullopt;
  const float label_x = label.x0;
  const float value_x = value.x0;
  std::vector<LabelRow> rows = {LabelRow{cell_on_line(label, lines[start]), cell_on_line(value, lines[start]), start}};
  std::size_t pairs = 1;

  std::size_t r = start + 1;
  for (; r < lines.size(); ++r) {
    const types::ProjectedLine& line = lines[r];
    const types::ProjectedLine& last = lines[rows.back().line_index];
    if (!lines_adjacent(last, line) || starts_with_caption(line.text)) break;
    if (rows.size() >= 2) {
      float max_pitch = -std::numeric_limits<float>::infinity();
      for (std::size_t k = 1; k < rows.size(); ++k) {
        max_pitch = std::fmax(max_pitch, lines[rows[k].line_index].y - lines[rows[k - 1].line_index].y);
      }
      const float step = line.y - last.y;
      if (step > std::fmax(last.height, line.height) && step > kMaxPitchGrowth * max_pitch) break;
    }
    const std::vector<TableCell> cells = split_cells(line);
    if (cells.size() == 2) {
      // Written as negated comparisons so that a position that is not a number also ends the
      // table.
      if (!(std::fabs(cells[0].x0 - label_x) <= kColumnReach) || !(std::fabs(cells[1].x0 - value_x) <= kColumnReach) ||
          !is_label_like(cells[0].text)) {
        break;
      }
      rows.push_back(LabelRow{cell_on_line(cells[0], line), cell_on_line(cells[1], line), r});
      ++pairs;
      continue;
    }
    if (cells.size() != 1) break;
    const TableCell& cell = cells.front();
    // A lone cell under the value column continues the last row's value and adds neither a row nor
    // a pair.
    if (std::fabs(cell.x0 - value_x) <= kColumnReach) {
      blocks::Cell& wrapped = rows.back().value;
      append_spaced(wrapped.text, cell.text);
      wrapped.bbox = unite_boxes(wrapped.bbox, *cell_on_line(cell, line).bbox);
      continue;
    }
    // The cell must start in the label column and run more than 8 points past the value column's
    // start; a short line under the labels ends the table.
    if (!(std::fabs(cell.x0 - label_x) <= kColumnReach) || !(cell.x1 > value_x + kColumnReach)) break;
    auto split = split_run_together(cell, value_x);
    if (!split) break;
    // The cut is an estimate, so neither half gets a box, and `pairs` is not raised.
    rows.push_back(LabelRow{blocks::Cell{std::move(split->first), {}}, blocks::Cell{std::move(split->second), {}}, r});
  }

  if (!accepted(rows, pairs)) return std::nullopt;
  TableRun run;
  blocks::Table table;
  for (LabelRow& row : rows) table.rows.push_back({std::move(row.label), std::move(row.value)});
  run.block = std::move(table);
  run.first_line = start;
  // `r` is the line that stopped the growth, or the number of lines, so the end is exclusive.
  run.end_line = r;
  run.detected_start = start;
  run.bbox = lines_bbox(lines, start, r);
  return run;
}

}  // namespace quorrel::markdown_layout::tables
