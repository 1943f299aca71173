// Seeded random line lists, NaN, infinite, overlapping and huge boxes included, through the text
// table entry points and the reconciliation with ruled runs: nothing may crash, every run covers a
// non-empty stretch of the lines, runs come in line order, and the merged runs never overlap.
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/run_merge.h"
#include "quorrel/markdown_layout/tables/tests/random_lines.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

namespace quorrel::markdown_layout::tables {
namespace {

void expect_ordered_within(const std::vector<TableRun>& runs, std::size_t line_count) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_LE(runs[i].first_line, runs[i].detected_start);
    EXPECT_LT(runs[i].first_line, runs[i].end_line);
    EXPECT_LE(runs[i].end_line, line_count);
    if (i > 0) {
      EXPECT_LE(runs[i - 1].first_line, runs[i].first_line);
    }
  }
}

RuleSegments random_rules(testing::RandomLines& random) {
  RuleSegments rules;
  for (const float y : random.ascending(random.pick(5))) {
    const float x0 = random.pick(4) == 0 ? random.coordinate() : 80.0f;
    rules.h_segments.push_back(HSegment{x0, x0 + static_cast<float>(random.pick(400)), y});
  }
  for (std::size_t i = random.pick(3); i > 0; --i) {
    rules.raw_v_segments.push_back(VSegment{random.coordinate(), random.coordinate(), random.coordinate()});
  }
  return rules;
}

TEST(TextTableRobustness, EntryPointsAndMergeOverRandomLines) {
  testing::RandomLines random(50);
  std::size_t found = 0;  // the lines must reach the paths that make runs
  for (int round = 0; round < 600; ++round) {
    const auto lines = random.table_like_lines(1 + random.pick(24));
    auto text = detect_tables_impl(lines, random.pick(2) == 0);
    expect_ordered_within(text, lines.size());
    auto banded = detect_tables_banded(lines, random_rules(random), static_cast<float>(random.pick(900)));
    expect_ordered_within(banded, lines.size());
    found += text.size() + banded.size();
    const auto merged = merge_table_runs(std::move(text), std::move(banded));
    expect_ordered_within(merged, lines.size());
    for (std::size_t i = 1; i < merged.size(); ++i) {
      EXPECT_LE(merged[i - 1].end_line, merged[i].first_line);
    }
  }
  EXPECT_GT(found, 0u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
