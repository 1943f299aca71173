/*
 * Walks the runs once in order and offers each to the last run kept; a join replaces that run, so
 * the result can absorb the next one too. A pair must lie close together, with at most one
 * harmless line between, and have matching column tracks. Equal tracks give one longer body; one
 * track more below turns the upper run into header rows. Every refusal comes before anything is
 * moved out of either run, so a refused pair is still whole when both are kept. Tracks are
 * measured from the lines, so the runs' indices must refer to the span passed in.
 */
#include "quorrel/markdown_layout/tables/run_join.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/run_finalize.h"
#include "quorrel/markdown_layout/tables/prose.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

constexpr float kSameCentre = 6.0f;
constexpr std::size_t kMaxBetweenBytes = 60;
constexpr std::size_t kSentenceBytes = 7;  // a shorter line ending in a stop is still no sentence
constexpr float kJoinGapHeights = 2.0f;
constexpr std::size_t kMaxHeaderRunRows = 3;

bool within_limit(float cost) { return cost <= kTrackCostLimit; }  // a NaN cost never is

// A line that may sit between two pieces of one table: one cell at most, short, and no sentence
// (neither a stop after seven bytes nor a lead-in ending in a colon).
bool may_sit_between(const types::ProjectedLine& line) {
  if (split_cells(line).size() > 1) return false;
  const std::string_view text = unicode::trimWhiteSpace(line.text);
  if (text.size() > kMaxBetweenBytes) return false;
  // "Total." has six bytes and passes the stop test, "Totals." has seven and fails it. Both limits
  // count bytes, so text with multi-byte characters reaches them sooner.
  const bool stops = !text.empty() && (text.back() == '!' || text.back() == '.' || text.back() == '?');
  return !(stops && text.size() >= kSentenceBytes) && !reads_as_sentence(text);
}

// The line as a row of `columns` cells: its trimmed text on its box first, the rest empty.
std::vector<blocks::Cell> between_row(const types::ProjectedLine& line, std::size_t columns) {
  std::vector<blocks::Cell> row(columns);
  if (!row.empty()) row.front() = blocks::Cell{std::string(unicode::trimWhiteSpace(line.text)), line_box(line)};
  return row;
}

// The gap from the last line of `prev` to the first line of `cur`, and the larger of their heights
// (a NaN height losing), at least 1.
std::pair<float, float> gap_between(const types::ProjectedLine& upper, const types::ProjectedLine& lower) {
  const float gap = lower.y - (upper.y + upper.height);
  // The floor of 1 leaves some tolerance when both lines have zero height.
  const float h = std::fmax(std::fmax(upper.height, lower.height), 1.0f);
  return {gap, h};
}

void append_cells(std::vector<blocks::Cell>& into, std::vector<blocks::Cell>& from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// One header cell per column over the stacked rows: the column's non-empty texts top to bottom,
// a text equal to the one kept just before it left out, joined with spaces; the box unites the
// column's boxes.
std::vector<blocks::Cell> stacked_header(const std::vector<std::vector<blocks::Cell>>& stack, std::size_t columns) {
  std::vector<blocks::Cell> header(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    // Points into the stack, which stays unchanged meanwhile. Empty cells do not reset it:
    // "Price", "", "Price", "EUR" gives "Price EUR", while "A", "B", "A" keeps all three.
    const std::string* kept = nullptr;
    for (const auto& row : stack) {
      if (c >= row.size()) continue;
      const blocks::Cell& cell = row[c];
      // Done before the text is tested, so an empty or repeated cell still widens the header's
      // box.
      if (cell.bbox) header[c].bbox = unite_boxes(header[c].bbox, *cell.bbox);
      if (cell.text.empty() || (kept != nullptr && *kept == cell.text)) continue;
      if (!header[c].text.empty()) header[c].text += ' ';
      header[c].text += cell.text;
      kept = &cell.text;
    }
  }
  return header;
}

class Joiner {
 public:
  explicit Joiner(std::span<const types::ProjectedLine> lines) : lines_(lines) {}

  // `cur` joined into `prev` when it continues it; nothing when it stands on its own.
  std::optional<TableRun> join(TableRun& prev, TableRun& cur) const {
    if (cur.first_line > prev.end_line + 1) return std::nullopt;
    std::vector<std::size_t> between;
    for (std::size_t l = prev.end_line; l < cur.first_line; ++l) {
      if (l >= lines_.size() || !may_sit_between(lines_[l])) return std::nullopt;
      between.push_back(l);
    }
    auto* prev_table = std::get_if<blocks::Table>(&prev.block);
    auto* cur_table = std::get_if<blocks::Table>(&cur.block);
    const auto prev_cols = run_column_count(prev);
    const auto cur_cols = run_column_count(cur);
    if (prev_table == nullptr || cur_table == nullptr || !prev_cols || !cur_cols) return std::nullopt;
    // Each piece needs a line that splits into all its columns; without one there are no tracks to
    // compare.
    const auto prev_tracks = run_body_tracks(prev, lines_);
    const auto cur_tracks = run_body_tracks(cur, lines_);
    if (!prev_tracks || !cur_tracks) return std::nullopt;
    // Guards the two lookups below; an end_line of 0 would wrap around when 1 is subtracted.
    if (prev.end_line == 0 || prev.end_line > lines_.size() || cur.first_line >= lines_.size()) return std::nullopt;
    const auto [gap, h] = gap_between(lines_[prev.end_line - 1], lines_[cur.first_line]);
    // For heights 10 and 12 the gap may run from -12 to 24. The lower bound refuses a run that
    // starts more than a line height above the end of the previous one.
    if (gap > kJoinGapHeights * h || gap < -h) return std::nullopt;

    if (*prev_cols == *cur_cols && tracks_align_same(*prev_tracks, *cur_tracks)) {
      // Equal columns do not prove one table: two pieces that each have a header and three rows or
      // more stay apart once the gap exceeds one line height. If either is smaller or headless,
      // the wider limit above still applies.
      const bool two_tables = prev_table->header && cur_table->header && prev_table->rows.size() >= 3 &&
                              cur_table->rows.size() >= 3 && gap > h;
      if (two_tables) return std::nullopt;
      return same_layout(prev, *prev_table, cur, *cur_table, between, *prev_cols);
    }
    // An upper run with more body rows than this is not folded into a header, even if its tracks
    // would pair.
    if (*cur_cols == *prev_cols + 1 && prev_table->rows.size() <= kMaxHeaderRunRows) {
      if (auto mapping = subset_mapping(*prev_tracks, *cur_tracks)) {
        return header_above(prev, *prev_table, cur, *cur_table, between, *mapping, *cur_cols);
      }
    }
    return std::nullopt;
  }

 private:
  TableRun same_layout(TableRun& prev, blocks::Table& prev_table, TableRun& cur, blocks::Table& cur_table,
                       const std::vector<std::size_t>& between, std::size_t columns) const {
    blocks::Table table;
    const bool both_headers = prev_table.header && cur_table.header;
    // With two headers only prev's is moved here; cur's is still in place and becomes a body row
    // below, after any line between, so the rows keep their page order.
    table.header = prev_table.header ? std::move(prev_table.header) : std::move(cur_table.header);
    table.rows = std::move(prev_table.rows);
    for (const std::size_t l : between) table.rows.push_back(between_row(lines_[l], columns));
    if (both_headers) table.rows.push_back(std::move(*cur_table.header));
    return joined(prev, cur, std::move(table), cur_table, prev.detected_start);
  }

  TableRun header_above(TableRun& prev, blocks::Table& prev_table, TableRun& cur, blocks::Table& cur_table,
                        const std::vector<std::size_t>& between, const std::vector<std::size_t>& mapping,
                        std::size_t columns) const {
    std::vector<std::vector<blocks::Cell>> stack;
    // The mapping names the wide column of each narrow one, so upper texts are stacked over the
    // column they were aligned with.
    if (prev_table.header) stack.push_back(pad_row_to_layout(*prev_table.header, mapping, columns));
    for (const auto& row : prev_table.rows) stack.push_back(pad_row_to_layout(row, mapping, columns));
    if (cur_table.header) stack.push_back(*cur_table.header);
    blocks::Table table;
    table.header = stacked_header(stack, columns);
    // A line between the pieces opens the body; it is not made part of the header.
    for (const std::size_t l : between) table.rows.push_back(between_row(lines_[l], columns));
    // The upper run has become header, so the detected start is cur's, whereas same_layout keeps
    // prev's.
    return joined(prev, cur, std::move(table), cur_table, cur.detected_start);
  }

  // The run from prev's first line to cur's end: `table` with cur's rows added, both runs'
  // interstitial cells.
  TableRun joined(TableRun& prev, TableRun& cur, blocks::Table table, blocks::Table& cur_table,
                  std::size_t detected_start) const {
    for (auto& row : cur_table.rows) table.rows.push_back(std::move(row));
    TableRun out;
    out.interstitial = std::move(prev.interstitial);
    append_cells(out.interstitial, cur.interstitial);
    out.block = std::move(table);
    out.first_line = prev.first_line;
    out.end_line = cur.end_line;
    out.detected_start = detected_start;
    // Measured on the lines, not united from the two runs' boxes, so a line between them is
    // covered too.
    out.bbox = lines_bbox(lines_, prev.first_line, cur.end_line);
    return out;
  }

  std::span<const types::ProjectedLine> lines_;
};

}  // namespace

float track_cost(const ColumnTrack& narrow, const ColumnTrack& wide) {
  const float centre = (narrow.x0 + narrow.x1) / 2;
  const float quarter = (wide.x1 - wide.x0) * 0.25f;
  // For a wide track 20 to 100 the middle half is 40 to 80. A narrow track 40 to 60 has centre 50
  // and costs 0; one from 22 to 34 has centre 28 and costs 2, its left-edge distance, so a
  // flush-left heading still pairs.
  if (wide.x0 + quarter <= centre && centre <= wide.x1 - quarter) return 0.0f;
  return std::fmin(std::fabs(narrow.x0 - wide.x0), std::fabs(narrow.x1 - wide.x1));
}

bool tracks_align_same(std::span<const ColumnTrack> a, std::span<const ColumnTrack> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The negated comparison makes a NaN centre count as a mismatch.
    if (!(std::fabs((a[i].x0 + a[i].x1) / 2 - (b[i].x0 + b[i].x1) / 2) <= kSameCentre)) return false;
  }
  return true;
}

std::optional<std::vector<std::size_t>> subset_mapping(std::span<const ColumnTrack> narrow,
                                                       std::span<const ColumnTrack> wide) {
  if (wide.size() != narrow.size() + 1) return std::nullopt;
  if (narrow.empty()) return std::vector<std::size_t>{};
  std::optional<std::vector<std::size_t>> best;
  float best_total = 0;
  // Order is kept, so one skipped index fixes the whole pairing. Narrow tracks 100-140 and 200-240
  // against wide 0-60, 100-140 and 200-240: skipping 0 costs nothing and gives 1, 2; skipping 1 or
  // 2 pairs the first narrow track with 0-60 at cost 80, over the limit.
  for (std::size_t skipped = 0; skipped < wide.size(); ++skipped) {
    std::vector<std::size_t> mapping;
    float total = 0;
    bool fits = true;
    for (std::size_t j = 0; j < narrow.size() && fits; ++j) {
      const std::size_t w = j < skipped ? j : j + 1;
      const float cost = track_cost(narrow[j], wide[w]);
      fits = within_limit(cost);
      total += cost;
      mapping.push_back(w);
    }
    // A pairing that does not fit was cut short at its first bad pair, so its total and mapping
    // are incomplete and must not compete.
    if (fits && (!best || total < best_total)) {
      best = std::move(mapping);
      best_total = total;
    }
  }
  return best;
}

std::optional<std::size_t> run_column_count(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr) return std::nullopt;
  if (table->header) return table->header->size();
  if (!table->rows.empty()) return table->rows.front().size();
  return std::nullopt;
}

std::vector<TableRun> join_adjacent_runs(std::vector<TableRun> runs, std::span<const types::ProjectedLine> lines) {
  const Joiner joiner(lines);
  std::vector<TableRun> joined;
  for (TableRun& cur : runs) {
    if (!joined.empty()) {
      if (auto merged = joiner.join(joined.back(), cur)) {
        joined.back() = std::move(*merged);
        continue;
      }
    }
    joined.push_back(std::move(cur));
  }
  return joined;
}

}  // namespace quorrel::markdown_layout::tables
