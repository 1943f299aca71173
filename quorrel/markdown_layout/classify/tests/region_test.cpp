// Region classification: the walk over a region's lines (skipped lines, decorations, tables and the
// interruptions near them, headings by size, tag, bookmark and boldness, contents pages, list
// depths), the checks on the table runs it is handed, its traces, and random regions.
#include "quorrel/markdown_layout/classify/region.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/classify/region_tables.h"
#include "quorrel/markdown_layout/classify/tests/block_tags.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/random_lines.h"

namespace quorrel::markdown_layout::classify {
namespace {

using blocks::PositionedBlock;
using testing::tag;
using testing::tags;
using tables::TableRun;
using tables::testing::item;
using types::ProjectedLine;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A line of one item at x = 72, `size` points high, at y.
ProjectedLine text_line(std::string text, float y, float size = 10, bool bold = false) {
  auto it = item(std::move(text), 72, 300, {}, y, size);
  if (bold) it.fontName = "Helvetica-Bold";
  return tables::testing::line({it});
}

ProjectedLine bold_line(std::string text, float y, float size = 10) {
  return text_line(std::move(text), y, size, true);
}

// Lines 12 points apart from y = 100.
std::vector<ProjectedLine> stacked(const std::vector<std::string>& texts) {
  std::vector<ProjectedLine> lines;
  for (const std::string& t : texts) lines.push_back(text_line(t, 100 + 12 * static_cast<float>(lines.size())));
  return lines;
}

// What one call sees; no table runs unless a test gives them, so the detectors stay out of the way.
struct Region {
  std::vector<ProjectedLine> lines;
  std::vector<std::pair<float, Interruption>> interruptions;
  types::ParsedPage page = tables::testing::parsed_page({});
  tables::RuleSegments rules;
  headings::HeadingMap heading_map;
  std::vector<types::OutlineTarget> outline;
  bool toc_page = false;
  bool debug = false;
  std::optional<std::vector<TableRun>> text_runs = std::vector<TableRun>{};

  std::vector<PositionedBlock> classify() const {
    return classify_region(lines, interruptions, page, rules, heading_map, outline, toc_page, debug, text_runs);
  }
};

using Tags = std::vector<std::string>;

std::pair<float, Interruption> rule_at(float key) { return {key, RuleInterruption{types::Rect{0, key, 500, 1}}}; }

std::pair<float, Interruption> figure_at(float key, std::string id) {
  types::ImageRef image;
  image.id = std::move(id);
  image.format = "png";
  image.bbox = {0, key, 100, 50};
  return {key, FigureInterruption{image}};
}

std::pair<float, Interruption> block_at(float key, std::string text) {
  return {key, BlockInterruption{PositionedBlock{blocks::Paragraph{std::move(text)}, std::nullopt}}};
}

// A run over lines [first, end) holding one row of the given cell texts (by default an "x" for each
// line of the range).
TableRun run_of(std::size_t first, std::size_t end, std::vector<std::string> cells = {}) {
  if (cells.empty() && end > first) cells.assign(std::min<std::size_t>(end - first, 64), "x");
  blocks::Table table;
  table.rows.emplace_back();
  for (std::string& c : cells) table.rows.back().push_back(blocks::Cell{std::move(c), std::nullopt});
  TableRun run;
  run.block = std::move(table);
  run.first_line = run.detected_start = first;
  run.end_line = end;
  return run;
}

TEST(ClassifyRegion, EmptyRegionGivesItsInterruptionsInKeyOrder) {
  Region r;
  r.interruptions = {rule_at(30), figure_at(kNaN, "p1_1"), block_at(10, "first"), rule_at(10), block_at(-0.0f, "top")};
  EXPECT_EQ(tags(r.classify()), (Tags{"P:top", "P:first", "Rule", "Rule", "Figure:p1_1"}));
}

TEST(ClassifyRegion, BlankAndRotatedLinesLeaveTheFlowAlone) {
  Region blank;
  blank.lines = stacked({"The first part of", " \t ", "the sentence."});
  EXPECT_EQ(tags(blank.classify()), (Tags{"P:The first part of the sentence."}));

  // Markers within 8 points of an open level are at that level; further in, one level deeper
  // however far (Markdown nests one level at a time); further out, back to the level they meet.
  Region list;
  list.lines = stacked({"- first", "- far in", "- further", "- back", "- out past the first", "- 6 points in"});
  const float indents[] = {10, 40, 70, 34.5f, 4, 16};
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    list.lines[i].indent = indents[i];
    list.lines[i].y = 100 + 30 * static_cast<float>(i);
  }
  EXPECT_EQ(tags(list.classify()), (Tags{"L0:-:first", "L1:-:far in", "L2:-:further", "L1:-:back",
                                         "L0:-:out past the first", "L0:-:6 points in"}));

  const struct {
    std::size_t sizes;
    int level;
  } cases[] = {{0, 1}, {3, 4}, {5, 6}, {6, 6}};
  for (const auto& c : cases) {
    Region r;
    r.heading_map = map_of(c.sizes);
    r.lines = {bold_line("Methods", 100), text_line("We sampled three sites.", 130)};
    EXPECT_EQ(tags(r.classify()), (Tags{"H" + std::to_string(c.level) + ":Methods", "P:We sampled three sites."}))
        << c.sizes;
  }
}

TEST(ClassifyRegion, TracesChangeNothing) {
  Region r;
  r.heading_map = map_of(2);
  r.lines = {bold_line("Title", 20, 30), bold_line("Figure 2 and more", 52, 30), bold_line("Methods", 100),
             text_line("We sampled three sites.", 130), text_line("---", 150)};
  const auto quiet = r.classify();
  r.debug = true;
  ::testing::internal::CaptureStderr();
  const auto traced = r.classify();
  const std::string seen = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(traced, quiet);
  EXPECT_EQ(tags(traced), (Tags{"H1:Title Figure 2 and more", "H3:Methods", "P:We sampled three sites.", "Rule"}));
  for (const char* expected :
       {"[md] y=", "text=\"Title\"\n",
        "[MD heading-emit size/outline] h1 idx=0 'Title' size=", "[MD heading-emit bold] h3 idx=2 'Methods' size=",
        "[MD heading-wrap-uncond] merge h1 'Title' <- 'Figure 2 and more' (prev_idx=0 cur_idx=1 combined=23)\n",
        "[md decorative] rule '---'\n"}) {
    EXPECT_NE(seen.find(expected), std::string::npos) << expected << "\nin:\n" << seen;
  }
}

// Regions of random lines, random and hostile runs and interruptions: nothing may crash, and what
// comes out stays well formed.
TEST(ClassifyRegion, RandomRegions) {
  ::testing::internal::CaptureStderr();  // the traces of the regions traced
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    tables::testing::RandomLines random(seed);
    Region r;
    r.lines = random.pick(2) == 0 ? random.table_like_lines(random.pick(14)) : std::vector<ProjectedLine>{};
    for (std::size_t n = random.pick(6); n > 0; --n) r.lines.push_back(random.line());
    for (auto& l : r.lines) {
      l.mono = random.pick(8) == 0;
      l.indent = random.coordinate();
      if (random.pick(5) == 0) l.text = "- " + l.text;
      if (random.pick(9) == 0) l.text = "---";
    }
    r.page.width = random.coordinate();
    r.page.height = random.coordinate();
    r.heading_map = map_of(random.pick(8));
    r.toc_page = random.pick(4) == 0;
    r.debug = random.pick(10) == 0;
    for (std::size_t n = random.pick(4); n > 0; --n) {
      const float key = random.coordinate();
      r.interruptions.push_back(random.pick(2) == 0 ? rule_at(key) : figure_at(key, "f"));
    }
    if (random.pick(3) == 0) {
      r.text_runs.reset();  // the detectors run
      const auto ys = random.ascending(1 + random.pick(4));
      for (const float y : ys) r.rules.h_segments.push_back({random.coordinate(), random.coordinate(), y});
      for (const float x : random.ascending(random.pick(4)))
        r.rules.v_segments.push_back({random.coordinate(), random.coordinate(), x});
      r.rules.raw_v_segments = r.rules.v_segments;
    } else {
      for (std::size_t n = random.pick(4); n > 0; --n) {
        // Runs within the lines, past their end, ending before they start, overlapping.
        const std::size_t first = random.pick(r.lines.size() + 3);
        const std::size_t ends[] = {first + random.pick(6), first / 2, first + 1000};
        r.text_runs->push_back(run_of(first, ends[random.pick(3)]));
      }
    }
    const auto blocks = r.classify();
    for (const auto& b : blocks) {
      if (const auto* h = std::get_if<blocks::Heading>(&b.block)) {
        EXPECT_TRUE(h->level >= 1 && h->level <= 6) << seed;
      }
    }
  }
  (void)::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace quorrel::markdown_layout::classify
