// Seeded random line lists, NaN, infinite and huge boxes included, split into side-by-side regions:
// the merge must not crash, and a merge it returns replaces a non-empty stretch of the lines with
// fused lines its runs lie within.
#include <gtest/gtest.h>

#include <vector>

#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/tables/line_accounting.h"
#include "quorrel/markdown_layout/tables/tests/random_lines.h"

namespace quorrel::markdown_layout::cross_region {
namespace {

TEST(CrossRegionRobustness, RandomRegionsAndRuns) {
  tables::testing::RandomLines random(51);
  std::size_t merged = 0;  // the lines must reach the paths that merge
  for (int round = 0; round < 1500; ++round) {
    std::vector<types::ProjectedLine> lines = random.table_like_lines(1 + random.pick(16));
    // Regions: mostly two sibling leaves taking the lines left and right of a position, sometimes
    // arbitrary paths.
    const float cut = random.pick(4) == 0 ? random.coordinate() : 120.0f;
    for (auto& l : lines) {
      l.region_path = random.pick(8) == 0 ? std::vector<std::uint16_t>(random.pick(3), static_cast<std::uint16_t>(random.pick(2)))
                                          : std::vector<std::uint16_t>{0, static_cast<std::uint16_t>(l.x < cut ? 0 : 1)};
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.region_path < b.region_path; });
    const auto detect = [&](std::span<const types::ProjectedLine> fused) {
      std::vector<tables::TableRun> runs;
      if (random.pick(2) == 0) {
        // A clean table over every fused line, so that merges happen.
        tables::TableRun run;
        run.end_line = fused.size();
        run.block = blocks::Table{{{blocks::Cell{"a", std::nullopt}, blocks::Cell{"1", std::nullopt}}}, std::nullopt};
        return std::vector<tables::TableRun>{run};
      }
      for (std::size_t n = random.pick(3); n > 0; --n) {
        tables::TableRun run;
        run.first_line = random.pick(fused.size() + 1);
        run.end_line = run.first_line + random.pick(fused.size() + 1 - run.first_line);
        blocks::Table table;
        for (std::size_t r = random.pick(4); r > 0; --r) {
          table.rows.push_back({blocks::Cell{random.text(), std::nullopt}, blocks::Cell{random.text(), std::nullopt}});
        }
        run.block = table;
        runs.push_back(run);
      }
      return runs;
    };
    const auto merge = find_cross_region_table_merge_with(lines, detect);
    if (!merge) continue;
    ++merged;
    EXPECT_LT(merge->first_line, merge->end_line);
    EXPECT_LE(merge->end_line, lines.size());
    EXPECT_FALSE(merge->lines.empty());
    for (const auto& run : merge->runs) {
      EXPECT_LE(run.end_line, merge->lines.size());
      (void)tables::run_text_kept(run, merge->lines);
      for (const std::size_t i : tables::lines_left_out(run, merge->lines)) EXPECT_LT(i, merge->lines.size());
    }
  }
  EXPECT_GT(merged, 0u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::cross_region
