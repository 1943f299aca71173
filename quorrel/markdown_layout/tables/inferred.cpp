/*
 * Looks for a table at one start line by measuring where the pieces of text begin there and on the
 * lines stacked below. Those left edges become column tracks, which are checked against the first
 * line's own cells; then the first line that fits the tracks opens the body and rows are collected
 * downwards until one does not fit. Row count and spacing are judged before finalize_table_run
 * builds the run. `lines` and `pieces` share their index, and a failed gate ends the attempt
 * without a result.
 */
#include "quorrel/markdown_layout/tables/inferred.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "base/trace/trace.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/edge_bins.h"
#include "quorrel/markdown_layout/tables/run_finalize.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/run_trace.h"

namespace quorrel::markdown_layout::tables {

namespace trace = zyvocr::base::trace;
namespace unicode = zyvocr::base::unicode;

namespace {

constexpr std::size_t kWindowLines = 12;  // the start line and 11 below it
constexpr float kEdgeReach = 6.0f;        // left edges of one cluster lie this close to its mean
constexpr float kPieceReach = 6.0f;       // a piece covers a track this far beyond its ends
constexpr float kMarginNote = 8.0f;       // a line starting this far right of the last track is beside the table
constexpr float kMinTrackGap = 12.0f;
constexpr float kMaxRowSpacingCv = 0.5f;
constexpr std::size_t kLabelChars = 40;

}  // namespace

std::vector<float> cluster_left_edges(std::vector<float> edges) {
  const std::vector<EdgeBin> clusters = bin_edges(std::move(edges), kEdgeReach);
  std::size_t largest = 0;
  for (const auto& c : clusters) largest = std::max(largest, c.count);
  std::vector<float> tracks;
  for (const auto& c : clusters) {
    // Once one cluster has three edges, a lone edge counts as stray: 10, 11, 50, 51, 52 and 90
    // give tracks at 10.5 and 51, without 90. With no cluster above two, single edges stay.
    if (largest >= 3 && c.count < 2) continue;
    tracks.push_back(c.mean());
  }
  return tracks;
}

namespace {

std::string quoted_label(const types::ProjectedLine& line) {
  return "\"" + std::string(first_chars(line_label(line), kLabelChars)) + "\"";
}

// One attempt at a fixed start line. It keeps views of the caller's arrays, so it must not outlive
// them, and `start` must be a valid line index, because bail reads that line without a check.
class Attempt {
 public:
  Attempt(std::span<const types::ProjectedLine> lines, std::span<const std::vector<SpanPiece>> pieces,
          std::size_t start)
      : lines_(lines), pieces_(pieces), start_(start) {}

  std::span<const SpanPiece> pieces_of(std::size_t line) const {
    if (line >= pieces_.size()) return {};
    return pieces_[line];
  }

  std::optional<TableRun> bail(const std::string& reason) const {
    if (tracing_tables()) {
      trace_table("[tbl-inferred bail @" + std::to_string(start_) + " " + quoted_label(lines_[start_]) + "] " + reason);
    }
    return std::nullopt;
  }

  // The lines of the window: the start line and the lines stacked below it, at most 12 in all.
  std::size_t window_end() const {
    std::size_t end = start_ + 1;
    while (end < lines_.size() && end - start_ < kWindowLines && lines_adjacent(lines_[end - 1], lines_[end])) ++end;
    return end;
  }

  std::vector<float> left_edges(std::size_t end) const {
    std::vector<float> edges;
    for (std::size_t i = start_; i < end; ++i) {
      const auto line_pieces = pieces_of(i);
      // A line in one piece shows no column break. Its edge is left out, or the margin of plain
      // text would add to a cluster's count and shift its mean.
      if (line_pieces.size() < 2) continue;
      for (const SpanPiece& p : line_pieces) edges.push_back(p.x0);
    }
    return edges;
  }

  // Every piece of the line covers exactly one track, and there are no fewer pieces than tracks.
  bool strong_row(std::size_t line, std::span<const float> tracks) const {
    const auto line_pieces = pieces_of(line);
    // Two pieces may cover the same track, so the caller still has to count the populated cells.
    // With tracks at 50 and 120, a piece from 46 to 100 covers the first alone, while one from 46
    // to 115 reaches 121, covers both and fails the line.
    if (line_pieces.size() < tracks.size()) return false;
    return std::all_of(line_pieces.begin(), line_pieces.end(), [&](const SpanPiece& p) {
      return std::count_if(tracks.begin(), tracks.end(), [&](float t) {
               return p.x0 - kPieceReach <= t && t <= p.x1 + kPieceReach;
             }) == 1;
    });
  }

 private:
  std::span<const types::ProjectedLine> lines_;
  std::span<const std::vector<SpanPiece>> pieces_;
  std::size_t start_;
};

std::string joined_positions(std::span<const float> tracks) {
  std::string out;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (i > 0) out += ',';
    out += trace::fixed(tracks[i], 0);
  }
  return out;
}

std::size_t populated(const std::vector<TableCell>& cells) {
  return static_cast<std::size_t>(
      std::count_if(cells.begin(), cells.end(), [](const TableCell& c) { return !c.text.empty(); }));
}

}  // namespace

std::optional<TableRun> try_detect_table_inferred(std::span<const types::ProjectedLine> lines,
                                                  std::span<const std::vector<SpanPiece>> pieces, std::size_t start,
                                                  std::size_t floor, bool allow_two_rows, bool allow_two_columns) {
  if (start >= lines.size()) return std::nullopt;
  const std::size_t min_columns = allow_two_columns ? 2 : 3;
  const std::size_t min_rows = allow_two_rows ? 1 : 2;
  const Attempt attempt(lines, pieces, start);
  const types::ProjectedLine& first = lines[start];

  const std::vector<float> tracks = cluster_left_edges(attempt.left_edges(attempt.window_end()));
  const std::size_t baseline = split_cells(first).size();
  if (tracing_tables()) {
    trace_table("[tbl-inferred try @" + std::to_string(start) + " " + quoted_label(first) +
                "] tracks=" + std::to_string(tracks.size()) + " baseline=" + std::to_string(baseline) + " xs=[" +
                joined_positions(tracks) + "]");
  }
  if (tracks.size() < min_columns) return attempt.bail("tracks " + std::to_string(tracks.size()) + " < MIN_COLUMNS");
  // A first line that already splits into as many cells as there are tracks gains nothing from
  // inference: with three tracks it may have two cells at most.
  if (tracks.size() <= baseline) {
    return attempt.bail("tracks " + std::to_string(tracks.size()) + " <= baseline " + std::to_string(baseline));
  }
  const float em = first.font_size > 0 ? first.font_size : std::fmax(first.height, 1.0f);
  // At a font size of 10 neighbouring tracks must lie 15 points apart; at 7 the 12-point floor
  // applies. The narrowest gap decides, so one close pair rejects the whole set.
  const float required = std::fmax(1.5f * em, kMinTrackGap);
  float min_gap = std::numeric_limits<float>::infinity();
  for (std::size_t i = 1; i < tracks.size(); ++i) min_gap = std::fmin(min_gap, tracks[i] - tracks[i - 1]);
  if (required > min_gap) {
    return attempt.bail("min_gap " + trace::fixed(min_gap, 1) + " < " + trace::fixed(required, 1));
  }

  std::optional<std::size_t> body_start;
  // Lines above the first strong row are passed over, within the same window and adjacency that
  // gave the tracks.
  for (std::size_t i = start; i < lines.size() && i - start < kWindowLines; ++i) {
    if (i > start && !lines_adjacent(lines[i - 1], lines[i])) break;
    if (attempt.strong_row(i, tracks)) {
      body_start = i;
      break;
    }
  }
  if (!body_start) return attempt.bail("no strong body row in window");
  const auto first_cells = cells_from_pieces(attempt.pieces_of(*body_start), tracks, allow_two_columns);
  if (!first_cells) return attempt.bail("body row cells unassignable");
  if (populated(*first_cells) < min_columns) return attempt.bail("body populated cells < MIN_COLUMNS");

  std::vector<RunRow> rows = {RunRow{*body_start, lines[*body_start], *first_cells}};
  std::vector<SideEntry> stepped;
  std::size_t end = lines.size();
  for (std::size_t r = *body_start + 1; r < lines.size(); ++r) {
    const types::ProjectedLine& line = lines[r];
    // Tested before adjacency, so that a note beside the table does not end it. With the last
    // track at 400, a line starting at 409 is stepped over and one at 408 is not.
    if (line.x > tracks.back() + kMarginNote) {
      stepped.push_back(SideEntry{r, true, blocks::Cell{std::string(unicode::trimWhiteSpace(line.text)), line_box(line)}});
      continue;
    }
    // Measured from the last accepted row, since line r - 1 may be a note that was stepped over.
    if (!lines_adjacent(rows.back().line, line)) {
      end = r;
      break;
    }
    auto cells = cells_from_pieces(attempt.pieces_of(r), tracks, allow_two_columns);
    if (!cells) {
      if (tracing_tables()) {
        trace_table("[tbl-inferred trunc @" + std::to_string(r) + " " + quoted_label(line) + "] row unassignable");
      }
      end = r;
      break;
    }
    if (populated(*cells) == 0) {
      end = r;
      break;
    }
    rows.push_back(RunRow{r, line, std::move(*cells)});
  }

  if (rows.size() < min_rows) return attempt.bail("rows " + std::to_string(rows.size()) + " < MIN_ROWS");
  // If the start line itself was not a strong row, two rows are weak evidence, so three are asked
  // for.
  if (*body_start != start && rows.size() < 3 && !allow_two_rows) {
    return attempt.bail("advanced body_start but only " + std::to_string(rows.size()) + " rows");
  }
  const float cv = row_spacing_cv(rows);
  if (cv > kMaxRowSpacingCv) return attempt.bail("row spacing cv " + trace::fixed(cv, 2) + " > 0.5");
  end = trim_stepped_over_tail(end, *body_start, stepped);

  const auto& header_cells = rows.front().cells;
  const bool first_row_is_header = std::all_of(header_cells.begin(), header_cells.end(),
                                               [](const TableCell& c) { return c.bold && !c.text.empty(); });
  std::vector<ColumnTrack> column_tracks;
  for (const float t : tracks) column_tracks.push_back(ColumnTrack{t, t});
  auto run = finalize_table_run(lines, *body_start, floor, rows, column_tracks, tracks.size(), end,
                                first_row_is_header);
  if (!run) return std::nullopt;
  // This check has to follow finalize_table_run, as it reads the header and the line bounds of the
  // finished run.
  if (allow_two_rows && rows.size() <= 1 && !two_row_run_plausible(lines, *run)) {
    return attempt.bail("two-row run failed plausibility gates");
  }
  // Notes left after the trimming have a row below them; their text is kept with the run rather
  // than lost.
  for (SideEntry& entry : stepped) run->interstitial.push_back(std::move(entry.cell));
  return run;
}

// Pitches of 12, 12 and 24 have mean 16 and deviation about 5.66, giving 0.35, which passes the
// caller's 0.5 limit; 10, 10 and 40 give about 0.71 and fail.
float row_spacing_cv(std::span<const RunRow> rows) {
  if (rows.size() < 3) return 0;
  std::vector<float> spacings;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    spacings.push_back(std::fabs(rows[i].line.get().y - rows[i - 1].line.get().y));
  }
  float sum = 0;
  for (const float s : spacings) sum += s;
  const auto count = static_cast<float>(spacings.size());
  const float mean = sum / count;
  // Rows that all share one y have no pitch to compare; infinity makes the caller's gate refuse
  // them and avoids a division by zero.
  if (mean <= 0) return std::numeric_limits<float>::infinity();
  float squares = 0;
  for (const float s : spacings) squares += (s - mean) * (s - mean);
  return std::sqrt(squares / count) / mean;
}

bool two_row_run_plausible(std::span<const types::ProjectedLine> lines, const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr || !table->header) return false;
  // A line stacked against either end suggests running text. `end_line` is exclusive, so the
  // second test compares the run's last line with the first one after it.
  if (run.first_line > 0 && run.first_line < lines.size() &&
      lines_adjacent(lines[run.first_line - 1], lines[run.first_line])) {
    return false;
  }
  if (run.end_line > 0 && run.end_line < lines.size() && lines_adjacent(lines[run.end_line - 1], lines[run.end_line])) {
    return false;
  }
  std::size_t named = 0;
  for (const blocks::Cell& cell : *table->header) {
    const std::u32string text = unicode::toCodePoints(unicode::trimWhiteSpace(cell.text));
    if (text.empty()) continue;
    ++named;
    const char32_t lead = text.front();
    const bool capital = (lead >= U'A' && lead <= U'Z') || (lead >= U'0' && lead <= U'9') ||
                         (lead > 0x7F && unicode::isUppercase(lead));
    if (!capital || text.back() == U';' || text.back() == U',') return false;
  }
  return named >= 3;
}

std::size_t trim_stepped_over_tail(std::size_t end, std::size_t body_start, std::vector<SideEntry>& stepped) {
  if (end <= body_start + 1) return end;
  while (!stepped.empty()) {
    const SideEntry& last = stepped.back();
    if (!last.whole_line || last.line_index + 1 != end) break;
    end = last.line_index;
    stepped.pop_back();
    if (end <= body_start + 1) return body_start + 1;
  }
  return end;
}

}  // namespace quorrel::markdown_layout::tables
