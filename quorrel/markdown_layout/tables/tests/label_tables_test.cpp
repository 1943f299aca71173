/*
 * Checks how lines of a label and a value grow into a two-column table and when such a run is
 * refused. Most cases build evenly spaced pairs, disturb one line and compare the resulting rows
 * and end line. A helper splits the first line into cells, because the attempt expects its opening
 * label and value ready-made. The remaining tests look at boxes and at openings that must be
 * turned down.
 */
#include "quorrel/markdown_layout/tables/label_tables.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::row_at;
using Lines = std::vector<types::ProjectedLine>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A label at x 50 (40 wide) and its value at x 150 (60 wide), 10-point text at y.
types::ProjectedLine pair_at(float y, const std::string& label, const std::string& value, float label_x = 50,
                             float value_x = 150) {
  return row_at(y, {{label, label_x, label_x + 40}, {value, value_x, value_x + 60}});
}

// Rows 12 points apart from y 100.
Lines pairs_down(const Pairs& pairs) {
  Lines lines;
  for (const auto& [label, value] : pairs) lines.push_back(pair_at(100 + 12 * static_cast<float>(lines.size()), label, value));
  return lines;
}

// An empty result can also mean that the first line did not split into exactly two cells, in which
// case no attempt is made. The lines must not be empty, since front() is called on them.
std::optional<TableRun> attempt(const Lines& lines) {
  const auto cells = split_cells(lines.front());
  if (cells.size() != 2) return std::nullopt;
  return try_label_table(lines, 0, cells[0], cells[1]);
}

// Here at() throws when a row has fewer than two cells, so a short row cannot pass unnoticed; a
// third cell would.
Pairs rows_of(const TableRun& run) {
  Pairs out;
  for (const auto& row : std::get<blocks::Table>(run.block).rows) out.emplace_back(row.at(0).text, row.at(1).text);
  return out;
}

TEST(LabelTable, GrowthAndAcceptance) {
  const Pairs sheet = {{"Weight", "12 kg"}, {"Colour", "Dark blue"}, {"Finish", "Matte"}};
  Lines shifted = pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}});
  shifted.push_back(pair_at(124, "Finish", "Matte", 58));
  Lines shifted_more = pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}});
  shifted_more.push_back(pair_at(124, "Finish", "Matte", 58.5f));
  Lines late = pairs_down(sheet);
  // The last pair sits at 148, 36 below the one at 112 and three times the first pitch, so it is
  // not taken in.
  late[2] = pair_at(148, "Finish", "Matte");  // a step of 24 after pitches of 12
  Lines wrapped = pairs_down(sheet);
  wrapped.insert(wrapped.begin() + 2, row_at(121, {{"with white stripes", 150, 230}}));
  // The wrapped line lies between the pairs, so this step is 131 - 112 = 19, just under 1.6 * 12 =
  // 19.2.
  wrapped[3] = pair_at(131, "Finish", "Matte");  // within 1.6 pitches of the row above
  Lines run_together = pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}});
  // One span reaches from the label column at 50 past the value column at 150, so the pair has to
  // be cut out of its text.
  run_together.push_back(row_at(124, {{"Material Brushed steel", 50, 250}}));

  struct Case {
    const char* name;
    Lines lines;
    std::optional<Pairs> rows;
    std::size_t end_line;
  };
  // Two short pairs are refused on their own, so in the cases where the third line does not join,
  // the result is empty rather than a smaller table.
  const Case cases[] = {
      {"three pairs", pairs_down(sheet), sheet, 3},
      {"two short pairs", pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}}), std::nullopt, 0},
      {"two pairs, one value long", pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue, brushed aluminium"}}),
       Pairs{{"Weight", "12 kg"}, {"Colour", "Dark blue, brushed aluminium"}}, 2},
      {"table of contents", pairs_down({{"Preface", "iv"}, {"Contents", "vii"}, {"Chapter 1", "12"}}), std::nullopt, 0},
      {"values all numbers", pairs_down({{"Weight", "12"}, {"Height", "30"}, {"Depth", "5"}}), std::nullopt, 0},
      {"caption below", pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}, {"Finish", "Matte"}, {"Figure 3:", "Results"}}),
       sheet, 3},
      {"no digit after the caption word",
       pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}, {"Finish", "Matte"}, {"Figures", "Results"}}),
       Pairs{{"Weight", "12 kg"}, {"Colour", "Dark blue"}, {"Finish", "Matte"}, {"Figures", "Results"}}, 4},
      {"label shifted 8 points", shifted, sheet, 3},
      {"label shifted 8.5 points", shifted_more, std::nullopt, 0},
      {"a label that is none", pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}, {"1.", "Matte"}}), std::nullopt,
       0},
      {"a much larger step", late, std::nullopt, 0},
      {"value wrapped at the value column", wrapped,
       Pairs{{"Weight", "12 kg"}, {"Colour", "Dark blue with white stripes"}, {"Finish", "Matte"}}, 4},
      {"label and value run together", run_together,
       Pairs{{"Weight", "12 kg"}, {"Colour", "Dark blue"}, {"Material", "Brushed steel"}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = attempt(c.lines);
    ASSERT_EQ(run.has_value(), c.rows.has_value());
    if (!run) continue;
    EXPECT_EQ(rows_of(*run), *c.rows);
    EXPECT_EQ(run->first_line, 0u);
    EXPECT_EQ(run->detected_start, 0u);
    EXPECT_EQ(run->end_line, c.end_line);
    EXPECT_FALSE(std::get<blocks::Table>(run->block).header.has_value());
    EXPECT_TRUE(run->interstitial.empty());
  }
}

TEST(LabelTable, BoxesOfCellsAndRun) {
  Lines lines = pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}, {"Finish", "Matte"}});
  lines.insert(lines.begin() + 2, row_at(121, {{"with white stripes", 152, 260}}));
  lines[3] = pair_at(131, "Finish", "Matte");
  const auto run = attempt(lines);
  ASSERT_TRUE(run.has_value());
  const auto& rows = std::get<blocks::Table>(run->block).rows;
  EXPECT_EQ(rows[0][0].bbox, (types::Rect{50, 100, 40, 10}));
  // The box runs from 150 to the wrapped line's right end at 260 and from 112 to its bottom at
  // 131, hence 110 by 19.
  EXPECT_EQ(rows[1][1].bbox, (types::Rect{150, 112, 110, 19}));  // grown over the wrapped line
  EXPECT_EQ(run->bbox, (types::Rect{50, 100, 210, 41}));

  Lines run_together = pairs_down({{"Weight", "12 kg"}, {"Colour", "Dark blue"}});
  run_together.push_back(row_at(124, {{"Material Brushed steel", 50, 250}}));
  const auto split = attempt(run_together);
  ASSERT_TRUE(split.has_value());
  // The label was cut out of a span shared with its value, and its cell carries no box.
  EXPECT_FALSE(std::get<blocks::Table>(split->block).rows[2][0].bbox.has_value());
}

TEST(LabelTable, NoAttemptWhenTheColumnsNearlyTouch) {
  const Lines lines = {row_at(100, {{"Weight", 50, 90}, {"12 kg", 101, 140}}), pair_at(112, "Colour", "Dark blue"),
                       pair_at(124, "Finish", "Matte")};
  // The cells are made by hand, so that the gap between label and value is exactly 100 - 90 = 10
  // and the two-cell check in attempt is not in the way.
  const TableCell label{"Weight", 50, 90, false};
  EXPECT_FALSE(try_label_table(lines, 0, label, TableCell{"12 kg", 100, 140, false}).has_value());  // 10 apart
  EXPECT_FALSE(try_label_table(lines, 0, TableCell{"1.", 50, 60, false}, TableCell{"x", 150, 160, false}).has_value());
  // A start index beyond the three lines gives an empty result.
  EXPECT_FALSE(try_label_table(lines, 7, label, TableCell{"12 kg", 150, 160, false}).has_value());
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
