/*
 * Joins neighbouring table runs into one table by rebuilding their lines on shared column anchors.
 * cluster_runs repeats Clusterer::pass, which chains runs that adjacent accepts and hands the
 * chain to union_table; there union_anchors derives the columns, union_row places each line on
 * them, and a header is looked for above. A failed union changes no run. add_uncovered_inferred is
 * a separate step that searches the gaps between runs for further tables. Both expect runs in line
 * order, since they compare a run only with what came before it.
 */
#include "quorrel/markdown_layout/tables/run_cluster.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/numeric/median.h"
#include "base/trace/trace.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/edge_bins.h"
#include "quorrel/markdown_layout/tables/header_union.h"
#include "quorrel/markdown_layout/tables/inferred.h"
#include "quorrel/markdown_layout/tables/line_pieces.h"
#include "quorrel/markdown_layout/tables/prose.h"
#include "quorrel/markdown_layout/tables/run_finalize.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/run_join.h"
#include "quorrel/markdown_layout/tables/run_trace.h"

namespace quorrel::markdown_layout::tables {

using zyvocr::base::numeric::upperMedian;

namespace trace = zyvocr::base::trace;
namespace unicode = zyvocr::base::unicode;

namespace {

constexpr int kMaxPasses = 4;
constexpr std::size_t kMaxLineDistance = 2;  // lines between two runs of one cluster, plus one
constexpr float kGapHeights = 2.0f;
constexpr float kMinMatchedShare = 0.75f;
constexpr float kBinReach = 12.0f;
constexpr float kMinMergeDistance = 12.0f;
constexpr float kMergeSizes = 1.5f;
constexpr float kCellReach = 12.0f;
constexpr float kMaxUnbinnableShare = 0.3f;
constexpr std::size_t kMinAnchors = 3;

// A column position while bins are being merged: the mean left edge and the number of edges behind
// it, which weights the next merge.
struct Anchor {
  float mean = 0;
  std::size_t count = 0;
};

std::string track_list(const std::vector<ColumnTrack>& tracks) {
  std::string out;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (i > 0) out += ',';
    out += trace::fixed(tracks[i].x0, 0) + "-" + trace::fixed(tracks[i].x1, 0);
  }
  return out;
}

std::string anchor_list(const std::vector<float>& anchors) {
  std::string out;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    if (i > 0) out += ',';
    out += trace::fixed(anchors[i], 0);
  }
  return out;
}

// A run whose block is not a table counts as 0 rows.
std::size_t row_count(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  return table == nullptr ? 0 : table->rows.size();
}

bool has_header(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  return table != nullptr && table->header.has_value();
}

// Keeps a view of the lines and no state between passes, so the lines must outlive it.
class Clusterer {
 public:
  explicit Clusterer(std::span<const types::ProjectedLine> lines) : lines_(lines) {}

  // Takes the longest chain of adjacent runs from c on and moves it, fused or not, to the output.
  // Entries before c may be moved from, so nothing reads them again.
  std::vector<TableRun> pass(std::vector<TableRun>& runs) const {
    std::vector<TableRun> out;
    std::size_t c = 0;
    while (c < runs.size()) {
      std::size_t e = c + 1;
      while (e < runs.size() && adjacent(runs[e - 1], runs[e])) ++e;
      if (e - c == 1) {
        out.push_back(std::move(runs[c]));
        c += 1;
        continue;
      }
      // The header search of the union must not climb into lines that the previous output run
      // already holds.
      const std::size_t floor = out.empty() ? 0 : out.back().end_line;
      if (auto fused = union_table(std::span<const TableRun>(runs).subspan(c, e - c), floor)) {
        out.push_back(std::move(*fused));
        c = e;
        continue;
      }
      if (tracing_tables()) {
        trace_table("[tbl-cluster] union build failed for " + std::to_string(e - c) + " runs @" +
                    std::to_string(runs[c].first_line) + ".." + std::to_string(runs[e - 1].end_line));
      }
      // Only the first run of a failed chain is given up. With A, B, C chained and their union
      // rejected, A goes out alone and B with C is tried next.
      out.push_back(std::move(runs[c]));
      c += 1;
    }
    return out;
  }

 private:
  bool adjacent(const TableRun& a, const TableRun& b) const {
    if (!std::holds_alternative<blocks::Table>(a.block) || !std::holds_alternative<blocks::Table>(b.block)) {
      return false;
    }
    if (b.first_line > a.end_line + kMaxLineDistance) return false;
    // The zero test comes first because end_line - 1 would wrap around on an unsigned index.
    if (a.end_line == 0 || a.end_line - 1 >= lines_.size() || b.first_line >= lines_.size()) return false;
    // A sentence between them (a lead-in to the second) keeps two tables apart.
    for (std::size_t l = a.end_line; l < b.first_line; ++l) {
      if (reads_as_sentence(lines_[l].text)) return false;
    }
    const types::ProjectedLine& upper = lines_[a.end_line - 1];
    const types::ProjectedLine& lower = lines_[b.first_line];
    const float gap = lower.y - (upper.y + upper.height);
    const float h = std::fmax(std::fmax(upper.height, lower.height), 1.0f);
    if (gap > kGapHeights * h || gap < -h) return false;
    // Two headed tables of three rows or more are taken as separate once the gap exceeds one line
    // height; a headless or shorter piece may still join across up to two.
    if (row_count(a) >= 3 && has_header(a) && has_header(b) && row_count(b) >= 3 && gap > h) return false;
    const auto a_tracks = run_body_tracks(a, lines_);
    const auto b_tracks = run_body_tracks(b, lines_);
    // A run has no tracks when none of its lines splits into the table's column count; spacing
    // alone then decides.
    if (!a_tracks || !b_tracks) return true;
    const bool a_narrow = a_tracks->size() <= b_tracks->size();
    const std::vector<ColumnTrack>& narrow = a_narrow ? *a_tracks : *b_tracks;
    const std::vector<ColumnTrack>& wide = a_narrow ? *b_tracks : *a_tracks;
    std::size_t matched = 0;
    for (const ColumnTrack& n : narrow) {
      if (std::any_of(wide.begin(), wide.end(),
                      [&](const ColumnTrack& w) { return track_cost(n, w) <= kTrackCostLimit; })) {
        ++matched;
      }
    }
    // Three of four narrow tracks are enough, two of three are not (2 < 2.25), and a two-column
    // run needs both. Measuring against the narrower run lets a block with an empty column join a
    // wider one.
    if (static_cast<float>(matched) < kMinMatchedShare * static_cast<float>(narrow.size())) {
      if (tracing_tables()) {
        trace_table("[tbl-cluster] adjacency reject @" + std::to_string(a.first_line) + ".." +
                    std::to_string(b.end_line) + ": tracks " + std::to_string(matched) + "/" +
                    std::to_string(narrow.size()) + " matched (narrow=[" + track_list(narrow) + "] wide=[" +
                    track_list(wide) + "])");
      }
      return false;
    }
    return true;
  }

  // The row of line `l` on the anchors; nothing when the line adds no row. `unbinnable` counts the
  // lines whose cells do not fall one to an anchor.
  std::optional<std::vector<blocks::Cell>> union_row(std::size_t l, const std::vector<float>& anchors,
                                                     std::size_t& unbinnable) const {
    const types::ProjectedLine& line = lines_[l];
    const std::vector<SpanPiece> pieces = line_pieces(line);
    if (auto cells = cells_from_pieces(pieces, anchors, false)) {
      // Cells that are all empty add no row, and the line is not counted as unbinnable.
      if (std::all_of(cells->begin(), cells->end(), [](const TableCell& c) { return c.text.empty(); })) {
        return std::nullopt;
      }
      std::vector<blocks::Cell> row;
      for (const TableCell& cell : *cells) row.push_back(cell_on_line(cell, line));
      return row;
    }
    const std::vector<TableCell> cells = split_cells(line);
    std::vector<std::size_t> slots;
    bool binnable = !cells.empty();
    for (const TableCell& cell : cells) {
      std::size_t nearest = 0;
      // Picks the anchor nearest the cell's left edge; the strict comparison keeps the left one on
      // a tie.
      for (std::size_t a = 1; a < anchors.size(); ++a) {
        if (std::fabs(cell.x0 - anchors[a]) < std::fabs(cell.x0 - anchors[nearest])) nearest = a;
      }
      if (std::fabs(cell.x0 - anchors[nearest]) > kCellReach) binnable = false;
      slots.push_back(nearest);
    }
    std::vector<std::size_t> distinct = slots;
    std::sort(distinct.begin(), distinct.end());
    // Two cells on one anchor would overwrite each other in the row. The sort is needed because
    // std::unique finds only neighbouring duplicates.
    if (std::unique(distinct.begin(), distinct.end()) != distinct.end()) binnable = false;
    std::vector<blocks::Cell> row(anchors.size());
    if (binnable) {
      for (std::size_t j = 0; j < cells.size(); ++j) row[slots[j]] = cell_on_line(cells[j], line);
      return row;
    }
    // Counted before the fallbacks below, so a line that containing_columns still places weighs
    // against the union too.
    ++unbinnable;
    if (unicode::trimWhiteSpace(line.text).empty()) return std::nullopt;
    // A row whose short values sit right-aligned in their columns ("-" under "1951-1961") starts
    // far from the columns' left edges, yet each cell lies within one column: its cells keep their
    // columns rather than running together into one.
    if (const auto columns = containing_columns(cells, anchors)) {
      for (std::size_t j = 0; j < cells.size(); ++j) row[(*columns)[j]] = cell_on_line(cells[j], line);
      return row;
    }
    // The last resort keeps the whole line's text in the first column, so nothing is lost from the
    // table.
    row.front() = blocks::Cell{paragraphs::collapse_whitespace(line.text), line_box(line)};
    return row;
  }

  // The column holding each of two or more cells, a different one for each: a cell belongs to the
  // last anchor it starts right of (less the reach) and must end before the next anchor.
  static std::optional<std::vector<std::size_t>> containing_columns(const std::vector<TableCell>& cells,
                                                                    const std::vector<float>& anchors) {
    if (cells.size() < 2) return std::nullopt;
    std::vector<std::size_t> columns;
    for (const TableCell& cell : cells) {
      std::optional<std::size_t> column;
      // The last match wins, which relies on ascending anchors. With anchors 100, 200 and 300, a
      // cell from 150 to 180 goes to column 0, and one starting at 190 to column 1, as 200 - 12 is
      // 188. The last column has no right limit.
      for (std::size_t a = 0; a < anchors.size(); ++a) {
        if (anchors[a] - kCellReach <= cell.x0) column = a;
      }
      if (!column || (*column + 1 < anchors.size() && !(cell.x1 <= anchors[*column + 1]))) return std::nullopt;
      // Columns must strictly increase, which rules out both a shared column and cells out of
      // order.
      if (!columns.empty() && *column <= columns.back()) return std::nullopt;
      columns.push_back(*column);
    }
    return columns;
  }

  std::optional<TableRun> union_table(std::span<const TableRun> cluster, std::size_t floor) const {
    // Starts at detected_start rather than first_line, so header lines absorbed from above do not
    // turn into body rows; they are searched for again below. Lines between the runs, and headers
    // of later runs, do fall inside the stretch and are placed as rows.
    const std::size_t first = cluster.front().detected_start;
    const std::size_t end = std::min(cluster.back().end_line, lines_.size());
    if (end <= first) return std::nullopt;
    const std::vector<float> anchors = union_anchors(lines_, first, end);
    if (anchors.size() < kMinAnchors) return std::nullopt;
    std::optional<std::size_t> widest;
    for (const TableRun& run : cluster) {
      if (const auto columns = run_column_count(run)) widest = std::max(widest.value_or(0), *columns);
    }
    if (!widest) return std::nullopt;
    // Fewer anchors than the widest run has columns would squeeze its cells together: a
    // five-column run is not rebuilt on four anchors.
    if (anchors.size() < *widest) {
      if (tracing_tables()) {
        trace_table("[tbl-cluster] reject: " + std::to_string(anchors.size()) + " tracks < widest fragment " +
                    std::to_string(*widest) + " ([" + anchor_list(anchors) + "])");
      }
      return std::nullopt;
    }
    std::vector<std::vector<blocks::Cell>> rows;
    std::size_t unbinnable = 0;
    for (std::size_t l = first; l < end; ++l) {
      if (auto row = union_row(l, anchors, unbinnable)) rows.push_back(std::move(*row));
    }
    const std::size_t span = end - first;
    // In a stretch of 20 lines, 5 unbinnable ones pass and 7 reject the union. The share is of
    // lines, not of rows, so lines that gave no row still count in the span.
    if (static_cast<float>(unbinnable) > kMaxUnbinnableShare * static_cast<float>(span)) {
      if (tracing_tables()) {
        trace_table("[tbl-cluster] reject: " + std::to_string(unbinnable) + "/" + std::to_string(span) +
                    " lines unbinnable");
      }
      return std::nullopt;
    }
    if (rows.size() < 2) return std::nullopt;

    std::vector<ColumnTrack> points;
    // Anchors are left edges without a width, so they become tracks of zero width for the header
    // search.
    for (const float a : anchors) points.push_back(ColumnTrack{a, a});
    auto header = union_header_from_above(lines_, first, floor, points, false);
    TableRun run;
    blocks::Table table;
    table.rows = std::move(rows);
    run.first_line = first;
    if (header) {
      run.interstitial = std::move(header->interstitial);
      table.header = std::move(header->header);
      run.first_line = header->first_line;
    }
    run.block = std::move(table);
    run.end_line = end;
    // Stays at the body's start even when a header moved first_line up, so a later pass that fuses
    // this run again rebuilds from the same line.
    run.detected_start = first;
    // Computed after first_line is settled, so that the box takes in the header lines.
    run.bbox = lines_bbox(lines_, run.first_line, end);
    if (tracing_tables()) {
      trace_table("[tbl-cluster] merged " + std::to_string(cluster.size()) + " runs (lines " +
                  std::to_string(run.first_line) + ".." + std::to_string(end) + ") into one table");
    }
    return run;
  }

  std::span<const types::ProjectedLine> lines_;
};

}  // namespace

std::vector<float> union_anchors(std::span<const types::ProjectedLine> lines, std::size_t first, std::size_t end) {
  end = std::min(end, lines.size());
  if (end <= first) return {};
  const std::size_t span = end - first;
  std::vector<float> edges;
  std::vector<float> sizes;
  for (std::size_t l = first; l < end; ++l) {
    const std::vector<TableCell> cells = split_cells(lines[l]);
    // A line of one cell, such as a title or wrapped text, says nothing about columns and gives no
    // edges, though its size still counts in the median.
    if (cells.size() >= 2) {
      for (const TableCell& cell : cells) edges.push_back(cell.x0);
    }
    sizes.push_back(lines[l].font_size > 0 ? lines[l].font_size : std::fmax(lines[l].height, 1.0f));
  }
  const std::vector<EdgeBin> bins = bin_edges(std::move(edges), kBinReach);
  // Whole-number division: under 30 lines a bin needs two edges, at 30 lines three, at 57 five. A
  // single stray edge therefore never makes a column.
  const std::size_t min_count = span / 10 >= 3 ? span / 10 : 2;
  const float median = *upperMedian(sizes);  // the stretch is not empty
  // A median size of 10 gives a distance of 15; a size of 6 would give 9 and is raised to 12.
  const float merge_distance = std::fmax(kMergeSizes * median, kMinMergeDistance);
  std::vector<Anchor> merged;
  for (const EdgeBin& bin : bins) {
    if (bin.count < min_count) continue;
    const float mean = bin.mean();
    // Compares with the running mean of the last anchor, so bins must come in ascending order.
    // Means 100 from three edges and 110 from one merge at 102.5, and the next bin is measured
    // from there.
    if (!merged.empty() && mean - merged.back().mean < merge_distance) {
      Anchor& last = merged.back();
      const std::size_t count = last.count + bin.count;
      last.mean = (last.mean * static_cast<float>(last.count) + mean * static_cast<float>(bin.count)) /
                  static_cast<float>(count);
      last.count = count;
      continue;
    }
    merged.push_back(Anchor{mean, bin.count});
  }
  std::vector<float> anchors;
  for (const Anchor& a : merged) anchors.push_back(a.mean);
  return anchors;
}

std::vector<TableRun> cluster_runs(std::vector<TableRun> runs, std::span<const types::ProjectedLine> lines) {
  if (runs.size() < 2) return runs;
  const Clusterer clusterer(lines);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const std::size_t before = runs.size();
    runs = clusterer.pass(runs);
    // Each fusion lowers the count, so an equal count means that nothing was fused and another
    // pass would find the same.
    if (runs.size() == before) break;
  }
  return runs;
}

std::vector<TableRun> add_uncovered_inferred(std::vector<TableRun> runs, std::span<const types::ProjectedLine> lines,
                                             std::span<const std::vector<SpanPiece>> pieces) {
  std::vector<std::pair<std::size_t, std::size_t>> stretches;
  std::size_t covered = 0;
  for (const TableRun& run : runs) {
    if (run.first_line > covered) stretches.emplace_back(covered, run.first_line);
    covered = std::max(covered, run.end_line);
  }
  if (covered < lines.size()) stretches.emplace_back(covered, lines.size());
  bool added = false;
  for (const auto& [a, b] : stretches) {
    std::size_t floor = a;
    std::size_t k = a;
    while (k < b && k < lines.size()) {
      auto run = try_detect_table_inferred(lines, pieces, k, floor, true, false);
      // A table reaching outside its stretch would overlap an existing run. The last test
      // guarantees that k advances.
      if (run && run->end_line <= b && run->first_line >= a && run->end_line > k) {
        // Raising the floor as well keeps the next table's header search out of the one just
        // found; after a miss only k moves.
        k = floor = run->end_line;
        runs.push_back(std::move(*run));
        added = true;
      } else {
        k += 1;
      }
    }
  }
  if (added) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TableRun& x, const TableRun& y) { return x.first_line < y.first_line; });
  }
  return runs;
}

}  // namespace quorrel::markdown_layout::tables
