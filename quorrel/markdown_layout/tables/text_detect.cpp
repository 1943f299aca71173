#include "quorrel/markdown_layout/tables/text_detect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/aligned_columns.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/inferred.h"
#include "quorrel/markdown_layout/tables/label_tables.h"
#include "quorrel/markdown_layout/tables/prose.h"
#include "quorrel/markdown_layout/tables/run_cluster.h"
#include "quorrel/markdown_layout/tables/run_finalize.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/run_join.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

constexpr std::size_t kMinHeaderCells = 3;
constexpr float kSideMargin = 8.0f;       // a line or cell starting this far right of the table is beside it
constexpr float kWrapPitch = 1.5f;        // a short line this close below the last row continues it
constexpr float kMaxRowSpacingCv = 0.5f;
constexpr std::size_t kMaxPendingLabels = 2;
constexpr std::size_t kMaxHeldLabelChars = 12;
constexpr std::size_t kSentenceWords = 5;  // a cell of this many words is a sentence, not an entry

std::size_t char_count(std::string_view text) { return unicode::toCodePoints(text).size(); }

// The larger height of the pair (NaN losing), at least 1.
float pair_height(const types::ProjectedLine& a, const types::ProjectedLine& b) {
  return std::fmax(std::fmax(a.height, b.height), 1.0f);
}

// Whether the sorted copy of `columns` holds no index twice.
bool distinct(std::vector<std::size_t> columns) {
  std::sort(columns.begin(), columns.end());
  return std::adjacent_find(columns.begin(), columns.end()) == columns.end();
}

class Growth {
 public:
  Growth(std::span<const types::ProjectedLine> lines, std::size_t start, const std::vector<TableCell>& header)
      : lines_(lines), start_(start), header_(header), columns_(header.size()) {
    for (const TableCell& c : header) {
      left_edges_.push_back(c.x0);
      tracks_.push_back(ColumnTrack{c.x0, c.x1});
      right_ = std::fmax(right_, std::fmax(c.x0, c.x1));
    }
    left_ = tracks_.front().x0;
    rows_.push_back(RunRow{start, lines[start], header});
    last_taken_ = start;
  }

  std::optional<TableRun> run(std::size_t floor) {
    std::size_t pos = start_ + 1;
    while (pos < lines_.size() && step(pos)) {
    }
    return finish(pos, floor);
  }

 private:
  // Takes line `pos` into the table and moves `pos` past what it took; false ends the growth.
  bool step(std::size_t& pos) {
    const types::ProjectedLine& line = lines_[pos];
    const types::ProjectedLine& last = rows_.back().line.get();
    if (line.x > right_ + kSideMargin) {
      side_.push_back(SideEntry{pos, true, blocks::Cell{std::string(unicode::trimWhiteSpace(line.text)), line_box(line)}});
      pos += 1;
      return true;
    }
    if (!lines_adjacent(last, line)) {
      pending_.clear();
      return false;
    }
    std::vector<TableCell> cells = split_cells(line);
    if (cells.size() >= kMinHeaderCells && cells.size() < columns_) {
      if (auto recovered = recover_merged_cell(cells, left_edges_, columns_)) cells = std::move(*recovered);
    }
    // A sentence below the rows (a lead-in to what follows) ends the table.
    if (cells.size() == 1 && reads_as_sentence(cells.front().text)) {
      pending_.clear();
      return false;
    }
    std::vector<SideEntry> beside;
    if (!cells.empty() && cells.size() < columns_) {
      std::vector<std::size_t> map;
      for (const TableCell& c : cells) {
        if (auto t = match_track_idx(c, tracks_)) map.push_back(*t);
      }
      const bool all_placed = map.size() == cells.size();
      if (all_placed && distinct(map) && starts_row(map)) {
        if (map.size() == 1 && map.front() == 0 && hold_label(pos, cells.front())) return true;
        std::vector<TableCell> row;
        for (const float edge : left_edges_) row.push_back(TableCell{"", edge, edge, false});
        for (std::size_t j = 0; j < cells.size(); ++j) row[map[j]] = cells[j];
        rows_.push_back(RunRow{pos, line, std::move(row)});
        last_taken_ = pos;
        pos += 1;
        return true;
      }
      const types::ProjectedLine& above = lines_[last_taken_];
      if (all_placed && line.y - above.y <= kWrapPitch * pair_height(above, line)) {
        continue_last_row(cells, map);
        last_taken_ = pos;
        pos += 1;
        return true;
      }
    } else if (cells.size() > columns_) {
      std::vector<TableCell> kept;
      for (TableCell& c : cells) {
        if (match_track_idx(c, tracks_)) {
          kept.push_back(std::move(c));
        } else if (c.x0 > right_ + kSideMargin || c.x1 < left_) {
          beside.push_back(SideEntry{pos, false, cell_on_line(c, line)});
        } else {
          return false;
        }
      }
      if (kept.size() != columns_) return false;
      cells = std::move(kept);
    }
    if (cells.size() != columns_) return false;
    std::size_t misaligned = 0;
    for (std::size_t j = 0; j < std::min(tracks_.size(), columns_); ++j) {
      if (match_track_idx(cells[j], tracks_) != j) ++misaligned;
    }
    if (misaligned > 1) {
      pending_.clear();
      return false;
    }
    take_pending_labels(cells.front());
    rows_.push_back(RunRow{pos, line, std::move(cells)});
    last_taken_ = pos;
    for (SideEntry& entry : beside) side_.push_back(std::move(entry));
    pos += 1;
    return true;
  }

  // Whether a short line whose cells all fall on distinct columns starts a row of its own: it
  // does when it fills two or more columns, or the first one (a row label whose values are
  // missing). Only a lone cell under a filled cell of the last row, off the first column, is text
  // wrapped from that row. Line spacing plays no part: at single spacing a row lacking values lies
  // as close below the last row as a wrapped line does.
  bool starts_row(const std::vector<std::size_t>& map) const {
    if (map.size() >= 2 || map.front() == 0) return true;
    const std::vector<TableCell>& last = rows_.back().cells;
    return map.front() >= last.size() || unicode::trimWhiteSpace(last[map.front()].text).empty();
  }

  // A first-column label cut over two lines above its row: held back for the next row, whose own
  // label is a shorter fragment. True when the label was held.
  bool hold_label(std::size_t& pos, const TableCell& cell) {
    if (pending_.size() >= kMaxPendingLabels || pos + 1 >= lines_.size()) return false;
    const types::ProjectedLine& next_line = lines_[pos + 1];
    const std::vector<TableCell> next = split_cells(next_line);
    const std::string_view first = unicode::trimWhiteSpace(cell.text);
    const std::string_view t = next.empty() ? std::string_view() : unicode::trimWhiteSpace(next.front().text);
    const std::size_t t_chars = char_count(t);
    if (next.size() == columns_ && lines_adjacent(lines_[pos], next_line) && !unicode::anyOf(t, unicode::isWhiteSpace) &&
        t_chars <= kMaxHeldLabelChars && t_chars < char_count(first) && is_label_fragment(first) &&
        is_label_fragment(t)) {
      pending_.push_back(cell);
      pos += 1;
      return true;
    }
    return false;
  }

  // Text wrapped from the last row: appended to the cells it lies under.
  void continue_last_row(const std::vector<TableCell>& cells, const std::vector<std::size_t>& map) {
    std::vector<TableCell>& row = rows_.back().cells;
    for (std::size_t j = 0; j < std::min(cells.size(), map.size()); ++j) {
      if (map[j] >= row.size()) continue;
      std::string& text = row[map[j]].text;
      if (!text.empty() && !cells[j].text.empty()) text += ' ';
      text += cells[j].text;
    }
  }

  void take_pending_labels(TableCell& first) {
    if (pending_.empty()) return;
    std::string prefix;
    for (const TableCell& label : pending_) {
      if (!prefix.empty()) prefix += ' ';
      prefix += label.text;
    }
    pending_.clear();
    if (prefix.empty()) return;
    first.text = first.text.empty() ? prefix : prefix + " " + first.text;
  }

  std::optional<TableRun> finish(std::size_t end, std::size_t floor) {
    if (rows_.size() < 2) return std::nullopt;
    const bool irregular = row_spacing_cv(rows_) > kMaxRowSpacingCv;
    end = trim_stepped_over_tail(end, start_, side_);
    if (irregular) {
      // Rows at uneven spacing stand as preformatted lines only when they hold cells, not lines of
      // a paragraph cut at their word gaps.
      std::vector<std::pair<std::vector<ProseCell>, float>> cells;
      for (const RunRow& row : rows_) cells.emplace_back(prose_cells(row.cells), row.line.get().height);
      if (rows_read_as_prose(cells)) return std::nullopt;
      TableRun run;
      blocks::GridFallback grid;
      for (std::size_t l = start_; l < end; ++l) {
        grid.lines.emplace_back(unicode::trimTrailing(lines_[l].text, unicode::isWhiteSpace));
      }
      run.block = std::move(grid);
      run.first_line = start_;
      run.end_line = end;
      run.detected_start = start_;
      run.bbox = lines_bbox(lines_, start_, end);
      return run;
    }
    const bool bold_header =
        std::all_of(header_.begin(), header_.end(), [](const TableCell& c) { return c.bold; });
    auto run = finalize_table_run(lines_, start_, floor, rows_, tracks_, columns_, end, bold_header);
    if (!run) return std::nullopt;
    for (SideEntry& entry : side_) run->interstitial.push_back(std::move(entry.cell));
    return run;
  }

  std::span<const types::ProjectedLine> lines_;
  std::size_t start_;
  const std::vector<TableCell>& header_;
  std::size_t columns_;
  std::vector<float> left_edges_;
  std::vector<ColumnTrack> tracks_;
  float right_ = -std::numeric_limits<float>::infinity();
  float left_ = 0;
  std::vector<RunRow> rows_;
  std::size_t last_taken_ = 0;  // the last line taken as a row or into one
  std::vector<SideEntry> side_;
  std::vector<TableCell> pending_;
};

std::vector<TableRun> scan(std::span<const types::ProjectedLine> lines, std::span<const std::vector<SpanPiece>> pieces,
                           bool key_value) {
  std::vector<TableRun> runs;
  std::size_t i = 0;
  std::size_t prev_end = 0;
  // Takes a run found at line i unless its rows read as a paragraph cut at its word gaps; true
  // when taken.
  const auto take = [&](std::optional<TableRun> run) {
    if (!run || run_reads_as_prose(*run)) return false;
    // A run always ends below the line it was tried at; the guard keeps the scan moving if not.
    const std::size_t next = std::max(run->end_line, i + 1);
    runs.push_back(std::move(*run));
    i = prev_end = next;
    return true;
  };
  while (i < lines.size()) {
    if (take(try_detect_table_inferred(lines, pieces, i, prev_end, false, false))) continue;
    // A header line may set two column names as one text with a wide space between them
    // ("TOTAL     RURAL" over two columns of figures): cut there, each names its own column.
    const std::vector<TableCell> header = split_cells(lines[i], true);
    if (header.size() >= kMinHeaderCells && take(grow_table_from_header(lines, i, prev_end, header))) continue;
    if (take(try_aligned_columns(lines, i, prev_end))) continue;
    if (key_value && header.size() == 2 && take(try_label_table(lines, i, header[0], header[1]))) continue;
    i += 1;
  }
  return runs;
}

// Whether every column of a text table holds sentences in most of its filled cells: two columns
// of running text (OCR'd prose above all) line up at their gutter as well as a table does, but a
// table has at least one column of short entries.
bool columns_hold_sentences(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr) return false;
  std::vector<std::size_t> filled;
  std::vector<std::size_t> sentences;
  const auto count = [&](const std::vector<blocks::Cell>& row) {
    if (row.size() > filled.size()) {
      filled.resize(row.size());
      sentences.resize(row.size());
    }
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (unicode::trimWhiteSpace(row[c].text).empty()) continue;
      ++filled[c];
      if (white_space_words(row[c].text).size() >= kSentenceWords) ++sentences[c];
    }
  };
  for (const auto& row : table->rows) count(row);
  if (filled.empty()) return false;
  for (std::size_t c = 0; c < filled.size(); ++c) {
    if (filled[c] > 0 && 2 * sentences[c] <= filled[c]) return false;
  }
  return true;
}

}  // namespace

std::optional<TableRun> grow_table_from_header(std::span<const types::ProjectedLine> lines, std::size_t start,
                                               std::size_t floor, const std::vector<TableCell>& header) {
  if (start >= lines.size() || header.size() < kMinHeaderCells) return std::nullopt;
  return Growth(lines, start, header).run(floor);
}

std::vector<TableRun> detect_tables_with_pieces(std::span<const types::ProjectedLine> lines,
                                                std::span<const std::vector<SpanPiece>> pieces, bool key_value) {
  if (lines.empty()) return {};
  std::vector<TableRun> runs = scan(lines, pieces, key_value);
  runs = join_adjacent_runs(std::move(runs), lines);
  runs = cluster_runs(std::move(runs), lines);
  runs = add_uncovered_inferred(std::move(runs), lines, pieces);
  std::erase_if(runs, [](const TableRun& run) { return columns_hold_sentences(run) || run_reads_as_prose(run); });
  return runs;
}

}  // namespace quorrel::markdown_layout::tables
