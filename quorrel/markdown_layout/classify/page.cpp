/*
 * Turns one parsed page into blocks in reading order. Running lines and chrome are dropped first,
 * then page-wide tables are lifted out, then tables are fused across regions, each step working on
 * the lines the one before left. The remaining lines are walked region by region, while rules,
 * figures and page-wide tables wait in one queue sorted by height and go out between regions or
 * into the region they fall in. The start of each region's blocks is recorded so that pieces can
 * be joined across those borders at the end.
 */
#include "quorrel/markdown_layout/classify/page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "base/numeric/numeric.h"
#include "quorrel/markdown_layout/classify/page_wide_tables.h"
#include "quorrel/markdown_layout/classify/region.h"
#include "quorrel/markdown_layout/classify/region_joins.h"
#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/flags/flags.h"
#include "quorrel/markdown_layout/hr/hr.h"
#include "quorrel/markdown_layout/hr/table_borders.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace numeric = zyvocr::base::numeric;
using types::ProjectedLine;

using Keyed = std::pair<float, Interruption>;

// Table runs the cross-region merges left for the region with that path.
using PrecomputedRuns = std::vector<std::pair<std::vector<std::uint16_t>, std::vector<tables::TableRun>>>;

std::vector<ProjectedLine> lines_without_chrome(const types::ParsedPage& page,
                                                const repetition::HeaderFooterSet& header_footer_set,
                                                const std::unordered_set<std::size_t>& chrome) {
  if (chrome.empty() && header_footer_set.empty()) return page.projected_lines;
  // Both sets hold positions in page.projected_lines, so they are tested together in one pass;
  // removing one set first would shift the positions the other refers to.
  const std::unordered_set<std::size_t> running = repetition::running_lines(page, header_footer_set);
  std::vector<ProjectedLine> kept;
  for (std::size_t i = 0; i < page.projected_lines.size(); ++i) {
    if (chrome.contains(i) || running.contains(i)) continue;
    kept.push_back(page.projected_lines[i]);
  }
  return kept;
}

// Rules, then figures, then page-wide tables, ordered by the y at which each enters the flow;
// equal keys keep that order.
std::deque<Keyed> page_interruptions(const types::ParsedPage& page, bool images, std::vector<PageWideTable> tables) {
  std::deque<Keyed> out;
  for (const hr::HorizontalRule& rule : hr::detect_horizontal_rules(page)) {
    out.emplace_back(rule.y, RuleInterruption{types::Rect{rule.x, rule.y, rule.width, rule.thickness}});
  }
  if (images) {
    for (const types::ImageRef& image : page.imageRefs) {
      // Only what a figure block shows is taken, not the image's bytes.
      types::ImageRef shown;
      shown.id = image.id;
      shown.format = image.format;
      shown.bbox = image.bbox;
      out.emplace_back(image.bbox.y, FigureInterruption{std::move(shown)});
    }
  }
  for (PageWideTable& table : tables) out.emplace_back(table.key, BlockInterruption{std::move(table.block)});
  // A NaN key needs a fixed place in the order, which a plain < cannot give; the sort relies on a
  // consistent comparison.
  std::stable_sort(out.begin(), out.end(),
                   [](const Keyed& a, const Keyed& b) { return numeric::totalOrderLess(a.first, b.first); });
  return out;
}

// An absent result means that no merge touched the region, which differs from a merge that left it
// an empty list of runs.
std::optional<std::vector<tables::TableRun>> runs_for(const PrecomputedRuns& precomputed,
                                                       const std::vector<std::uint16_t>& path) {
  for (const auto& [p, runs] : precomputed) {
    if (p == path) return runs;
  }
  return std::nullopt;
}

}  // namespace

std::vector<blocks::PositionedBlock> classify_page_with_filters(const types::ParsedPage& page,
                                                                std::span<const headings::HeadingSize> heading_map,
                                                                const repetition::HeaderFooterSet& header_footer_set,
                                                                std::span<const types::OutlineTarget> outline,
                                                                bool images,
                                                                const std::unordered_set<std::size_t>& chrome) {
  const bool debug = flags::DEBUG_MD.on();
  const bool contents = is_contents_page(page);
  std::vector<ProjectedLine> lines = lines_without_chrome(page, header_footer_set, chrome);
  const tables::RuleSegments rules = tables::extract_rule_segments(page.graphics);

  PageWideTables page_wide = find_page_wide_tables(lines, rules, page.width, page.height);
  // The covered positions count within the filtered `lines`, so they must be used before that
  // vector changes again. Were these lines kept, the table's text would appear both in its own
  // block and in a region.
  if (!page_wide.covered.empty()) {
    std::vector<ProjectedLine> rest;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!page_wide.covered.contains(i)) rest.push_back(std::move(lines[i]));
    }
    lines = std::move(rest);
  }

  PrecomputedRuns precomputed;
  // A contents page gets no fused tables, so the lookup for each of its regions finds nothing.
  if (!contents) {
    for (auto& merge : cross_region::fuse_cross_region_tables(lines)) {
      // The first line's path stands for the whole merge and is the key runs_for compares; a merge
      // must therefore hold at least one line.
      precomputed.emplace_back(merge.lines.front().region_path, std::move(merge.runs));
    }
  }

  std::deque<Keyed> pending = page_interruptions(page, images, std::move(page_wide.tables));
  std::vector<blocks::PositionedBlock> out;
  std::vector<std::size_t> region_starts;
  // The count must not exceed the queue's size, as the front is taken without a check.
  const auto flush = [&](std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      out.push_back(interruption_block(std::move(pending.front().second)));
      pending.pop_front();
    }
  };
  for (std::size_t first = 0; first < lines.size();) {
    // A region is an unbroken run of lines with the same path and holds at least one line, so
    // region.front() below is valid. The span points into `lines`, which must not be resized
    // during the walk.
    std::size_t end = first + 1;
    while (end < lines.size() && lines[end].region_path == lines[first].region_path) ++end;
    const std::span<const ProjectedLine> region(lines.data() + first, end - first);
    // fmin and fmax ignore a NaN operand, so the first real value replaces this start. If every
    // line's position is NaN the bounds stay NaN, all comparisons with them fail and the queue is
    // left untouched.
    float top = std::numeric_limits<float>::quiet_NaN();
    float bottom = std::numeric_limits<float>::quiet_NaN();
    for (const ProjectedLine& line : region) {
      top = std::fmin(top, line.y);
      bottom = std::fmax(bottom, line.y + line.height);
    }
    // Written as "below" and "at most": a NaN key is neither, so it holds the cursor and it and
    // everything after it follow the last region.
    std::size_t above = 0;
    while (above < pending.size() && pending[above].first < top) ++above;
    // For a region from 100 to 300 and keys 40, 180, 300 and 350, the 40 goes out here, 180 and
    // 300 are handed to the region, and 350 waits for a later one.
    flush(above);
    std::vector<Keyed> inside;
    while (!pending.empty() && pending.front().first <= bottom) {
      inside.push_back(std::move(pending.front()));
      pending.pop_front();
    }
    auto blocks = classify_region(region, std::move(inside), page, rules, heading_map, outline, contents, debug,
                                  runs_for(precomputed, region.front().region_path));
    // A region without blocks records no start, so the starts are strictly ascending and each is
    // the position of a real block.
    if (!blocks.empty()) {
      region_starts.push_back(out.size());
      std::move(blocks.begin(), blocks.end(), std::back_inserter(out));
    }
    first = end;
  }
  // Emits what lies below the last region, and everything on a page without lines. The size is
  // passed by value, so the shrinking queue does not cut the loop short.
  flush(pending.size());
  std::vector<blocks::PositionedBlock> joined = join_across_regions(std::move(out), region_starts);
  // Comes after the join because region_starts counts the rules too; dropping some earlier would
  // make those positions wrong.
  hr::drop_table_border_rules(joined);
  return joined;
}

}  // namespace quorrel::markdown_layout::classify
