/*
 * Detects ruled tables over all the lines of a page and keeps those that span several regions and
 * that no single region can reproduce well enough by itself. Each detected table's consumed line
 * indices are split by region, and every region with a large enough share has table detection run
 * again on its lines alone. The two results are compared by counting filled or numeric cells, with
 * a separate test for a heading row that the region would lose. A kept table has its block moved
 * into the result and its line indices added to the covered set. All indices refer to the one span
 * of lines passed in, and nothing is kept between calls.
 */
#include "quorrel/markdown_layout/classify/page_wide_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/classify/page.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;

// With 8 numeric cells in the page-wide table the bar is 4.8, so a region's table needs 5.
constexpr float kCoverShare = 0.6f;
constexpr std::size_t kMinColumns = 2;

struct CellCounts {
  std::size_t with_digit = 0;
  std::size_t non_blank = 0;
};

CellCounts count_cells(const blocks::Block& block) {
  CellCounts counts;
  const auto* table = std::get_if<blocks::Table>(&block);
  if (!table) return counts;
  const auto count = [&](const std::vector<blocks::Cell>& cells) {
    for (const blocks::Cell& cell : cells) {
      // Counts cells, not digits: "1,250" adds one. Only ASCII digits match, and no byte of a
      // multi-byte UTF-8 character can be mistaken for one.
      if (std::any_of(cell.text.begin(), cell.text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        ++counts.with_digit;
      }
      if (!unicode::trimWhiteSpace(cell.text).empty()) ++counts.non_blank;
    }
  };
  if (table->header) count(*table->header);
  for (const auto& row : table->rows) count(row);
  return counts;
}

bool has_columns(const blocks::Block& block) {
  const auto* table = std::get_if<blocks::Table>(&block);
  if (!table) return false;
  const auto columns = tables::table_column_count(*table);
  return columns && *columns >= kMinColumns;
}

// The consumed line indices grouped by region, groups in order of first appearance.
std::vector<std::vector<std::size_t>> group_by_region(std::span<const types::ProjectedLine> lines,
                                                      const std::vector<std::size_t>& consumed) {
  std::vector<std::vector<std::size_t>> groups;
  // Runs parallel to `groups`: entry n is the path shared by group n. The pointers reach into
  // `lines`, which must stay in place while they are used.
  std::vector<const std::vector<std::uint16_t>*> paths;
  for (std::size_t index : consumed) {
    // Dropping indices past the end here lets later code index `lines` by a group's members
    // unchecked.
    if (index >= lines.size()) continue;
    const auto& path = lines[index].region_path;
    const auto found = std::find_if(paths.begin(), paths.end(), [&](const auto* p) { return *p == path; });
    if (found == paths.end()) {
      paths.push_back(&path);
      groups.push_back({index});
    } else {
      groups[static_cast<std::size_t>(found - paths.begin())].push_back(index);
    }
  }
  return groups;
}

// Some table found among the group's lines alone, ruled or aligned, covers `page_wide`.
bool region_table_covers(std::span<const types::ProjectedLine> lines, const std::vector<std::size_t>& group,
                         const blocks::Block& page_wide, const tables::RuleSegments& rules, float page_width,
                         float page_height) {
  // Detection on this copy numbers lines from 0 within the region, so only the blocks of its runs
  // are used, not their line indices.
  std::vector<types::ProjectedLine> own;
  own.reserve(group.size());
  for (std::size_t index : group) own.push_back(lines[index]);
  const auto covers = [&](const blocks::Block& local) {
    return has_columns(local) && table_covers_global(local, page_wide);
  };
  for (const auto& [run, taken] : tables::detect_ruled_tables_impl(own, rules, false, page_width, page_height)) {
    if (covers(run.block)) return true;
  }
  for (const auto& run : tables::detect_tables_impl(own, true)) {
    if (covers(run.block)) return true;
  }
  return false;
}

// The table's lines outside `group` are one row above all of the group's lines and that row is the
// table's first, with every cell filled: a heading row that the region split set apart (a heading
// row repeated at a page top over a rule, f11-longtable.pdf), which the group's own table lacks.
bool leaves_out_heading_row(std::span<const types::ProjectedLine> lines, const std::vector<std::size_t>& group,
                            const std::vector<std::size_t>& consumed, const blocks::Block& page_wide) {
  const auto* table = std::get_if<blocks::Table>(&page_wide);
  if (table == nullptr) return false;
  const std::vector<blocks::Cell>* first = table->header ? &*table->header : nullptr;
  if (first == nullptr && !table->rows.empty()) first = &table->rows.front();
  if (first == nullptr || first->size() < kMinColumns) return false;
  const bool filled = std::all_of(first->begin(), first->end(),
                                  [](const blocks::Cell& cell) { return !unicode::trimWhiteSpace(cell.text).empty(); });
  if (!filled) return false;
  // Starting from infinity, fmin passes over NaN positions.
  float group_top = std::numeric_limits<float>::infinity();
  for (std::size_t index : group) group_top = std::fmin(group_top, lines[index].y);
  std::size_t outside = 0;
  for (std::size_t index : consumed) {
    if (index >= lines.size() || std::find(group.begin(), group.end(), index) != group.end()) continue;
    // Written as a negation so that a NaN position also refuses. With the group's top at 120, a
    // line at y 100 and height 12 passes, while one at y 115 overlaps and ends the test.
    if (!(lines[index].y + lines[index].height <= group_top)) return false;
    ++outside;
  }
  // One row: its cells may be one line or one line per cell.
  return outside > 0 && outside <= first->size();
}

}  // namespace

bool table_covers_global(const blocks::Block& local, const blocks::Block& page_wide) {
  const CellCounts global = count_cells(page_wide);
  const CellCounts own = count_cells(local);
  // The page-wide table alone picks the measure: once it has a numeric cell, a local table full of
  // words counts for nothing.
  if (global.with_digit > 0) {
    return static_cast<float>(own.with_digit) >= kCoverShare * static_cast<float>(global.with_digit);
  }
  return static_cast<float>(own.non_blank) >= kCoverShare * static_cast<float>(global.non_blank);
}

PageWideTables find_page_wide_tables(std::span<const types::ProjectedLine> lines, const tables::RuleSegments& rules,
                                     float page_width, float page_height) {
  PageWideTables found;
  for (auto& detected : tables::detect_ruled_tables_impl(lines, rules, true, page_width, page_height)) {
    tables::TableRun& run = detected.first;
    const std::vector<std::size_t>& consumed = detected.second;
    const auto groups = group_by_region(lines, consumed);
    if (groups.size() < 2) continue;  // the region's own classification finds it
    const bool covered_locally = std::any_of(groups.begin(), groups.end(), [&](const auto& group) {
      // Of 20 consumed lines a region needs 5; multiplying avoids the rounding of an integer
      // division. These cheap tests come first, so detection is rerun only for regions that pass
      // them.
      return group.size() >= 2 && 4 * group.size() >= consumed.size() &&
             !leaves_out_heading_row(lines, group, consumed, run.block) &&
             region_table_covers(lines, group, run.block, rules, page_width, page_height);
    });
    if (covered_locally || !has_columns(run.block)) continue;
    // A NaN y loses to any number; with no number at all the key stays NaN.
    float key = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t index : consumed) {
      if (index < lines.size()) key = std::fmin(key, lines[index].y);
    }
    // Reached only for kept tables, so the lines of a rejected one are not marked as taken.
    found.covered.insert(consumed.begin(), consumed.end());
    // The block is moved out here, after the last test that reads it.
    found.tables.push_back({key, blocks::PositionedBlock{std::move(run.block), run.bbox}});
  }
  return found;
}

}  // namespace quorrel::markdown_layout::classify
