#include "quorrel/markdown_layout/tables/ruled_builder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/prose_stop.h"
#include "quorrel/markdown_layout/tables/ruled_boundaries.h"
#include "quorrel/markdown_layout/tables/ruled_rows.h"
#include "quorrel/markdown_layout/tables/ruled_shape.h"
#include "quorrel/markdown_layout/tables/ruled_trace.h"

namespace quorrel::markdown_layout::tables {

namespace {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

constexpr float kPageCoverage = 0.95f;
constexpr float kOverhang = 6.0f;
constexpr float kBoundarySlack = 6.0f;  // a rule this close to a column boundary draws it (boundaries merge as close)
constexpr std::size_t kFewestItemsForStraddle = 6;
constexpr float kStraddleLimit = 0.45f;
// No real page holds a grid near this size: rows closer than 2 points and columns closer than 6
// merge, so only coordinates far off any page reach it. A larger grid is not built, rather than
// taking memory in proportion to its cell count.
constexpr std::size_t kMostCells = 250000;

ItemCentres item_centres(std::span<const types::ProjectedLine> lines) {
  ItemCentres centres;
  for (const auto& line : lines) {
    for (const auto& item : line.items) {
      if (unicode::trimWhiteSpace(item.text).empty()) continue;
      const float x = item.x + 0.5f * item.width;
      const float y = item.y + 0.5f * item.height;
      if (!std::isnan(x)) centres.x.push_back(x);
      if (!std::isnan(y)) centres.y.push_back(y);
    }
  }
  std::sort(centres.x.begin(), centres.x.end());
  std::sort(centres.y.begin(), centres.y.end());
  return centres;
}

// The row holding `cy`, or nothing when it lies outside the rows or is NaN.
std::optional<std::size_t> row_of(std::span<const float> ys, float cy) {
  if (std::isnan(cy) || cy < ys.front() || cy > ys.back()) return std::nullopt;
  return boundary_slot(ys, cy);
}

// Whether one of the vertical rules as drawn (not their clusters, which join pieces over the
// whole table) marks the column boundary at `x` at height `y`.
bool ruled_through(std::span<const VSegment> drawn, float x, float y) {
  return std::any_of(drawn.begin(), drawn.end(), [&](const VSegment& rule) {
    return std::fabs(rule.x - x) <= kBoundarySlack && rule.y0 <= y && y <= rule.y1;
  });
}

// Marks each cell whose left column boundary a drawn vertical rule crosses at the row's middle.
void mark_ruled_boundaries(CellGrid& grid, std::span<const VSegment> drawn, std::span<const float> xs,
                           std::span<const float> ys) {
  for (std::size_t r = 0; r < grid.rows(); ++r) {
    for (std::size_t c = 1; c < grid.columns(); ++c) {
      grid.ruled_left[r][c] = ruled_through(drawn, xs[c], 0.5f * (ys[r] + ys[r + 1]));
    }
  }
}

bool line_word_across(const types::ProjectedLine& line, float x) {
  return std::any_of(line.items.begin(), line.items.end(), [x](const types::TextItem& item) { return word_across(item, x); });
}

// Whether a drawn vertical rule on an interior column boundary crosses the middle of the first
// row between the words of its lines: the row's text is then cells either side of it.
bool first_row_ruled_apart(std::span<const types::ProjectedLine> lines, std::span<const VSegment> drawn,
                           std::span<const float> xs, std::span<const float> ys) {
  const float middle = 0.5f * (ys[0] + ys[1]);
  for (std::size_t c = 1; c + 1 < xs.size(); ++c) {
    if (!ruled_through(drawn, xs[c], middle)) continue;
    const bool clear = std::none_of(lines.begin(), lines.end(), [&](const types::ProjectedLine& line) {
      const float cy = line.y + 0.5f * line.height;
      return cy >= ys[0] && cy <= ys[1] && line_word_across(line, xs[c]);
    });
    if (clear) return true;
  }
  return false;
}

// Whether the grid's first row holds nothing but a title: one line of one cell reaching from the
// first column into the last, over a grid of two columns or more, not parted by a column rule.
// Such a caption set inside the frame names the table; cut at the column boundaries it would pass
// for a header row. A header row of short names set close together reads as one cell too, but a
// column rule drawn between its words parts it.
bool first_row_is_title(std::span<const types::ProjectedLine> lines, std::span<const VSegment> drawn,
                        std::span<const float> xs, std::span<const float> ys) {
  if (xs.size() < 3 || ys.size() < 4 || first_row_ruled_apart(lines, drawn, xs, ys)) return false;
  std::size_t titles = 0;
  for (const types::ProjectedLine& line : lines) {
    const float cy = line.y + 0.5f * line.height;
    if (!(cy >= ys[0] && cy <= ys[1]) || unicode::trimWhiteSpace(line.text).empty()) continue;
    const bool spans = line.x <= xs[1] && line.x + line.width >= xs[xs.size() - 2];
    if (!spans || split_cells(line).size() != 1) return false;
    ++titles;
  }
  return titles == 1;
}

}  // namespace

std::optional<RuledTable> build_ruled_table_from(const std::vector<HSegment>& h_segments,
                                                 const std::vector<VSegment>& v_segments,
                                                 std::span<const std::size_t> h_indices,
                                                 std::span<const std::size_t> v_indices,
                                                 std::span<const types::ProjectedLine> lines, bool page_scope,
                                                 float page_width, float page_height,
                                                 std::span<const VSegment> drawn_v_segments) {
  const bool trace = tracing_ruled();
  const BandRules rules{h_segments, v_segments, h_indices, v_indices};
  const ItemCentres centres = item_centres(lines);
  std::vector<VSegment> drawn(drawn_v_segments.begin(), drawn_v_segments.end());
  if (drawn.empty()) {
    for (const std::size_t v : v_indices) drawn.push_back(v_segments[v]);
  }

  const std::vector<float> xs = column_boundaries(rules, centres, trace);
  std::vector<float> ys = row_boundaries(rules, xs, page_scope, centres, trace);
  if (first_row_is_title(lines, drawn, xs, ys)) {
    if (trace) trace_ruled("[ruled]   title row " + decimals(ys[0], 1) + ".." + decimals(ys[1], 1) + " left out");
    ys.erase(ys.begin());
  }
  split_bands_at_text_rows(lines, xs, ys);
  if (trace) {
    trace_ruled("[ruled] component: ys=" + float_list(ys) + " xs=" + float_list(xs) + " (" +
                std::to_string(lines.size()) + " lines in scope)");
  }

  if (ys.size() < 3 || xs.size() < 2) {
    if (trace) {
      trace_ruled("[ruled]   REJECT grid-too-small ys=" + std::to_string(ys.size()) + " xs=" + std::to_string(xs.size()));
    }
    return std::nullopt;
  }
  if (page_width > 0 && page_height > 0) {
    const float coverage = ((xs.back() - xs.front()) / page_width) * ((ys.back() - ys.front()) / page_height);
    if (coverage > kPageCoverage) {
      if (trace) trace_ruled("[ruled]   REJECT page-coverage " + decimals(coverage, 2));
      return std::nullopt;
    }
  }
  const std::size_t nrows = ys.size() - 1;
  const std::size_t ncols = xs.size() - 1;
  if (nrows > kMostCells / ncols) {
    if (trace) trace_ruled("[ruled]   REJECT grid-too-large " + std::to_string(nrows) + "x" + std::to_string(ncols));
    return std::nullopt;
  }

  CellGrid grid = CellGrid::over(xs, ys);
  mark_ruled_boundaries(grid, drawn, xs, ys);
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&lines](std::size_t a, std::size_t b) { return numeric::totalOrderLess(lines[a].y, lines[b].y); });
  const std::optional<std::size_t> stop = page_scope ? prose_stop_line(lines, order, xs, ys, trace) : std::nullopt;

  PlacementCounts counts;
  std::vector<std::size_t> consumed;
  for (const std::size_t index : order) {
    const types::ProjectedLine& line = lines[index];
    const auto row = row_of(ys, line.y + 0.5f * line.height);
    if (!row || unicode::trimWhiteSpace(line.text).empty()) continue;
    if (stop && index == *stop) {
      if (trace) {
        trace_ruled("[ruled] stop at running prose line idx=" + std::to_string(index) + " row=" +
                    std::to_string(*row) + ": " + quoted_start(line.text, 120));
      }
      break;
    }
    if (line.x < xs.front() - kOverhang || line.x + line.width > xs.back() + kOverhang) {
      if (trace) {
        trace_ruled("[ruled]   skip-overhang row=" + std::to_string(*row) + " x=" + decimals(line.x, 0) + ".." +
                    decimals(line.x + line.width, 0) + " grid=" + decimals(xs.front(), 0) + ".." +
                    decimals(xs.back(), 0) + " text=" + quoted_start(line.text, 60));
      }
      continue;
    }
    place_line_in_grid(grid, xs, ys, line, *row, counts);
    consumed.push_back(index);
  }

  if (consumed.empty()) {
    if (trace) trace_ruled("[ruled]   REJECT no-lines-consumed");
    return std::nullopt;
  }
  const float straddle = counts.placed == 0 ? 0.0f
                                            : static_cast<float>(counts.straddling) / static_cast<float>(counts.placed);
  if (trace) {
    trace_ruled("[ruled]   straddle " + std::to_string(counts.straddling) + "/" + std::to_string(counts.placed) +
                " = " + decimals(straddle, 2));
  }
  if (counts.placed >= kFewestItemsForStraddle && straddle > kStraddleLimit) {
    if (trace) trace_ruled("[ruled]   REJECT straddle-frac " + decimals(straddle, 2));
    return std::nullopt;
  }
  grid.straddle_frac = straddle;

  mark_open_cells(grid, rules, drawn, xs, ys);
  std::optional<blocks::Table> table = shape_ruled_table(std::move(grid), xs, ys, trace);
  if (!table) return std::nullopt;

  RuledTable result;
  result.run.block = std::move(*table);
  result.run.first_line = *std::min_element(consumed.begin(), consumed.end());
  result.run.end_line = *std::max_element(consumed.begin(), consumed.end()) + 1;
  result.run.detected_start = result.run.first_line;
  result.run.bbox = types::Rect{xs.front(), ys.front(), xs.back() - xs.front(), ys.back() - ys.front()};
  result.consumed = std::move(consumed);
  result.straddle_frac = straddle;
  return result;
}

}  // namespace quorrel::markdown_layout::tables
