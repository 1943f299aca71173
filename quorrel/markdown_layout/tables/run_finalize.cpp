#include "quorrel/markdown_layout/tables/run_finalize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/trace/trace.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/prose.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/run_trace.h"
#include "quorrel/markdown_layout/tables/text_append.h"
#include "quorrel/markdown_layout/tables/value_label.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::tables {

namespace numeric = zyvocr::base::numeric;
namespace trace = zyvocr::base::trace;
namespace unicode = zyvocr::base::unicode;

namespace {

constexpr float kReach = 6.0f;
constexpr float kRowLabelReach = 8.0f;
constexpr std::size_t kMaxRecoveredChars = 30;
constexpr std::size_t kMaxSpanLabelWords = 4;

std::size_t char_count(std::string_view text) { return unicode::toCodePoints(text).size(); }

// A header line found above the run: its index and its cells.
struct HeaderRow {
  std::size_t line_index;
  std::vector<TableCell> cells;
};

std::vector<float> left_edges_of(std::span<const ColumnTrack> tracks) {
  std::vector<float> edges;
  for (const ColumnTrack& t : tracks) edges.push_back(t.x0);
  return edges;
}

void trace_candidate(std::size_t idx, const types::ProjectedLine& line, const std::vector<TableCell>& cells) {
  std::vector<std::string> texts;
  std::string extents = "[";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    texts.push_back(cells[i].text);
    if (i > 0) extents += ", ";
    extents += "(" + std::to_string(numeric::saturatingCast<std::int32_t>(cells[i].x0)) + ", " +
               std::to_string(numeric::saturatingCast<std::int32_t>(cells[i].x1)) + ")";
  }
  trace_table("[tbl-absorb cand @" + std::to_string(idx) + " " + trace::debugQuoted(line.text) +
              "] cells=" + trace::debugQuotedList(texts) + " extents=" + extents + "]");
}

// The tracks a cell reaches over (6 points of slack on each side), left to right.
std::vector<std::size_t> spanned_tracks(const TableCell& cell, std::span<const ColumnTrack> tracks) {
  std::vector<std::size_t> spanned;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (cell.x0 <= tracks[t].x1 + kReach && cell.x1 >= tracks[t].x0 - kReach) spanned.push_back(t);
  }
  return spanned;
}

// Whether a cell is centred over the tracks it reaches over: a header set centred above its
// column, or above a group of columns, rather than flush with its left edge.
bool centred_over_tracks(const TableCell& cell, std::span<const ColumnTrack> tracks) {
  const std::vector<std::size_t> spanned = spanned_tracks(cell, tracks);
  if (spanned.empty()) return false;
  return centred_over((cell.x0 + cell.x1) / 2, tracks[spanned.front()].x0, tracks[spanned.back()].x1);
}

// Header lines directly above `start`, bottom-up, and the one single-cell line stepped over (if
// any); `top` ends as the topmost line examined and kept.
struct Absorbed {
  std::vector<HeaderRow> header_rows;
  std::optional<std::size_t> skipped;
  std::size_t top = 0;
};

Absorbed absorb_header_lines(std::span<const types::ProjectedLine> lines, std::size_t start, std::size_t floor,
                             std::span<const ColumnTrack> tracks, std::size_t columns) {
  Absorbed out;
  out.top = start;
  if (!(floor < start) || start >= lines.size()) return out;
  const std::vector<float> left_edges = left_edges_of(tracks);
  while (out.top > floor) {
    const std::size_t idx = out.top - 1;
    const types::ProjectedLine& line = lines[idx];
    std::vector<TableCell> cells = split_cells(line);
    const bool untouched = out.header_rows.empty() && !out.skipped;
    if (untouched && cells.size() < columns) {
      if (auto recovered = recover_merged_cell(cells, left_edges, columns)) {
        const bool short_cells = std::all_of(recovered->begin(), recovered->end(), [](const TableCell& c) {
          return char_count(c.text) <= kMaxRecoveredChars;
        });
        if (short_cells) cells = std::move(*recovered);
      }
    }
    if (tracing_tables()) trace_candidate(idx, line, cells);
    const bool adjacent = lines_adjacent(line, lines[out.top]);
    // A lone label centred over two or more columns heads them (a group title over its years).
    if (cells.size() == 1 && !out.header_rows.empty() && adjacent && spanned_tracks(cells.front(), tracks).size() >= 2 &&
        centred_over_tracks(cells.front(), tracks)) {
      out.header_rows.push_back(HeaderRow{idx, std::move(cells)});
      out.top = idx;
      continue;
    }
    // A sentence above the table (a lead-in, the paragraph before it), cut at the column edges
    // or not, is no header line and nothing to step over.
    if (reads_as_sentence(line.text) || row_reads_as_prose(prose_cells(cells), line.height)) break;
    if (cells.size() < 2) {
      if (untouched && cells.size() == 1 && idx > floor && adjacent) {
        out.skipped = idx;
        if (tracing_tables()) {
          trace_table("[tbl-absorb skip @" + std::to_string(idx) + "] single-cell interstitial, continuing up");
        }
        out.top = idx;
        continue;
      }
      break;
    }
    if (!adjacent || cells.size() > columns) break;
    const bool aligned = std::all_of(cells.begin(), cells.end(), [&](const TableCell& c) {
      return match_track_idx(c, tracks).has_value() || centred_over_tracks(c, tracks);
    });
    if (!aligned) break;
    out.header_rows.push_back(HeaderRow{idx, std::move(cells)});
    out.top = idx;
  }
  return out;
}

// The columns a header cell goes to: every spanned column for a spanning label of a stacked
// header, else the one its track match names (none when it matches no track). A spanning label is
// a name of a few words centred over the columns it reaches over: a group name of several words
// ("DLHS-4 (2012-13)" over TOTAL and RURAL) heads its group as a one-word one does, where sent to
// the one column whose middle lies nearest it would name one sub-column and leave its neighbour
// unnamed or under the next group's name. Cells that ran together are cut apart before this, at
// gaps wider than a word space.
std::vector<std::size_t> header_targets(const TableCell& cell, std::span<const ColumnTrack> tracks, bool stacked) {
  const std::vector<std::size_t> spanned = spanned_tracks(cell, tracks);
  if (spanned.size() >= 2 && stacked) {
    const std::string_view text = unicode::trimWhiteSpace(cell.text);
    if (!text.empty() && white_space_words(text).size() <= kMaxSpanLabelWords && centred_over_tracks(cell, tracks)) {
      return spanned;
    }
  }
  if (auto t = match_track_idx(cell, tracks)) return {*t};
  // A cell centred over one column (a header wider than its column's entries) goes to that one.
  if (spanned.size() == 1 && centred_over_tracks(cell, tracks)) return spanned;
  return {};
}

// One header cell per column from the header lines, top line first.
// `more_below` says that a header line follows the absorbed ones (the run's first row).
std::vector<blocks::Cell> assemble_header(const std::vector<HeaderRow>& header_rows,
                                          std::span<const types::ProjectedLine> lines,
                                          std::span<const ColumnTrack> tracks, std::size_t columns, bool more_below) {
  std::vector<blocks::Cell> header(columns);
  const bool stacked = header_rows.size() >= 2 || (!header_rows.empty() && more_below);
  for (auto row = header_rows.rbegin(); row != header_rows.rend(); ++row) {
    const types::ProjectedLine& line = lines[row->line_index];
    for (const TableCell& cell : row->cells) {
      const blocks::Cell placed = cell_on_line(cell, line);
      for (const std::size_t column : header_targets(cell, tracks, stacked)) {
        if (column >= columns) continue;
        blocks::Cell& target = header[column];
        if (!cell.text.empty()) append_spaced(target.text, cell.text);
        target.bbox = unite_boxes(target.bbox, *placed.bbox);
      }
    }
  }
  return header;
}

std::vector<blocks::Cell> cells_on_line(const RunRow& row) {
  std::vector<blocks::Cell> out;
  for (const TableCell& cell : row.cells) out.push_back(cell_on_line(cell, row.line));
  return out;
}

// Whether the run's first row, under a header taken from the lines above, is that header's last
// line: it holds names only, while the rows below hold figures.
bool ends_header(const RunRow& first, std::span<const RunRow> below) {
  const auto names = [](const RunRow& row) {
    return std::none_of(row.cells.begin(), row.cells.end(), [](const TableCell& c) { return is_value_like(c.text); });
  };
  return names(first) && !std::all_of(below.begin(), below.end(), names);
}

// A row label stepped over between header and body goes in front of the first body cell.
void move_row_label(std::vector<blocks::Cell>& interstitial, std::vector<std::vector<blocks::Cell>>& body,
                    std::span<const ColumnTrack> tracks) {
  if (interstitial.empty() || body.empty() || body.front().empty()) return;
  const float x_ref = tracks.empty() ? 0.0f : tracks.front().x0;
  const blocks::Cell& label = interstitial.front();
  const std::string_view text = unicode::trimWhiteSpace(label.text);
  if (!is_label_fragment(text) || !label.bbox || !(std::fabs(label.bbox->x - x_ref) <= kRowLabelReach)) return;
  blocks::Cell& first = body.front().front();
  first.text = first.text.empty() ? std::string(text) : std::string(text) + " " + first.text;
  first.bbox = first.bbox ? unite_boxes(*label.bbox, *first.bbox) : *label.bbox;
  interstitial.erase(interstitial.begin());
}

}  // namespace

std::optional<TableRun> finalize_table_run(std::span<const types::ProjectedLine> lines, std::size_t start,
                                           std::size_t floor, std::span<const RunRow> rows,
                                           std::span<const ColumnTrack> tracks, std::size_t columns, std::size_t end,
                                           bool first_row_is_header) {
  TableRun run;
  run.first_line = start;
  run.end_line = end;
  run.detected_start = start;

  std::optional<std::vector<blocks::Cell>> header;
  const Absorbed absorbed = absorb_header_lines(lines, start, floor, tracks, columns);
  const bool first_row_ends_header = rows.size() >= 2 && ends_header(rows.front(), rows.subspan(1));
  if (!absorbed.header_rows.empty()) {
    std::vector<blocks::Cell> assembled =
        assemble_header(absorbed.header_rows, lines, tracks, columns, first_row_ends_header);
    bool stands = true;
    if (absorbed.skipped) {
      const auto named = static_cast<std::size_t>(
          std::count_if(assembled.begin(), assembled.end(), [](const blocks::Cell& c) { return !c.text.empty(); }));
      if (3 * named < columns) {
        if (tracing_tables()) {
          trace_table("[tbl-absorb reject] post-skip header names " + std::to_string(named) + "/" +
                      std::to_string(columns) + " columns");
        }
        stands = false;
      }
    }
    if (stands) {
      if (absorbed.skipped) {
        const types::ProjectedLine& line = lines[*absorbed.skipped];
        run.interstitial.push_back(blocks::Cell{std::string(unicode::trimWhiteSpace(line.text)), line_box(line)});
      }
      header = std::move(assembled);
      run.first_line = absorbed.top;
    }
  }

  std::span<const RunRow> body_rows = rows;
  if (!header && first_row_is_header && !rows.empty()) {
    header = cells_on_line(rows.front());
    body_rows = rows.subspan(1);
  } else if (header && first_row_ends_header) {
    // The header's last line was taken as the run's first row: one header over two lines.
    const std::vector<blocks::Cell> last_line = cells_on_line(rows.front());
    for (std::size_t c = 0; c < std::min(last_line.size(), header->size()); ++c) {
      blocks::Cell& cell = (*header)[c];
      if (!last_line[c].text.empty()) append_spaced(cell.text, last_line[c].text);
      if (last_line[c].bbox) cell.bbox = unite_boxes(cell.bbox, *last_line[c].bbox);
    }
    body_rows = rows.subspan(1);
  }
  std::vector<std::vector<blocks::Cell>> body;
  for (const RunRow& row : body_rows) body.push_back(cells_on_line(row));
  if (body.empty()) return std::nullopt;

  move_row_label(run.interstitial, body, tracks);
  if (body.size() == 1 && !header) return std::nullopt;

  if (tracing_tables()) {
    trace_table("[tbl-detect @" + std::to_string(start) + ".." + std::to_string(end) + "] cols=" +
                std::to_string(columns) + " header=" + debug_header(header) + " rows=" + std::to_string(body.size()));
  }
  run.block = blocks::Table{std::move(body), std::move(header)};
  run.bbox = lines_bbox(lines, run.first_line, end);
  return run;
}

std::optional<std::vector<TableCell>> recover_merged_cell(std::vector<TableCell> cells,
                                                          std::span<const float> left_edges, std::size_t columns) {
  if (cells.size() >= columns) return std::nullopt;
  while (cells.size() < columns) {
    if (cells.empty()) return std::nullopt;
    std::size_t chosen = 0;
    std::vector<float> anchors;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::vector<float> covered;
      for (const float edge : left_edges) {
        if (cells[c].x0 - kReach <= edge && edge <= cells[c].x1 + kReach) covered.push_back(edge);
      }
      if (covered.size() > anchors.size()) {
        chosen = c;
        anchors = std::move(covered);
      }
    }
    if (anchors.size() < 2) return std::nullopt;
    const TableCell cell = cells[chosen];
    const auto pieces = split_text_at_x_anchors(unicode::trimWhiteSpace(cell.text),
                                                std::span<const float>(anchors).subspan(1), cell.x0, cell.x1 - cell.x0);
    if (!pieces || pieces->size() != anchors.size() ||
        std::any_of(pieces->begin(), pieces->end(), [](const std::string& p) { return p.empty(); })) {
      return std::nullopt;
    }
    std::vector<TableCell> split;
    for (std::size_t k = 0; k < pieces->size(); ++k) {
      const float x0 = k == 0 ? cell.x0 : anchors[k];
      const float x1 = k + 1 < anchors.size() ? std::fmax(x0, anchors[k + 1] - 1) : cell.x1;
      split.push_back(TableCell{(*pieces)[k], x0, x1, cell.bold});
    }
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(chosen));
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(chosen), split.begin(), split.end());
  }
  if (cells.size() != columns) return std::nullopt;
  return cells;
}

std::optional<std::vector<ColumnTrack>> run_body_tracks(const TableRun& run, std::span<const types::ProjectedLine> lines) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr) return std::nullopt;
  const std::optional<std::size_t> column_count = table_column_count(*table);
  if (!column_count) return std::nullopt;
  const std::size_t columns = *column_count;
  std::optional<std::vector<ColumnTrack>> tracks;
  for (std::size_t i = run.first_line; i < std::min(run.end_line, lines.size()); ++i) {
    const std::vector<TableCell> cells = split_cells(lines[i]);
    if (cells.size() != columns) continue;
    if (!tracks) {
      tracks.emplace();
      for (const TableCell& c : cells) tracks->push_back(ColumnTrack{c.x0, c.x1});
      continue;
    }
    for (std::size_t c = 0; c < columns; ++c) {
      (*tracks)[c].x0 = std::fmin((*tracks)[c].x0, cells[c].x0);
      (*tracks)[c].x1 = std::fmax((*tracks)[c].x1, cells[c].x1);
    }
  }
  return tracks;
}

}  // namespace quorrel::markdown_layout::tables
