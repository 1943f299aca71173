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

  Region list;
  list.lines = stacked({"- an item that", "  ", "goes on", "- and one that ends", "The text after the list"});
  list.lines[2].x = 80;
  list.lines[4].x = 60;
  EXPECT_EQ(tags(list.classify()),
            (Tags{"L0:-:an item that goes on", "L0:-:and one that ends", "P:The text after the list"}));

  Region code;
  code.lines = stacked({"int x = 1;", "", "  return x;"});
  for (auto& l : code.lines) l.mono = true;
  EXPECT_EQ(tags(code.classify()), (Tags{"Code:int x = 1;|  return x;"}));

  Region rotated;
  rotated.lines = stacked({"The first part of", "SIDEWAYS", "the sentence."});
  rotated.lines[1].items[0].rotation = 90;
  EXPECT_EQ(tags(rotated.classify()), (Tags{"P:The first part of the sentence."}));
}

// A line set mostly in a typewriter face is code, unless it also holds words of another face and
// no code block is open: then it is prose with code words in it (a URL broken over two lines).
TEST(ClassifyRegion, TypewriterLines) {
  const auto mixed_line = [](float y) {
    auto url = item("org/x_y", 72, 35, {}, y);
    url.fontName = "CMTT10";
    auto rest = item("too.", 110, 20, {}, y);
    rest.fontName = "CMR10";
    ProjectedLine line = tables::testing::line({url, rest});
    line.mono = true;
    return line;
  };
  Region prose;
  prose.lines = {text_line("Please see https://example.", 100), mixed_line(112), mixed_line(150)};
  EXPECT_EQ(tags(prose.classify()), (Tags{"P:Please see https://example. `org/x_y` too.", "P:`org/x_y` too."}));

  // A line wholly in the typewriter face is code, under a paragraph too, and a mixed line goes on
  // with it.
  Region verbatim;
  verbatim.lines = stacked({"The script was:", "def f(x):"});
  verbatim.lines[1].items[0].fontName = "CMTT10";
  verbatim.lines[1].mono = true;
  verbatim.lines.push_back(mixed_line(124));
  EXPECT_EQ(tags(verbatim.classify()), (Tags{"P:The script was:", "Code:def f(x):|org/x_y too."}));
}

TEST(ClassifyRegion, DecorativeLines) {
  const struct {
    std::string text;
    Tags blocks;
  } cases[] = {
      {"---", {"Rule"}},         {"* * *", {"Rule"}}, {"\u2022 \u25CF \u2605", {"Rule"}}, {"--", {}}, {"\u2014", {}},
      {"- word", {"L0:-:word"}}, {"-a-", {"P:-a-"}},
  };
  for (const auto& c : cases) {
    Region r;
    r.lines = stacked({c.text});
    EXPECT_EQ(tags(r.classify()), c.blocks) << c.text;
  }
  // A decoration closes the paragraph above it.
  Region r;
  r.lines = stacked({"Some text", "--", "more text"});
  EXPECT_EQ(tags(r.classify()), (Tags{"P:Some text", "P:more text"}));
}

TEST(ClassifyRegion, TablesKeepingTooLittleTextStayLines) {
  // The cells keep 7 of 10 visible characters: a table; 69 of 100: the line.
  const struct {
    std::string line;
    std::string cell;
    std::string kind;
  } cases[] = {
      {"abcdefg hij", "abcdefg", "Table"},
      {std::string(50, 'a') + " " + std::string(50, 'b'), std::string(69, 'a'),
       "P:" + std::string(50, 'a') + " " + std::string(50, 'b')},
  };
  for (const auto& c : cases) {
    Region r;
    r.lines = stacked({c.line});
    r.text_runs = std::vector<TableRun>{run_of(0, 1, {c.cell})};
    EXPECT_EQ(tags(r.classify()), (Tags{c.kind})) << c.cell.size();
  }
}

TEST(ClassifyRegion, LinesATableLeftOutComeBeforeIt) {
  Region r;
  r.lines = stacked({"Intro text", "Name Value", "Alpha 1", "Note x", "Beta 2", "After"});
  TableRun run = run_of(1, 5, {"Name", "Value"});
  std::get<blocks::Table>(run.block).rows.push_back({{"Alpha", {}}, {"1", {}}});
  std::get<blocks::Table>(run.block).rows.push_back({{"Beta", {}}, {"2", {}}});
  run.bbox = types::Rect{72, 112, 300, 46};
  r.text_runs = std::vector<TableRun>{run};
  const auto blocks = r.classify();
  EXPECT_EQ(tags(blocks), (Tags{"P:Intro text", "P:Note x", "Table", "P:After"}));
  EXPECT_EQ(blocks[1].bbox, (types::Rect{72, 136, 300, 10}));
  EXPECT_EQ(blocks[2].bbox, run.bbox);
}

TEST(ClassifyRegion, OnlyRulesNearATableAreDropped) {
  // The table's lines lie at y 100 to 120, 10 high: its band runs from 60 - 2 to 130 + 2.
  Region r;
  r.lines = stacked({"a b", "c d"});
  r.lines[1].y = 120;
  r.text_runs = std::vector<TableRun>{run_of(0, 2, {"a", "b", "c", "d"})};
  r.interruptions = {
      rule_at(58),  rule_at(std::nextafter(58.0f, 0.0f)),   figure_at(58, "chart"), rule_at(90), block_at(110, "boxed"),
      rule_at(132), rule_at(std::nextafter(132.0f, 200.0f))};
  EXPECT_EQ(tags(r.classify()), (Tags{"Rule", "Figure:chart", "Table", "P:boxed", "Rule"}));
}

TEST(ClassifyRegion, RunsAreCheckedAndOverlapsCostOnlyTheOverlappingRun) {
  const auto ranges = [](const std::vector<TableRun>& runs) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& run : runs) out.emplace_back(run.first_line, run.end_line);
    return out;
  };
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  std::vector<ProjectedLine> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(text_line("x", 100 + 12.0f * static_cast<float>(i)));

  // Side-by-side tables read over the same lines: the second is dropped, the third still counts.
  EXPECT_EQ(ranges(runs_to_emit({run_of(0, 4), run_of(2, 6), run_of(8, 10)}, ten)), (Ranges{{0, 4}, {8, 10}}));
  // Ends are cut to the lines; a run ending before it starts, or starting past the end, goes.
  EXPECT_EQ(ranges(runs_within({run_of(8, 40), run_of(5, 3), run_of(10, 12), run_of(3, 3)}, 10)),
            (Ranges{{8, 10}, {3, 3}}));
  EXPECT_TRUE(runs_within({run_of(0, 0)}, 0).empty());

  // Through the walk: the cut run is a table over the last two lines.
  Region r;
  r.lines = ten;
  r.text_runs = std::vector<TableRun>{run_of(8, 40), run_of(5, 3)};
  const auto blocks = r.classify();
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(tag(blocks.back()), "Table");
  EXPECT_EQ(tag(blocks.front()), "P:x x x x x x x x");
}

headings::HeadingMap map_of(std::size_t sizes) {
  headings::HeadingMap map;
  for (std::size_t i = 0; i < sizes; ++i)
    map.push_back({30.0f - 2.0f * static_cast<float>(i), static_cast<std::uint8_t>(i + 1)});
  return map;
}

TEST(ClassifyRegion, SizedHeadingsContinueWhileShort) {
  Region r;
  r.heading_map = map_of(1);
  r.lines = {bold_line("Results of the", 100, 30), bold_line("survey", 132, 30), text_line("Body text.", 170)};
  EXPECT_EQ(tags(r.classify()), (Tags{"H1:Results of the survey", "P:Body text."}));

  // Past 140 characters the heading was a paragraph's first line, and the second line joins it.
  const std::string first = "Results " + std::string(100, 'a');
  const std::string second = "Second " + std::string(40, 'b');
  r.lines = {bold_line(first, 100, 30), bold_line(second, 132, 30)};
  EXPECT_EQ(tags(r.classify()), (Tags{"P:" + first + " **" + second + "**"}));
}

TEST(ClassifyRegion, HeadingWrapsOntoAPlainSizedLine) {
  // A line that is no candidate (a caption word starts it) but continues the heading is taken in.
  Region r;
  r.heading_map = map_of(1);
  r.lines = {bold_line("Results and", 100, 30), bold_line("Figure 2 of them", 132, 30)};
  const auto blocks = r.classify();
  EXPECT_EQ(tags(blocks), (Tags{"H1:Results and Figure 2 of them"}));
  EXPECT_EQ(blocks[0].bbox, (types::Rect{72, 100, 300, 62}));
}

TEST(ClassifyRegion, ContentsPages) {
  const auto region = [](bool toc_page) {
    Region r;
    r.toc_page = toc_page;
    r.heading_map = map_of(1);
    r.lines = {text_line("Contents", 100),        text_line("Tagged part", 160), text_line("Preface", 220),
               text_line("Large entry", 280, 30), bold_line("Bold entry", 340),  bold_line("Contents", 400, 30)};
    r.lines[1].mcid = 7;
    r.page.structNodes = {types::StructNode{"H2", {7}, std::nullopt, std::nullopt}};
    r.outline = {types::OutlineTarget{"Preface", 0, 800 - 220, 3}};
    return r;
  };
  EXPECT_EQ(tags(region(false).classify()),
            (Tags{"H1:Contents", "H2:Tagged part", "H3:Preface", "H1:Large entry", "H2:Bold entry", "H1:Contents"}));
  EXPECT_EQ(tags(region(true).classify()),
            (Tags{"H1:Contents", "H2:Tagged part", "P:Preface", "P:Large entry", "P:Bold entry", "P:Contents"}));

  // Each entry stands on its own line with its page number, whatever it starts with; a title
  // wrapped over two lines is one entry.
  Region entries;
  entries.toc_page = true;
  entries.lines = stacked({"Preface xi", "1. Introduction . . . . 3", "2. Methods of the study 5",
                           "Appendix with a title that", "goes on to a second line . . 9", "Index . . . . vii"});
  entries.lines[4].indent = 15;
  EXPECT_EQ(tags(entries.classify()),
            (Tags{"P:Preface xi", "P:1. Introduction . . . . 3", "P:2. Methods of the study 5",
                  "P:Appendix with a title that goes on to a second line . . 9", "P:Index . . . . vii"}));
}

TEST(ClassifyRegion, ListDepthsAndBoldHeadingLevels) {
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
