/*
 * Settles which line ranges of a region become tables, then which interruptions remain to be
 * placed around them. Ruled and text runs are merged, cut to the region's lines and thinned, first
 * by how much text they kept, then by overlap. Runs settled this way are meant for the second
 * step, which turns each into a vertical band and drops the rules keyed inside it. No state is
 * held between calls.
 */
#include "quorrel/markdown_layout/classify/region_tables.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <variant>

#include "base/numeric/numeric.h"
#include "quorrel/markdown_layout/tables/line_accounting.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/run_merge.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

namespace quorrel::markdown_layout::classify {
namespace {

constexpr float kKeptTextShare = 0.7f;
constexpr float kLeadLines = 4.0f;  // line heights above a table whose rules belong to it
constexpr float kLeastLineHeight = 8.0f;
constexpr float kBandSlack = 2.0f;

// A table that lost too much of its lines' text reads better as those lines.
bool keeps_too_little(const tables::TableRun& run, std::span<const types::ProjectedLine> lines) {
  // Only runs holding a table are measured; a run with another kind of block is kept whatever its
  // text.
  if (!std::holds_alternative<blocks::Table>(run.block)) return false;
  const std::optional<float> kept = tables::run_text_kept(run, lines);
  // With no share to judge by, the run stays a table.
  return kept && *kept < kKeptTextShare;
}

// A span down the page, where y grows downward, so top is the smaller value.
struct Extent {
  float top = 0;
  float bottom = 0;
};

}  // namespace

std::vector<tables::TableRun> runs_within(std::vector<tables::TableRun> runs, std::size_t line_count) {
  std::vector<tables::TableRun> out;
  for (tables::TableRun& run : runs) {
    run.end_line = std::min(run.end_line, line_count);
    // With 10 lines, a run 8 to 15 is cut to 8 to 10 and stays, while 10 to 12 becomes 10 to 10
    // and goes. An empty run that starts inside the lines passes.
    if (run.first_line > run.end_line || run.first_line >= line_count) continue;
    out.push_back(std::move(run));
  }
  return out;
}

std::vector<tables::TableRun> runs_to_emit(std::vector<tables::TableRun> runs,
                                           std::span<const types::ProjectedLine> lines) {
  std::vector<tables::TableRun> out;
  for (tables::TableRun& run : runs_within(std::move(runs), lines.size())) {
    if (keeps_too_little(run, lines)) continue;
    if (!out.empty() && run.first_line < out.back().end_line) continue;
    out.push_back(std::move(run));
  }
  return out;
}

std::vector<tables::TableRun> region_table_runs(std::span<const types::ProjectedLine> lines,
                                                const tables::RuleSegments& rules, float page_width, float page_height,
                                                std::optional<std::vector<tables::TableRun>> text_runs) {
  std::vector<tables::TableRun> ruled;
  for (auto& found : tables::detect_ruled_tables_impl(lines, rules, false, page_width, page_height)) {
    ruled.push_back(std::move(found.first));
  }
  // An empty list from the caller still counts as an answer: no detection runs then.
  std::vector<tables::TableRun> text = text_runs ? runs_within(std::move(*text_runs), lines.size())
                                                 : tables::detect_tables_banded(lines, rules, page_height);
  return runs_to_emit(tables::merge_table_runs(std::move(ruled), std::move(text)), lines);
}

PendingInterruptions pending_interruptions(std::vector<std::pair<float, Interruption>> interruptions,
                                           std::span<const tables::TableRun> runs,
                                           std::span<const types::ProjectedLine> lines) {
  std::vector<Extent> extents;
  for (const tables::TableRun& run : runs) {
    if (run.first_line >= lines.size()) continue;  // never so after runs_within
    const types::ProjectedLine& first = lines[run.first_line];
    const std::size_t last_line =
        run.end_line > run.first_line ? std::min(run.end_line, lines.size()) - 1 : run.first_line;
    const types::ProjectedLine& last = lines[last_line];
    // A first line at y 100 and 12 high puts the top at 52; one only 6 high counts as 8, giving
    // 68.
    extents.push_back({first.y - kLeadLines * std::fmax(first.height, kLeastLineHeight), last.y + last.height});
  }
  const auto in_a_band = [&](float key) {
    return std::any_of(extents.begin(), extents.end(),
                       [&](const Extent& e) { return e.top - kBandSlack <= key && key <= e.bottom + kBandSlack; });
  };
  std::erase_if(interruptions, [&](const auto& entry) {
    return std::holds_alternative<RuleInterruption>(entry.second) && in_a_band(entry.first);
  });
  // Total order also ranks NaN keys, which a plain less-than would leave without the consistent
  // order sorting needs.
  std::stable_sort(interruptions.begin(), interruptions.end(), [](const auto& a, const auto& b) {
    return zyvocr::base::numeric::totalOrderLess(a.first, b.first);
  });
  return PendingInterruptions(std::make_move_iterator(interruptions.begin()),
                              std::make_move_iterator(interruptions.end()));
}

}  // namespace quorrel::markdown_layout::classify
