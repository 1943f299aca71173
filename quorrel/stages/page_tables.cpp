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

constexpr int kMaxCrossRegionMerges = 3;

}  // namespace

PageTables page_tables(const types::ParsedPage& page) {
  PageTables found;
  const auto& lines = page.projected_lines;
  const tables::RuleSegments rules = tables::extract_rule_segments(page.graphics);
  std::vector<tables::TableRun> ruled;
  for (auto& [run, consumed] : tables::detect_ruled_tables_impl(lines, rules, true, page.width, page.height)) {
    ruled.push_back(std::move(run));
  }
  std::vector<tables::TableRun> text = tables::detect_tables_banded(lines, rules, page.height);
  found.ruled_runs = ruled.size();
  found.text_runs = text.size();
  found.tables = tables::merge_table_runs(std::move(ruled), std::move(text));

  std::vector<types::ProjectedLine> remaining = lines;
  for (int m = 0; m < kMaxCrossRegionMerges; ++m) {
    auto merge = cross_region::find_cross_region_table_merge(remaining);
    if (!merge) break;
    const auto first = remaining.begin() + static_cast<std::ptrdiff_t>(merge->first_line);
    remaining.erase(first, remaining.begin() + static_cast<std::ptrdiff_t>(merge->end_line));
    remaining.insert(remaining.begin() + static_cast<std::ptrdiff_t>(merge->first_line), merge->lines.begin(),
                     merge->lines.end());
    found.merges.push_back(std::move(*merge));
  }
  return found;
}

}  // namespace quorrel::stages
