/*
 * Finds a page's tables in two passes, by drawn rules and by text alignment, and reconciles them
 * into one list. The search for tables split across regions then runs separately on the page's
 * original lines.
 */
#include "quorrel/stages/page_tables.h"

#include <iterator>
#include <utility>

#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/markdown_layout/tables/run_merge.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

namespace quorrel::stages {

namespace {

namespace tables = markdown_layout::tables;
namespace cross_region = markdown_layout::cross_region;

}  // namespace

PageTables page_tables(const types::ParsedPage& page) {
  PageTables found;
  const auto& lines = page.projected_lines;
  const tables::RuleSegments rules = tables::extract_rule_segments(page.graphics);
  std::vector<tables::TableRun> ruled;
  for (auto& [run, consumed] : tables::detect_ruled_tables_impl(lines, rules, true, page.width, page.height)) {
    // Only the run is kept; `consumed` is dropped, so the text pass below still sees all the
    // lines.
    ruled.push_back(std::move(run));
  }
  std::vector<tables::TableRun> text = tables::detect_tables_banded(lines, rules, page.height);
  // Both counts must be read before the vectors are moved into the merge.
  found.ruled_runs = ruled.size();
  found.text_runs = text.size();
  found.tables = tables::merge_table_runs(std::move(ruled), std::move(text));

  // The fusing step works on a copy because it changes the lines it is given, while `page` is
  // const.
  std::vector<types::ProjectedLine> remaining = lines;
  found.merges = cross_region::fuse_cross_region_tables(remaining);
  return found;
}

}  // namespace quorrel::stages
