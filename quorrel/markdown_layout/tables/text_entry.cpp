/*
 * Finds text tables in a list of lines by splitting them into pieces and passing both to
 * detect_tables_with_pieces. The banded entry then makes a second pass for tables framed by
 * horizontal rules: rule_bands pairs neighbouring rules, band_lines picks the lines between them,
 * and the inferred detector tries that slice if no run of the first pass touches it. The pieces
 * are computed once and sliced together with the lines, so index k must mean the same line in
 * both.
 */
#include "quorrel/markdown_layout/tables/text_entry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "quorrel/markdown_layout/tables/inferred.h"
#include "quorrel/markdown_layout/tables/line_pieces.h"
#include "quorrel/markdown_layout/tables/text_detect.h"

namespace quorrel::markdown_layout::tables {

namespace {

constexpr float kMinBandGap = 10.0f;
constexpr float kMaxBandPageShare = 0.5f;
constexpr float kMinRuleOverlap = 0.6f;
constexpr float kVerticalSlack = 1.0f;  // a vertical piece may reach this far into a band
constexpr std::size_t kMinBandLines = 3;
constexpr std::size_t kBandFirstLinePieces = 2;

std::vector<std::vector<SpanPiece>> pieces_of(std::span<const types::ProjectedLine> lines) {
  std::vector<std::vector<SpanPiece>> pieces;
  pieces.reserve(lines.size());
  for (const types::ProjectedLine& line : lines) pieces.push_back(line_pieces(line));
  return pieces;
}

bool rules_overlap(const HSegment& a, const HSegment& b) {
  const float overlap = std::fmax(std::fmin(a.x1, b.x1) - std::fmax(a.x0, b.x0), 0.0f);
  // The floor of 1 avoids dividing by zero for rules without width. Rules at 0-100 and 30-130
  // share 70 of 100 and pass; 0-100 and 0-200 share 100 of 200 and fail.
  const float wider = std::fmax(std::fmax(a.x1 - a.x0, b.x1 - b.x0), 1.0f);
  return overlap / wider >= kMinRuleOverlap;
}

// The indices [first, last] of the lines centred inside the band, when they are enough and
// consecutive.
std::optional<std::pair<std::size_t, std::size_t>> band_lines(std::span<const types::ProjectedLine> lines,
                                                              const RuleBand& band) {
  std::vector<std::size_t> inside;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float centre = lines[i].y + 0.5f * lines[i].height;
    if (band.top < centre && centre < band.bottom) inside.push_back(i);
  }
  if (inside.size() < kMinBandLines || inside.back() - inside.front() + 1 != inside.size()) return std::nullopt;
  return std::make_pair(inside.front(), inside.back());
}

}  // namespace

std::vector<TableRun> detect_tables_impl(std::span<const types::ProjectedLine> lines, bool key_value) {
  const auto pieces = pieces_of(lines);
  return detect_tables_with_pieces(lines, pieces, key_value);
}

std::vector<RuleBand> rule_bands(const RuleSegments& rules, float page_height) {
  std::vector<RuleBand> bands;
  const auto& h = rules.h_segments;
  for (std::size_t i = 0; i + 1 < h.size(); ++i) {
    const RuleBand band{h[i].y, h[i + 1].y};
    const float gap = band.bottom - band.top;
    // Written as a negated range so that a NaN gap is skipped too, as is a negative one from rules
    // out of order.
    if (!(kMinBandGap <= gap && gap < kMaxBandPageShare * page_height)) continue;
    if (!rules_overlap(h[i], h[i + 1])) continue;
    const bool crossed = std::any_of(rules.raw_v_segments.begin(), rules.raw_v_segments.end(), [&](const VSegment& v) {
      // With a band from 100 to 200, a piece from 199.5 to 300 only touches the edge, while one
      // from 198 to 300 crosses.
      return v.y0 < band.bottom - kVerticalSlack && v.y1 > band.top + kVerticalSlack;
    });
    if (!crossed) bands.push_back(band);
  }
  return bands;
}

std::vector<TableRun> detect_tables_banded(std::span<const types::ProjectedLine> lines, const RuleSegments& rules,
                                           float page_height) {
  const auto pieces = pieces_of(lines);
  std::vector<TableRun> runs = detect_tables_with_pieces(lines, pieces, true);
  if (rules.h_segments.size() < 2) return runs;
  std::vector<TableRun> found;
  for (const RuleBand& band : rule_bands(rules, page_height)) {
    const auto range = band_lines(lines, band);
    if (!range) continue;
    const std::size_t first = range->first;
    const std::size_t last = range->second;
    const bool covered = std::any_of(runs.begin(), runs.end(), [&](const TableRun& r) {
      return r.first_line < last + 1 && first < r.end_line;
    });
    if (covered || pieces[first].size() != kBandFirstLinePieces) continue;
    const std::size_t count = last - first + 1;
    auto run = try_detect_table_inferred(lines.subspan(first, count),
                                         std::span<const std::vector<SpanPiece>>(pieces).subspan(first, count), 0, 0,
                                         false, true);
    if (!run) continue;
    // The detector counted from the start of the slice, so its indices are moved back to the full
    // list.
    run->first_line += first;
    run->end_line += first;
    run->detected_start += first;
    found.push_back(std::move(*run));
  }
  if (found.empty()) return runs;
  for (TableRun& run : found) runs.push_back(std::move(run));
  // Stable, so on equal first lines a run of the first pass stays ahead of a band's.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const TableRun& a, const TableRun& b) { return a.first_line < b.first_line; });
  return runs;
}

}  // namespace quorrel::markdown_layout::tables
