// The search for a split table: candidate pairs of leaf regions, the zone of leaves each covers,
// its sides and rows, and the validation of the fused rows.
#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/cross_region/zone.h"
#include "quorrel/markdown_layout/flags/flags.h"
#include "quorrel/markdown_layout/tables/header_union.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::cross_region {

namespace trace = zyvocr::base::trace;

namespace {

void emit(std::string text) {
  text += '\n';
  trace::writeTraceLine(text);
}

std::string one_decimal(float value) { return trace::fixed(value, 1); }

std::string path_text(const std::vector<std::uint16_t>& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(path[i]);
  }
  return out + "]";
}

// The zone of a candidate cut: its leaves (in the order taken) and the line range they cover.
struct Zone {
  std::vector<std::size_t> leaves;
  std::size_t lo = 0;
  std::size_t hi = 0;
};

// The share is taken of the leaf's own height: a leaf from y 90 to 110 against a band from 98 to
// 202 overlaps by 12 and needs 10. The floor of 1 keeps a flat leaf from passing on a zero or
// negative overlap.
bool overlaps_band(const LeafSpan& leaf, float top, float bottom) {
  return std::fmin(bottom, leaf.y1) - std::fmax(top, leaf.y0) >= 0.5f * std::fmax(leaf.height(), 1.0f);
}

// The one-sided leaves over the pair's band, closed over the line range they span; nothing when
// fewer than two or when the range cannot be closed.
std::optional<Zone> zone_for(std::span<const LeafSpan> leaves, const LeafSpan& l, const LeafSpan& r, float cut,
                             bool tracing) {
  // The band spans both leaves of the pair, with a small margin, so further leaves stacked above
  // or below the shorter one can join the zone.
  const float top = std::fmin(l.y0, r.y0) - 2.0f;
  const float bottom = std::fmax(l.y1, r.y1) + 2.0f;
  Zone zone;
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    if (overlaps_band(leaves[k], top, bottom) && one_sided(leaves[k], cut)) zone.leaves.push_back(k);
  }
  if (zone.leaves.size() < 2) return std::nullopt;
  zone.lo = leaves[zone.leaves.front()].first_line;
  zone.hi = leaves[zone.leaves.front()].end_line;
  for (const std::size_t k : zone.leaves) {
    zone.lo = std::min(zone.lo, leaves[k].first_line);
    zone.hi = std::max(zone.hi, leaves[k].end_line);
  }
  // Compares the lines held by the leaves with the length of the range. Leaves [4,7) and [10,12)
  // hold 5 lines of a range of 8, so the zone is still open.
  const auto contiguous = [&] {
    std::size_t count = 0;
    for (const std::size_t k : zone.leaves) count += leaves[k].end_line - leaves[k].first_line;
    return count == zone.hi - zone.lo;
  };
  // The caller replaces the whole range, so a line outside the zone's leaves would be lost from
  // the page. Added leaves lie inside [lo, hi), which therefore stays fixed; one round takes all
  // that qualify, and if a gap remains the next round finds none and gives up.
  while (!contiguous()) {
    std::vector<std::size_t> extra;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
      // A leaf taken twice would have its lines counted twice in the closing test and fused twice.
      if (std::find(zone.leaves.begin(), zone.leaves.end(), k) != zone.leaves.end()) continue;
      if (leaves[k].first_line >= zone.lo && leaves[k].end_line <= zone.hi && one_sided(leaves[k], cut)) {
        extra.push_back(k);
      }
    }
    if (extra.empty()) return std::nullopt;
    for (const std::size_t k : extra) {
      if (tracing) {
        emit("[cross-region] close cut@" + one_decimal(cut) + ": add leaf " + std::to_string(k) + " lines [" +
             std::to_string(leaves[k].first_line) + "," + std::to_string(leaves[k].end_line) + ")");
      }
      zone.leaves.push_back(k);
    }
  }
  return zone;
}

// One side of the cut with the horizontal extent of its lines, which the prose test uses as the
// side's width.
struct Side {
  std::vector<LineRef> lines;
  float x_min = 0;
  float x_max = 0;
};

Side side_of(std::vector<LineRef> lines) {
  Side side{std::move(lines), 0, 0};
  if (side.lines.empty()) return side;
  side.x_min = side.lines.front().get().x;
  // A negative width counts as zero, so it cannot pull the right edge to the left of the line's
  // start.
  side.x_max = side.lines.front().get().x + std::fmax(side.lines.front().get().width, 0.0f);
  for (const types::ProjectedLine& l : side.lines) {
    side.x_min = std::fmin(side.x_min, l.x);
    side.x_max = std::fmax(side.x_max, l.x + std::fmax(l.width, 0.0f));
  }
  return side;
}

std::string side_text(const Side& side) {
  const SideFill fill = side_fill(side.lines, side.x_min, side.x_max);
  return "n=" + std::to_string(side.lines.size()) + " wfill=" + trace::fixed(fill.wfill, 2) +
         " vfill=" + trace::fixed(fill.vfill, 2);
}

// The longest common prefix of the zone lines' region paths.
std::vector<std::uint16_t> common_path(std::span<const ZoneLine> zone_lines) {
  // Needs at least one line. Paths {0,1,0} and {0,1,1} give {0,1}, which places the fused lines
  // under the nearest region that holds both sides.
  std::vector<std::uint16_t> path = zone_lines.front().line.get().region_path;
  for (const ZoneLine& zl : zone_lines) {
    const auto& other = zl.line.get().region_path;
    const auto mismatch = std::mismatch(path.begin(), path.end(), other.begin(), other.end());
    path.erase(mismatch.first, path.end());
  }
  return path;
}

bool blank(const std::string& text) { return tables::non_white_space_count(text) == 0; }

// Fused lines covered by runs that look like real tables: at least two columns, body rows with
// text, and few cells of five words or more.
std::size_t covered_lines(std::span<const tables::TableRun> runs) {
  std::size_t covered = 0;
  for (const tables::TableRun& run : runs) {
    const auto* table = std::get_if<blocks::Table>(&run.block);
    if (table == nullptr) continue;
    const std::optional<std::size_t> columns = tables::table_column_count(*table);
    if (!columns) continue;
    std::size_t filled = 0;
    std::size_t long_cells = 0;
    for (const auto& row : table->rows) {
      for (const blocks::Cell& cell : row) {
        // Blank cells stay out of both counts, so a sparse table cannot hide long text behind its
        // empty cells.
        if (blank(cell.text)) continue;
        ++filled;
        if (tables::white_space_words(cell.text).size() >= 5) ++long_cells;
      }
    }
    // Header cells are not counted. With 10 filled body cells, 2 long ones pass and 4 fail; a
    // failing run adds nothing to the coverage.
    if (*columns >= 2 && !table->rows.empty() && filled > 0 &&
        static_cast<float>(long_cells) <= 0.3f * static_cast<float>(filled)) {
      covered += run.end_line - run.first_line;
    }
  }
  return covered;
}

}  // namespace

// Tries pairs in leaf order and returns at the first that passes; a failed test only moves on to
// the next pair. The cheap geometric tests come first, then prose, row alignment and finally table
// validation on the fused lines.
std::optional<CrossRegionMerge> find_cross_region_table_merge_with(std::span<const types::ProjectedLine> lines,
                                                                   const TableDetector& detect) {
  const bool tracing = flags::DEBUG_CROSS_REGION.on();
  const std::vector<LeafSpan> leaves = leaf_spans(lines);
  if (tracing) {
    for (std::size_t k = 0; k < leaves.size(); ++k) {
      const LeafSpan& leaf = leaves[k];
      emit("[cross-region] leaf " + std::to_string(k) + ": lines [" + std::to_string(leaf.first_line) + "," +
           std::to_string(leaf.end_line) + ") x=[" + one_decimal(leaf.x0) + "," + one_decimal(leaf.x1) + "] y=[" +
           one_decimal(leaf.y0) + "," + one_decimal(leaf.y1) + "] path=" +
           path_text(lines[leaf.first_line].region_path));
    }
  }
  if (leaves.size() < 2) return std::nullopt;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    for (std::size_t j = i + 1; j < leaves.size(); ++j) {
      const auto pair = side_by_side(lines, leaves, i, j);
      if (!pair) continue;
      const LeafSpan& l = leaves[pair->left];
      const LeafSpan& r = leaves[pair->right];
      const float v_overlap = std::fmin(l.y1, r.y1) - std::fmax(l.y0, r.y0);
      // The shared height is measured against the shorter leaf: leaves 100 and 40 high must share
      // at least 20. The negated form also rejects a NaN overlap.
      if (!(v_overlap >= 0.5f * std::fmax(std::fmin(l.height(), r.height()), 1.0f))) continue;
      // The middle of the gap between the two leaves: a left leaf ending at 200 and a right one
      // starting at 220 put the cut at 210.
      const float cut = (std::fmax(l.x0, r.x0) + std::fmin(l.x1, r.x1)) / 2;
      const auto zone = zone_for(leaves, l, r, cut, tracing);
      if (!zone) continue;

      std::vector<ZoneLine> zone_lines;
      std::vector<LineRef> left_lines;
      std::vector<LineRef> right_lines;
      for (const std::size_t k : zone->leaves) {
        // Decided per leaf, so all its lines go to the same side.
        const bool is_left = cut > leaves[k].centre();
        for (std::size_t n = leaves[k].first_line; n < leaves[k].end_line; ++n) {
          zone_lines.push_back(ZoneLine{lines[n], is_left});
          (is_left ? left_lines : right_lines).push_back(lines[n]);
        }
      }
      if (left_lines.empty() || right_lines.empty()) continue;
      const Side left = side_of(std::move(left_lines));
      const Side right = side_of(std::move(right_lines));
      const std::string at = "cut@" + one_decimal(cut);
      if (tracing) emit("[cross-region] candidate " + at + ": left " + side_text(left) + " | right " + side_text(right));
      if (side_looks_like_prose(left.lines, left.x_min, left.x_max) ||
          side_looks_like_prose(right.lines, right.x_min, right.x_max)) {
        if (tracing) emit("[cross-region] reject " + at + ": a side is prose-like");
        continue;
      }

      std::vector<float> heights;
      for (const ZoneLine& zl : zone_lines) heights.push_back(zl.line.get().height);
      // Scales with the text: a median line height of 10 gives a tolerance of 6. The floor of 1
      // keeps it at 0.6 or more when heights are zero.
      const float tol = 0.6f * std::fmax(median(std::move(heights)), 1.0f);
      const std::vector<Cluster> clusters = cluster_rows(zone_lines, tol);
      const auto aligned = static_cast<std::size_t>(std::count_if(
          clusters.begin(), clusters.end(), [](const Cluster& c) { return !c.left.empty() && !c.right.empty(); }));
      const std::size_t min_side = std::min(left.lines.size(), right.lines.size());
      // Measured against the side with fewer lines, since the other may hold wrapped text. Sides
      // of 10 and 14 lines need 4 rows filled on both sides; with 5 lines on the smaller side the
      // minimum of 3 decides.
      if (!(aligned >= 3 && static_cast<float>(aligned) >= 0.4f * static_cast<float>(min_side))) {
        if (tracing) {
          emit("[cross-region] reject " + at + ": aligned=" + std::to_string(aligned) + " of min_side=" +
               std::to_string(min_side));
        }
        continue;
      }

      const std::vector<std::uint16_t> path = common_path(zone_lines);
      std::vector<types::ProjectedLine> fused;
      fused.reserve(clusters.size());
      // Keeping one fused line per cluster, in order, lets the fallback below use cluster indices
      // as line indices.
      for (const Cluster& cluster : clusters) fused.push_back(fuse_cluster(cluster, path));

      std::vector<tables::TableRun> runs = detect(fused);
      // Comes before the coverage test, which then judges the runs as this call leaves them.
      tables::absorb_cross_region_headers(fused, runs);
      // Of 10 fused rows, 7 covered are enough and 5 are not. Below the limit the detected runs
      // are dropped altogether, so the fallback's single run over all rows never overlaps them.
      if (!(static_cast<float>(covered_lines(runs)) >= 0.6f * static_cast<float>(fused.size()))) {
        runs.clear();
        if (auto fallback = label_value_table(clusters, tol)) runs.push_back(std::move(*fallback));
      }
      if (runs.empty()) {
        if (tracing) emit("[cross-region] reject " + at + ": fused zone failed table validation");
        continue;
      }
      if (tracing) {
        emit("[cross-region] MERGE " + at + ": lines [" + std::to_string(zone->lo) + "," + std::to_string(zone->hi) +
             ") -> " + std::to_string(fused.size()) + " fused rows, " + std::to_string(runs.size()) + " run(s)");
      }
      // The fused lines and runs are moved out here, so the trace above has to read their sizes
      // first. The range still refers to the lines passed in, which are left unchanged.
      return CrossRegionMerge{std::move(fused), std::move(runs), zone->lo, zone->hi};
    }
  }
  return std::nullopt;
}

}  // namespace quorrel::markdown_layout::cross_region
