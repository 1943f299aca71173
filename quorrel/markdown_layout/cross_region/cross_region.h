// cross_region: tables that the X-Y cut of projection split into side-by-side regions, fused back.
// Every row of such a table is cut into a left line and a right line in different leaf regions;
// the merge finds the pair of regions, checks that their lines pair up row by row and that neither
// side reads like prose, joins each row's halves into one line and validates the joined lines as a
// table (text-table detection, else a two-column label/value table). With
// QUORREL_DEBUG_CROSS_REGION set it writes "[cross-region] ..." lines to standard error.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::cross_region {

using LineRef = std::reference_wrapper<const types::ProjectedLine>;

// A line of a candidate zone and the side of the cut its region lies on.
struct ZoneLine {
  LineRef line;
  bool is_left = false;
};

// One row of the table being fused: its lines on each side, in row order.
struct Cluster {
  std::vector<LineRef> left;
  std::vector<LineRef> right;
};

struct CrossRegionMerge {
  std::vector<types::ProjectedLine> lines;  // one per row, never empty
  std::vector<tables::TableRun> runs;       // their line indices refer to `lines`
  std::size_t first_line = 0;               // the page lines [first_line, end_line) that `lines` replace
  std::size_t end_line = 0;
};

// The text tables of a list of lines, as the page's text-table detection finds them in key/value
// mode.
using TableDetector = std::function<std::vector<tables::TableRun>(std::span<const types::ProjectedLine>)>;

// The first candidate pair of regions that passes every test, fused, with the table runs that
// text-table detection (label tables enabled) finds on the fused lines; nothing when none passes.
// The caller replaces lines [first_line, end_line) with the fused lines and may call again, at most
// three merges per page.
std::optional<CrossRegionMerge> find_cross_region_table_merge(std::span<const types::ProjectedLine> lines);

// Up to three merges in a row, each found on the lines the ones before it left: `lines` become
// the page's lines with every merge's fused lines in place of those it replaced. The merges in
// the order found; their runs' line indices refer to their own fused lines.
std::vector<CrossRegionMerge> fuse_cross_region_tables(std::vector<types::ProjectedLine>& lines);

// The same with `detect` in place of text-table detection.
std::optional<CrossRegionMerge> find_cross_region_table_merge_with(std::span<const types::ProjectedLine> lines,
                                                                   const TableDetector& detect);

// At least three lines that fill their side's width (median width at least 0.7 of it) and height
// (at least 0.55 of it), at least half of which are sentences (five words or more, 25 non-blank
// characters or more), and fewer than 30 % of which split into two or more cells.
bool side_looks_like_prose(std::span<const LineRef> lines, float x_min, float x_max);

// The element at index count / 2 of the values in ascending total order; 0 for none.
float median(std::vector<float> values);

// The zone's lines by vertical centre, each joining the row opened by a line whose centre lies
// within `tol` of its own, else opening a new row.
std::vector<Cluster> cluster_rows(std::span<const ZoneLine> zone_lines, float tol);

// One row's lines joined into one line, left to right (right to left when the row reads so), with
// spaces for the gaps between them and the region path `path`.
types::ProjectedLine fuse_cluster(const Cluster& cluster, const std::vector<std::uint16_t>& path);

// The rows as a two-column table of labels (left) and values (right): a label continued on the
// next lines stays one label; `tol` is the row tolerance. Nothing when there are too few pairs,
// too long labels or too few complete rows.
std::optional<tables::TableRun> label_value_table(std::span<const Cluster> clusters, float tol);

}  // namespace quorrel::markdown_layout::cross_region
