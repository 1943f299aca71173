#include "quorrel/markdown_layout/tables/ruled_shape.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric/median.h"
#include "base/trace/debug_text.h"
#include "quorrel/markdown_layout/tables/ruled_trace.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/text_append.h"
#include "quorrel/markdown_layout/tables/value_label.h"

namespace quorrel::markdown_layout::tables {

using zyvocr::base::numeric::upperMedian;

namespace {

constexpr float kRuleSlack = 2.0f;
constexpr float kThinRowShare = 0.8f;
constexpr float kThinColumnShare = 0.3f;
constexpr float kFullRowShare = 0.9f;
constexpr std::size_t kDeepestFlattenedHeader = 3;
constexpr float kStackedRowShare = 0.75f;
constexpr float kStackedColumnShare = 0.7f;
constexpr float kEmptyPass = 0.3f;
constexpr float kEmptyLimit = 0.75f;
constexpr float kDenseShare = 0.7f;
constexpr std::size_t kSpineBytes = 61;
constexpr std::size_t kHeaderBandRows = 4;

bool row_has_text(const CellGrid& grid, std::size_t r) {
  for (const bool f : grid.filled[r]) {
    if (f) return true;
  }
  return false;
}

bool column_has_text(const CellGrid& grid, std::size_t c) {
  for (const auto& row : grid.filled) {
    if (row[c]) return true;
  }
  return false;
}

std::size_t filled_in_row(const CellGrid& grid, std::size_t r) {
  std::size_t n = 0;
  for (const bool f : grid.filled[r]) n += f ? 1u : 0u;
  return n;
}

std::size_t filled_in_column(const CellGrid& grid, std::size_t c) {
  std::size_t n = 0;
  for (const auto& row : grid.filled) n += row[c] ? 1u : 0u;
  return n;
}

// Keeps the slots that hold text or whose size reaches `share` of the median size of those that
// do (of all, when none does).
std::vector<bool> keep_thick(const std::vector<float>& sizes, const std::vector<bool>& has_text, float share) {
  std::vector<float> reference;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (has_text[i]) reference.push_back(sizes[i]);
  }
  if (reference.empty()) reference = sizes;
  const float limit = share * upperMedian(reference).value_or(0.0f);
  std::vector<bool> keep(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) keep[i] = has_text[i] || sizes[i] >= limit;
  return keep;
}

// The row where the merge reaching down to cell (r, c) starts (r itself when none does).
std::size_t merge_top(const CellGrid& grid, std::size_t r, std::size_t c) {
  while (r >= 1 && grid.open_above[r][c]) --r;
  return r;
}

// Whether the cell lies under a filled cell that a merge from above carries down to it.
bool covered_from_above(const CellGrid& grid, std::size_t r, std::size_t c) {
  return grid.open_above[r][c] && grid.filled[merge_top(grid, r, c)][c];
}

// The cells of row r that hold their own text: a copy of a title spanning columns counts with
// the title's first cell, and a cell that a filled cell above spans counts as that cell's. So a
// label row over column groups is not full for having its groups' titles copied, and the row of
// sub-labels under it is, beside the labels spanning both rows.
std::size_t held_in_row(const CellGrid& grid, std::size_t r) {
  std::size_t n = 0;
  for (std::size_t c = 0; c < grid.columns(); ++c) {
    if (grid.filled[r][c]) {
      if (!grid.title_copy[r][c]) ++n;
    } else if (r >= 1 && covered_from_above(grid, r, c)) {
      ++n;
    }
  }
  return n;
}

std::optional<std::size_t> first_full_row(const CellGrid& grid) {
  const float needed = kFullRowShare * static_cast<float>(grid.columns());
  for (std::size_t r = 0; r < grid.rows(); ++r) {
    if (static_cast<float>(held_in_row(grid, r)) >= needed) return r;
  }
  return std::nullopt;
}

// One header row over the texts each column's span replicated into rows 0 ..= f.
std::optional<std::vector<blocks::Cell>> flattened_header(const CellGrid& grid, std::optional<std::size_t> full,
                                                          bool trace) {
  if (!full || *full < 1 || *full > kDeepestFlattenedHeader || *full + 1 >= grid.rows()) return std::nullopt;
  const std::size_t f = *full;
  bool spanning = false;
  for (std::size_t r = 0; r < f; ++r) spanning = spanning || grid.spanning_alpha[r];
  if (!spanning) return std::nullopt;
  std::size_t filled = 0;
  std::size_t alpha = 0;
  for (std::size_t c = 0; c < grid.columns(); ++c) {
    if (!grid.filled[f][c]) continue;
    ++filled;
    if (is_alpha_dominant(grid.cells[f][c].text)) ++alpha;
    if (is_value_like(grid.cells[f][c].text)) return std::nullopt;
  }
  if (2 * alpha < filled) return std::nullopt;

  std::vector<blocks::Cell> header(grid.columns());
  std::vector<std::string> texts;
  bool any = false;
  for (std::size_t c = 0; c < grid.columns(); ++c) {
    const std::string* previous = nullptr;
    for (std::size_t r = 0; r <= f; ++r) {
      const std::string& piece = grid.repl_text[r][c];
      if (!piece.empty() && (previous == nullptr || *previous != piece)) {
        append_spaced(header[c].text, piece);
        previous = &piece;
      }
      if (grid.cells[r][c].bbox) header[c].bbox = unite_boxes(header[c].bbox, *grid.cells[r][c].bbox);
    }
    any = any || !header[c].text.empty();
    texts.push_back(header[c].text);
  }
  if (!any) return std::nullopt;
  if (trace) trace_ruled("[ruled]   colspan header flatten: rows 0..=" + std::to_string(f) + " -> " + zyvocr::base::trace::debugQuotedList(texts));
  return header;
}

// Merges rows 0 .. f2 - 1 into one when they are short header rows over most columns above the
// first full row f2; whether it did.
bool merge_stacked_header(CellGrid& grid, const std::vector<float>& heights, std::optional<std::size_t> full,
                          bool trace) {
  const std::size_t f2 = full.value_or(0);
  const std::size_t nrows = grid.rows();
  const std::size_t ncols = grid.columns();
  if (f2 < 2 || f2 >= nrows) return false;
  const float median =
      *upperMedian(std::vector<float>(heights.begin() + static_cast<std::ptrdiff_t>(f2), heights.end()));
  for (std::size_t r = 0; r < f2; ++r) {
    if (!(heights[r] <= kStackedRowShare * median)) return false;
  }
  std::size_t columns = 0;
  for (std::size_t c = 0; c < ncols; ++c) {
    bool any = false;
    for (std::size_t r = 0; r < f2; ++r) any = any || grid.filled[r][c];
    columns += any ? 1u : 0u;
  }
  if (static_cast<float>(columns) < kStackedColumnShare * static_cast<float>(ncols)) return false;
  if (trace) trace_ruled("[ruled]   stacked-header merge: top " + std::to_string(f2) + " rows \u2192 1");

  std::vector<blocks::Cell> merged(ncols);
  std::vector<bool> filled(ncols, false);
  std::vector<bool> bold(ncols, true);
  for (std::size_t c = 0; c < ncols; ++c) {
    for (std::size_t r = 0; r < f2; ++r) {
      if (!grid.filled[r][c]) continue;
      append_spaced(merged[c].text, grid.cells[r][c].text);
      if (grid.cells[r][c].bbox) merged[c].bbox = unite_boxes(merged[c].bbox, *grid.cells[r][c].bbox);
      filled[c] = true;
      if (!grid.bold[r][c]) bold[c] = false;
    }
  }
  std::vector<bool> keep(nrows, true);
  for (std::size_t r = 1; r < f2; ++r) keep[r] = false;
  grid.retain_rows(keep);
  grid.cells[0] = std::move(merged);
  grid.filled[0] = std::move(filled);
  grid.bold[0] = std::move(bold);
  grid.repl_text[0].assign(ncols, std::string());
  grid.open_above[0].assign(ncols, false);
  grid.open_left[0].assign(ncols, false);
  grid.title_copy[0].assign(ncols, false);
  grid.spanning_alpha[0] = false;
  return true;
}

// A cell is empty when it holds no text and is not covered by a filled cell merged from above.
float empty_fraction(const CellGrid& grid) {
  std::size_t empty = 0;
  for (std::size_t r = 0; r < grid.rows(); ++r) {
    for (std::size_t c = 0; c < grid.columns(); ++c) {
      if (grid.filled[r][c]) continue;
      if (!covered_from_above(grid, r, c)) ++empty;
    }
  }
  return static_cast<float>(empty) / static_cast<float>(grid.rows() * grid.columns());
}

// Whether a grid that is more than 30 % empty still passes; traces the rejection.
bool passes_emptiness(const CellGrid& grid, float empty, bool flattened, bool trace) {
  if (empty <= kEmptyPass) return true;
  const std::size_t nrows = grid.rows();
  const std::size_t ncols = grid.columns();
  const float most_rows = kDenseShare * static_cast<float>(nrows);

  bool spine = static_cast<float>(filled_in_column(grid, 0)) >= most_rows;
  for (std::size_t r = 0; r < nrows && spine; ++r) {
    if (grid.filled[r][0] && grid.cells[r][0].text.size() >= kSpineBytes) spine = false;
  }
  const std::size_t band_rows = std::min(kHeaderBandRows, nrows);
  std::size_t band_columns = 0;
  bool band_bold = true;
  for (std::size_t c = 0; c < ncols; ++c) {
    bool any = false;
    for (std::size_t r = 0; r < band_rows; ++r) {
      if (!grid.filled[r][c]) continue;
      any = true;
      band_bold = band_bold && grid.bold[r][c];
    }
    band_columns += any ? 1u : 0u;
  }
  const bool header_band = nrows >= 5 && ncols >= 3 && band_columns >= 3 && band_bold;
  bool dense = false;
  for (std::size_t c = 1; c < ncols && !dense; ++c) dense = static_cast<float>(filled_in_column(grid, c)) >= most_rows;

  const bool rescued = header_band ? (spine || dense || flattened) : (flattened || spine);
  if (!rescued) {
    if (trace) {
      std::vector<std::size_t> fills;
      for (std::size_t r = 0; r < nrows; ++r) fills.push_back(filled_in_row(grid, r));
      trace_ruled("[ruled]   REJECT empty-frac " + decimals(empty, 2) + " (" + std::to_string(nrows) + "x" +
                  std::to_string(ncols) + ", no spine/long-prose) row_fills=" + count_list(fills));
    }
    return false;
  }
  const bool passes = empty <= kEmptyLimit || (header_band && dense);
  if (!passes && trace) trace_ruled("[ruled]   REJECT empty-frac-with-spine " + decimals(empty, 2));
  return passes;
}

bool all_filled_bold(const CellGrid& grid, std::size_t r) {
  bool any = false;
  for (std::size_t c = 0; c < grid.columns(); ++c) {
    if (!grid.filled[r][c]) continue;
    any = true;
    if (!grid.bold[r][c]) return false;
  }
  return any;
}

// Text found in a cell merged with the one above (the rule between them left out) continues the
// merged cell's text: it moves up into the cell where the merge starts ("Sl." over "No.").
void lift_merged_text(CellGrid& grid) {
  for (std::size_t r = 1; r < grid.rows(); ++r) {
    for (std::size_t c = 0; c < grid.columns(); ++c) {
      if (!grid.filled[r][c] || !grid.open_above[r][c]) continue;
      const std::size_t top = merge_top(grid, r, c);
      if (!grid.filled[top][c]) continue;
      blocks::Cell& cell = grid.cells[r][c];
      blocks::Cell& merged = grid.cells[top][c];
      append_spaced(merged.text, cell.text);
      cell.text.clear();
      // The flattened header reads repl_text: the lifted text goes with the cell, or a merged
      // header cell reaching below the header's last row would lose it.
      if (!grid.repl_text[r][c].empty()) {
        append_spaced(grid.repl_text[top][c], grid.repl_text[r][c]);
        grid.repl_text[r][c].clear();
      }
      grid.filled[r][c] = false;
      if (!grid.bold[r][c]) grid.bold[top][c] = false;
      grid.bold[r][c] = true;
    }
  }
}

// A label in a cell merged across columns (the rules between them left out) heads every column
// of the merged cell, not only those its text happens to reach: "Literacy Status" centred over six
// columns covers the middle two. Only a merged cell holding one label is spread, into repl_text,
// which only a flattened header reads; a label of letters so spread marks its row as one with a
// spanning label.
void spread_merged_labels(CellGrid& grid) {
  for (std::size_t r = 0; r < grid.rows(); ++r) {
    std::size_t start = 0;
    while (start < grid.columns()) {
      std::size_t end = start + 1;
      while (end < grid.columns() && grid.open_left[r][end]) ++end;
      if (end - start >= 2) {
        // One label only: texts of cells whose rule was not found are not joined.
        std::optional<std::string> label;
        bool single = true;
        for (std::size_t c = start; c < end; ++c) {
          const std::string& piece = grid.repl_text[r][c];
          if (piece.empty()) continue;
          if (label && *label != piece) single = false;
          label = piece;
        }
        if (label && single) {
          for (std::size_t c = start; c < end; ++c) grid.repl_text[r][c] = *label;
          if (is_alpha_dominant(*label)) grid.spanning_alpha[r] = true;
        }
      }
      start = end;
    }
  }
}

// A cell that a filled cell above spans (the rule between them left out) repeats that cell's
// text, so that each row of the flattened table reads whole. Rows from `first` on.
void fill_covered_cells(CellGrid& grid, std::size_t first) {
  for (std::size_t r = std::max<std::size_t>(first, 1); r < grid.rows(); ++r) {
    for (std::size_t c = 0; c < grid.columns(); ++c) {
      if (grid.filled[r][c] || !grid.open_above[r][c]) continue;
      const std::size_t i = merge_top(grid, r, c);
      if (i < first || !grid.filled[i][c]) continue;
      grid.cells[r][c].text = grid.cells[i][c].text;
    }
  }
}

// Whether some cell of row r holds text (its own or one repeated from a cell spanning it).
bool row_holds_text(const CellGrid& grid, std::size_t r) {
  return std::any_of(grid.cells[r].begin(), grid.cells[r].end(),
                     [](const blocks::Cell& cell) { return !cell.text.empty(); });
}

}  // namespace

void mark_open_cells(CellGrid& grid, const BandRules& rules, std::span<const VSegment> drawn_rules,
                     std::span<const float> xs, std::span<const float> ys) {
  for (std::size_t b = 1; b + 1 < ys.size(); ++b) {
    const float y = ys[b];
    bool through = false;
    for (const std::size_t v : rules.v_indices) {
      const VSegment& rule = rules.v_segments[v];
      through = through || (rule.y0 <= y - kRuleSlack && rule.y1 >= y + kRuleSlack);
    }
    if (!through) continue;
    std::vector<const HSegment*> drawn;
    for (const std::size_t h : rules.h_indices) {
      if (std::fabs(rules.h_segments[h].y - y) <= kRuleSlack) drawn.push_back(&rules.h_segments[h]);
    }
    // A boundary no rule draws at all parts rows of text set between the rules (one record per
    // line), not a cell merged with the one above.
    if (drawn.empty()) continue;
    for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
      const float middle = (xs[c] + xs[c + 1]) / 2.0f;
      bool covered = false;
      for (const HSegment* rule : drawn) covered = covered || (rule->x0 <= middle && middle <= rule->x1);
      grid.open_above[b][c] = !covered;
    }
  }
  // Column boundaries drawn as rules within the table, each checked in every row: a row whose
  // middle no vertical rule on the boundary reaches has its cells on either side merged.
  for (std::size_t c = 1; c + 1 < xs.size(); ++c) {
    std::vector<const VSegment*> drawn;
    for (const VSegment& rule : drawn_rules) {
      if (std::fabs(rule.x - xs[c]) <= kRuleSlack && rule.y1 > ys.front() && rule.y0 < ys.back()) drawn.push_back(&rule);
    }
    if (drawn.empty()) continue;
    for (std::size_t r = 0; r + 1 < ys.size() && r < grid.rows(); ++r) {
      const float middle = (ys[r] + ys[r + 1]) / 2.0f;
      bool covered = false;
      for (const VSegment* rule : drawn) covered = covered || (rule->y0 <= middle && middle <= rule->y1);
      grid.open_left[r][c] = !covered;
    }
  }
}

std::optional<blocks::Table> shape_ruled_table(CellGrid grid, std::span<const float> xs, std::span<const float> ys,
                                               bool trace) {
  std::vector<float> heights;
  std::vector<bool> row_text;
  for (std::size_t r = 0; r < grid.rows(); ++r) {
    heights.push_back(ys[r + 1] - ys[r]);
    row_text.push_back(row_has_text(grid, r));
  }
  const std::vector<bool> keep_rows = keep_thick(heights, row_text, kThinRowShare);
  grid.retain_rows(keep_rows);
  std::vector<float> kept_heights;
  for (std::size_t r = 0; r < heights.size(); ++r) {
    if (keep_rows[r]) kept_heights.push_back(heights[r]);
  }
  if (grid.rows() < 2) {
    if (trace) trace_ruled("[ruled]   REJECT rows-after-collapse " + std::to_string(grid.rows()));
    return std::nullopt;
  }

  std::vector<float> widths;
  std::vector<bool> column_text;
  for (std::size_t c = 0; c < grid.columns(); ++c) {
    widths.push_back(xs[c + 1] - xs[c]);
    column_text.push_back(column_has_text(grid, c));
  }
  grid.retain_columns(keep_thick(widths, column_text, kThinColumnShare));
  if (grid.rows() == 0 || grid.columns() == 0 || (grid.columns() == 1 && grid.rows() < 3)) return std::nullopt;
  lift_merged_text(grid);
  spread_merged_labels(grid);

  const std::optional<std::size_t> full = first_full_row(grid);
  std::optional<std::vector<blocks::Cell>> header = flattened_header(grid, full, trace);
  std::size_t header_rows = header ? *full + 1 : 0;
  const bool flattened = header.has_value();
  const bool stacked = !flattened && merge_stacked_header(grid, kept_heights, full, trace);

  if (!passes_emptiness(grid, empty_fraction(grid), flattened, trace)) return std::nullopt;

  if (!flattened && (stacked || all_filled_bold(grid, 0))) {
    header = grid.cells[0];
    header_rows = 1;
  }
  if (header_rows >= grid.rows()) return std::nullopt;
  fill_covered_cells(grid, header_rows);
  std::vector<bool> keep_body(grid.rows(), true);
  for (std::size_t r = header_rows; r < grid.rows(); ++r) keep_body[r] = row_holds_text(grid, r);
  grid.retain_rows(keep_body);
  if (header_rows >= grid.rows()) return std::nullopt;
  blocks::Table table;
  table.header = std::move(header);
  table.rows.assign(std::make_move_iterator(grid.cells.begin() + static_cast<std::ptrdiff_t>(header_rows)),
                    std::make_move_iterator(grid.cells.end()));
  return table;
}

}  // namespace quorrel::markdown_layout::tables
