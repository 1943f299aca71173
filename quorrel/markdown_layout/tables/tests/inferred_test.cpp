/*
 * Checks how a table is found from the positions of text alone, where left edges shared by several
 * lines become column tracks. Lines are cut into pieces, and both go through the detection, whose
 * result is judged by its line range, body rows, header and side notes. Steps such as clustering
 * edges, measuring row spacing and judging short runs are also called directly with small inputs.
 * The last test compares trace messages, so rewording one means changing it there too.
 */
#include "quorrel/markdown_layout/tables/inferred.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/line_pieces.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::row_at;
using testing::Span;
using Texts = std::vector<std::string>;
using Lines = std::vector<types::ProjectedLine>;

// The pieces of every line; they borrow the lines, which must outlive them.
std::vector<std::vector<SpanPiece>> pieces_of(const Lines& lines) {
  std::vector<std::vector<SpanPiece>> out;
  for (const auto& l : lines) out.push_back(line_pieces(l));
  return out;
}

// The pieces are built from the same lines, one list per line, so start names the same line in
// both arguments.
std::optional<TableRun> infer(const Lines& lines, bool two_rows = false, bool two_columns = false,
                              std::size_t start = 0) {
  const auto pieces = pieces_of(lines);
  return try_detect_table_inferred(lines, pieces, start, 0, two_rows, two_columns);
}

// std::get throws when the run holds another kind of block, so a test that expects a table fails
// here.
const blocks::Table& table_of(const TableRun& run) { return std::get<blocks::Table>(run.block); }

// A title line of one piece at y, then rows 12 points apart with items at 100, 200 and 300.
Lines titled_rows(std::size_t rows, float y = 88) {
  // The title shares its left edge with the first column but is one piece, so the start line has
  // one cell against three tracks.
  Lines lines = {row_at(y, {{"Quarterly figures", 100, 190}})};
  for (std::size_t i = 0; i < rows; ++i) {
    const float row_y = y + 12 * static_cast<float>(i + 1);
    lines.push_back(row_at(row_y, {{"r" + std::to_string(i), 100, 130}, {"1", 200, 230}, {"2", 300, 330}}));
  }
  return lines;
}

// A row whose items sit 8 points apart, so split_cells makes one cell of it while it has one piece
// per column (at 100, 160 and 220).
types::ProjectedLine packed_row(float y, const std::string& first = "Alpha") {
  return row_at(y, {{first, 100, 152}, {"Beta", 160, 212}, {"Gamma", 220, 272}});
}

TEST(ClusterLeftEdges, JoinsWithinSixPointsOfTheMean) {
  struct Case {
    std::vector<float> edges;
    std::vector<float> tracks;
  };
  // An edge joins at up to 6 from the mean so far: 103 joins 100 to give 101.5, and 108, now 6.5
  // away, opens its own track.
  const Case cases[] = {
      {{110, 100, 104}, {102, 110}},  // 110 lies 8 from the mean 102
      {{100, 103, 108}, {101.5f, 108}},
      {{100, 106}, {103}},
      {{100, 100, 100, 100, 200, 300, 300, 300}, {100, 300}},  // the largest has 4: the singleton goes
      {{100, 100, 200, 300, 300}, {100, 200, 300}},             // the largest has 2: nothing goes
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cluster_left_edges(c.edges), c.tracks);
  // The NaN sorts behind the numbers and gets a track of its own. It needs isnan because NaN never
  // compares equal, even to itself.
  const auto with_nan = cluster_left_edges({std::numeric_limits<float>::quiet_NaN(), 100});
  ASSERT_EQ(with_nan.size(), 2u);
  EXPECT_EQ(with_nan[0], 100);
  EXPECT_TRUE(std::isnan(with_nan[1]));
}

TEST(TryDetectTableInferred, GatesAndGrowth) {
  struct Case {
    const char* name;
    Lines lines;
    bool two_rows;
    std::optional<std::size_t> detected_start;
    std::size_t end_line;
    std::size_t body_rows;
    Texts interstitial;
  };
  Lines single_pieces = {row_at(100, {{"one", 0, 30}}), row_at(112, {{"two", 0, 30}}), row_at(124, {{"3", 0, 9}})};
  Lines three_cells = titled_rows(3);
  // Without its title the run starts on a row of three cells, so three tracks reveal no column
  // that this line does not already show.
  three_cells.erase(three_cells.begin());

  // Start line of font size 0 and height 6 (em 6, tracks at least 12 apart), items 5 wide.
  const auto narrow = [](float spacing) {
    Lines lines = {row_at(94, {{"Title", 100, 105}})};
    lines[0].font_size = 0;
    lines[0].height = 6;
    for (int i = 0; i < 3; ++i) {
      lines.push_back(row_at(100 + 12.0f * static_cast<float>(i),
                             {{"a", 100, 105}, {"b", 100 + spacing, 105 + spacing}, {"c", 100 + 2 * spacing, 105 + 2 * spacing}}));
    }
    return lines;
  };

  Lines reach = titled_rows(4);
  reach[1] = row_at(100, {{"left", 70, 95}, {"1", 200, 230}, {"2", 300, 330}});  // ends 5 short of 100
  Lines spanning = titled_rows(4);
  // This piece starts at 100 and ends 5 short of 200, the distance that counts as covering above,
  // so the body begins one line later.
  spanning[1] = row_at(100, {{"wide", 100, 195}, {"2", 300, 330}});  // reaches 100 and 200

  Lines note_between = titled_rows(3);
  // The note at 400 lies right of the columns, between the rows at 100 and 112. It is stepped over
  // and kept as interstitial text, so four lines give three rows.
  note_between.insert(note_between.begin() + 2, row_at(106, {{"see note", 400, 440}}));
  Lines note_after = titled_rows(3);
  note_after.push_back(row_at(136, {{"see note", 400, 440}}));

  // Each line is one cell but three pieces, so the start line itself can be a body row and two
  // rows are enough.
  Lines two_on_start = {packed_row(100), packed_row(112, "Delta")};
  Lines two_advanced = titled_rows(2);
  Lines uneven = titled_rows(4);
  for (auto* l : {&uneven[0], &uneven[1], &uneven[2], &uneven[3], &uneven[4]}) {
    l->height = 12;
    for (auto& it : l->items) it.height = 12;
  }
  // The last row lands at 124 + 36 = 160. The mean pitch is 20 and the deviation about 11.3, a
  // ratio of 0.57 against a limit of 0.5.
  uneven[4].y = uneven[3].y + 36;  // pitches 12, 12, 36

  const Case cases[] = {
      {"every line one piece", single_pieces, false, std::nullopt, 0, 0, {}},
      {"start line with as many cells as tracks", three_cells, false, std::nullopt, 0, 0, {}},
      {"tracks 11.9 apart", narrow(11.9f), false, std::nullopt, 0, 0, {}},
      {"tracks 12 apart", narrow(12.0f), false, 1, 4, 3, {}},
      {"title above three rows", titled_rows(3), false, 1, 4, 3, {}},
      {"a piece 5 points left of a track covers it", reach, false, 1, 5, 4, {}},
      {"a piece reaching two tracks is no first body row", spanning, false, 2, 5, 3, {}},
      {"margin note between rows", note_between, false, 1, 5, 3, {"see note"}},
      {"margin note after the last row", note_after, false, 1, 4, 3, {}},
      {"two rows from the start line", two_on_start, false, 0, 2, 2, {}},
      {"two rows below the start line", two_advanced, false, std::nullopt, 0, 0, {}},
      {"two rows below the start line, two-row runs allowed", two_advanced, true, 1, 3, 2, {}},
      {"pitches 12, 12, 36", uneven, false, std::nullopt, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = infer(c.lines, c.two_rows);
    // This must stop the test on a mismatch, because detected_start is dereferenced below.
    ASSERT_EQ(run.has_value(), c.detected_start.has_value());
    if (!run) continue;
    EXPECT_EQ(run->detected_start, *c.detected_start);
    EXPECT_EQ(run->end_line, c.end_line);
    EXPECT_EQ(table_of(*run).rows.size(), c.body_rows);
    EXPECT_EQ(testing::cell_texts(run->interstitial), c.interstitial);
  }
}

// One body row under a header that finalisation absorbs: its piece "Qty Price" reaches two tracks,
// so it is no body row, but its cells re-split at the tracks.
Lines header_over_one_row(const std::string& second, float gap_above = 40) {
  // The lines fall at 40, 90 and 102 by default. With a gap of 0 the header moves to 50, only 10
  // below the first line, and then counts as stacked under it.
  return {row_at(40, {{"Total", 0, 30}}), row_at(50 + gap_above, {{"Name", 100, 130}, {second, 160, 272}}),
          packed_row(62 + gap_above)};
}

TEST(TryDetectTableInferred, OneBodyRowUnderAPlausibleHeader) {
  struct Case {
    const char* name;
    Lines lines;
    bool found;
  };
  const Case cases[] = {
      {"Name, Qty and Price", header_over_one_row("Qty Price"), true},
      {"qty starts in lower case", header_over_one_row("qty Price"), false},
      {"a line stacked above", header_over_one_row("Qty Price", 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = infer(c.lines, true, false, 1);
    ASSERT_EQ(run.has_value(), c.found);
    if (!run) continue;
    EXPECT_EQ(testing::cell_texts(*table_of(*run).header), (Texts{"Name", "Qty", "Price"}));
    EXPECT_EQ(table_of(*run).rows.size(), 1u);
    EXPECT_EQ(run->first_line, 1u);
    EXPECT_EQ(run->detected_start, 2u);
  }
  // One body row is refused when two-row runs are not allowed, however plausible its header.
  EXPECT_FALSE(infer(header_over_one_row("Qty Price"), false, false, 1).has_value());
}

TEST(RowSpacingCv, PitchesOverTheirMean) {
  const auto cv = [](std::vector<float> ys) {
    Lines lines;
    for (const float y : ys) lines.push_back(row_at(y, {{"a", 0, 10}}));
    std::vector<RunRow> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) rows.push_back(RunRow{i, lines[i], {}});
    return row_spacing_cv(rows);
  };
  EXPECT_EQ(cv({100, 140}), 0);
  EXPECT_EQ(cv({100, 112, 124}), 0);
  // The pitches 12, 12 and 36 have a mean of 20 and a variance of (64 + 64 + 256) / 3 = 128. Its
  // root, 11.31, divided by 20 gives 0.5657.
  EXPECT_NEAR(cv({100, 112, 124, 160}), 0.5657f, 1e-4f);
  EXPECT_NEAR(cv({100, 110, 120, 140}), 0.3536f, 1e-4f);
  EXPECT_NEAR(cv({160, 124, 112, 100}), 0.5657f, 1e-4f);  // distances, whatever the direction
  // Rows at one height have a mean pitch of 0, and infinity keeps them from passing any finite
  // limit as evenly spaced.
  EXPECT_EQ(cv({100, 100, 100}), std::numeric_limits<float>::infinity());
}

TEST(TwoRowRunPlausible, HeaderAndIsolation) {
  struct Case {
    const char* name;
    std::optional<Texts> header;
    float above_y;
    float below_y;
    bool plausible;
  };
  const Case cases[] = {
      {"capitals", Texts{"Name", "Qty", "Price"}, 40, 200, true},
      {"digits and a non-ASCII capital", Texts{"2024", "\u00C9t\u00E9", "Sum", ""}, 40, 200, true},
      {"lower-case start", Texts{"Name", "qty", "Price"}, 40, 200, false},
      {"ends in a comma", Texts{"Name", "Qty,", "Price"}, 40, 200, false},
      {"ends in a semicolon", Texts{"Name", "Qty", "Price;"}, 40, 200, false},
      {"two named cells", Texts{"Name", "", "Price"}, 40, 200, false},
      {"line stacked above", Texts{"Name", "Qty", "Price"}, 80, 200, false},
      {"line stacked below", Texts{"Name", "Qty", "Price"}, 40, 114, false},
      {"no header", std::nullopt, 40, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines lines = {row_at(c.above_y, {{"x", 0, 9}}), row_at(90, {{"h", 0, 9}}), row_at(102, {{"b", 0, 9}}),
                         row_at(c.below_y, {{"y", 0, 9}})};
    TableRun run;
    run.first_line = 1;
    run.end_line = 3;
    std::optional<std::vector<blocks::Cell>> header;
    if (c.header) {
      header.emplace();
      for (const auto& t : *c.header) header->push_back(blocks::Cell{t, {}});
    }
    run.block = blocks::Table{{{blocks::Cell{"b", {}}}}, header};
    EXPECT_EQ(two_row_run_plausible(lines, run), c.plausible);
  }
  TableRun fallback;
  fallback.block = blocks::GridFallback{};
  EXPECT_FALSE(two_row_run_plausible({}, fallback));
}

TEST(TrimSteppedOverTail, CutsWholeLinesAtTheEnd) {
  const auto entry = [](std::size_t line, bool whole) { return SideEntry{line, whole, blocks::Cell{"n", {}}}; };
  struct Case {
    std::size_t end;
    std::size_t body_start;
    std::vector<SideEntry> stepped;
    std::size_t trimmed;
    std::size_t left;
  };
  // The end is one past the last line, so trimming looks at the line before it and repeats: from 8
  // it takes 7, then 6, and stops at 5, which has no entry.
  const Case cases[] = {
      {8, 2, {entry(4, true), entry(6, true), entry(7, true)}, 6, 1},  // 7 and 6 go; 4 sits between rows
      {8, 2, {entry(7, false)}, 8, 1},                                 // not a whole line
      {8, 2, {entry(6, true)}, 8, 1},                                  // not the last line
      {5, 2, {entry(3, true), entry(4, true)}, 3, 0},                  // never above body_start + 1
      {3, 2, {entry(2, true)}, 3, 1},                                  // too short to trim
  };
  for (const Case& c : cases) {
    // The function also removes the cut entries from the list it is given, so each case works on a
    // copy and checks what is left.
    auto stepped = c.stepped;
    EXPECT_EQ(trim_stepped_over_tail(c.end, c.body_start, stepped), c.trimmed);
    EXPECT_EQ(stepped.size(), c.left);
  }
}

TEST(TryDetectTableInferred, EveryRejectionNamesItsGate) {
  // The expected strings do not follow the order of the calls: the truncation comes from the last
  // call but stands before several refusals of earlier ones.
  testing::expect_table_trace(
      [] {
        Lines single = {row_at(100, {{"one", 0, 30}}), row_at(112, {{"two", 0, 30}})};
        (void)infer(single);
        Lines three = titled_rows(3);
        three.erase(three.begin());
        (void)infer(three);
        Lines narrow = {row_at(94, {{"T", 100, 105}})};
        narrow[0].font_size = 0;
        narrow[0].height = 6;
        for (int i = 0; i < 3; ++i) {
          narrow.push_back(row_at(100 + 12.0f * static_cast<float>(i), {{"a", 100, 105}, {"b", 111.9f, 116.9f}, {"c", 123.8f, 128.8f}}));
        }
        (void)infer(narrow);
        (void)infer(titled_rows(2));
        Lines uneven = titled_rows(4);
        for (auto& l : uneven) l.height = 12;
        uneven[4].y = uneven[3].y + 36;
        (void)infer(uneven);
        (void)infer(header_over_one_row("qty Price"), true, false, 1);
        (void)infer({row_at(100, {{"a", 100, 130}, {"b", 200, 230}}), row_at(112, {{"c", 200, 230}, {"d", 300, 330}}),
                     row_at(124, {{"e", 100, 130}, {"f", 300, 330}})});
        (void)infer(titled_rows(1));
        Lines doubled = titled_rows(3);
        // The pieces a and b start 4 points apart, within the 6 that one track joins, so this row
        // has two pieces for the first column and none for the second.
        doubled[1] = row_at(100, {{"a", 100, 102}, {"b", 104, 106}, {"c", 300, 330}});
        (void)infer(doubled);
        Lines broken = titled_rows(3);
        broken.push_back(row_at(136, {{"a b c", 150, 180}, {"x", 300, 320}}));
        (void)infer(broken);
      },
      {
          "[tbl-inferred try @0 \"one\"] tracks=0 baseline=1 xs=[]",
          "[tbl-inferred bail @0 \"one\"] tracks 0 < MIN_COLUMNS",
          "[tbl-inferred bail @0 \"r0|1|2\"] tracks 3 <= baseline 3",
          "[tbl-inferred bail @0 \"T\"] min_gap 11.9 < 12.0",
          "[tbl-inferred try @0 \"Quarterly figures\"] tracks=3 baseline=1 xs=[100,200,300]",
          "[tbl-inferred bail @0 \"Quarterly figures\"] advanced body_start but only 2 rows",
          "[tbl-inferred bail @0 \"Quarterly figures\"] row spacing cv 0.57 > 0.5",
          "[tbl-inferred bail @1 \"Name|qty Price\"] two-row run failed plausibility gates",
          "[tbl-inferred trunc @4 \"a b c|x\"] row unassignable",
          "[tbl-inferred bail @0 \"a|b\"] no strong body row in window",
          "[tbl-inferred bail @0 \"Quarterly figures\"] rows 1 < MIN_ROWS",
          "[tbl-inferred bail @0 \"Quarterly figures\"] body populated cells < MIN_COLUMNS",
      });
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
