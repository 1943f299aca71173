/*
 * Checks the use of drawn rules in finding tables: rule_bands pairs horizontal rules into bands,
 * and detect_tables_banded adds tables from the text lines inside them to the plain detector's
 * runs. The text pairs used here stand too close to split into cells, so the plain detector misses
 * them and only a band makes them a table. The tests therefore compare the banded result with the
 * plain one for the same lines.
 */
#include "quorrel/markdown_layout/tables/text_entry.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::row_at;
using Lines = std::vector<types::ProjectedLine>;

RuleSegments rules(std::vector<HSegment> h, std::vector<VSegment> v = {}) {
  RuleSegments r;
  r.h_segments = std::move(h);
  r.raw_v_segments = std::move(v);
  return r;
}

TEST(RuleBands, GapOverlapAndVerticalRules) {
  struct Case {
    const char* name;
    RuleSegments rules;
    bool band;
  };
  // Horizontal rules are given as x0, x1, y and vertical ones as y0, y1, x. The page is 200 high,
  // so a gap counts from 10 up to but not including 100. The rules share 50 or 60 of a 100-point
  // width, and only 60 passes. A vertical rule may reach 1 point into the band but not 1.5.
  const Case cases[] = {
      {"9.9 apart", rules({{0, 100, 100}, {0, 100, 109.9f}}), false},
      {"10 apart", rules({{0, 100, 100}, {0, 100, 110}}), true},
      {"half a page apart", rules({{0, 100, 100}, {0, 100, 200}}), false},
      {"under half a page", rules({{0, 100, 100}, {0, 100, 199}}), true},
      {"overlap 0.5", rules({{0, 100, 100}, {50, 100, 130}}), false},
      {"overlap 0.6", rules({{0, 100, 100}, {40, 140, 130}}), true},
      {"vertical 1 point inside", rules({{0, 100, 100}, {0, 100, 130}}, {{60, 101, 50}, {129, 170, 50}}), true},
      {"vertical crossing", rules({{0, 100, 100}, {0, 100, 130}}, {{60, 101.5f, 50}}), false},
      {"NaN gap", rules({{0, 100, 100}, {0, 100, std::nanf("")}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rule_bands(c.rules, 200).size(), c.band ? 1u : 0u);
  }
}

// A line of two items 8 points apart: one cell, two pieces.
types::ProjectedLine pair_line(float y, const std::string& name, const std::string& value) {
  return row_at(y, {{name, 100, 160}, {value, 168, 200}});
}

// Four pairs 12 points apart from y (lines centred at y + 5 ...).
void add_pairs(Lines& lines, float y) {
  const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
  for (int i = 0; i < 4; ++i) lines.push_back(pair_line(y + 12.0f * static_cast<float>(i), names[i], "1" + std::to_string(i)));
}

TEST(DetectTablesBanded, FindsTwoColumnTablesBetweenRules) {
  Lines lines;
  add_pairs(lines, 100);
  // A three-column table further down, found by the detector itself.
  for (int i = 0; i < 3; ++i) {
    lines.push_back(row_at(200 + 12.0f * static_cast<float>(i), {{"r" + std::to_string(i), 100, 130}, {"x", 200, 230}, {"y", 300, 330}}));
  }
  const auto plain = detect_tables_impl(lines, true);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].first_line, 4u);
  EXPECT_EQ(detect_tables_banded(lines, rules({{90, 260, 96}}), 800), plain);

  // The rules lie 54 points apart, between 10 and half of 800, and enclose the centres of the four
  // pairs, 105 to 141.
  const auto banded = detect_tables_banded(lines, rules({{90, 260, 96}, {90, 260, 150}}), 800);
  ASSERT_EQ(banded.size(), 2u);
  EXPECT_EQ(banded[0].first_line, 0u);  // the band run is sorted in before the detector's
  EXPECT_EQ(banded[0].end_line, 4u);
  EXPECT_EQ(banded[1], plain[0]);
}

TEST(DetectTablesBanded, BandsNeedThreeConsecutiveLinesOpeningWithTwoPieces) {
  const RuleSegments band = rules({{90, 260, 96}, {90, 260, 150}});
  struct Case {
    const char* name;
    Lines lines;
  };
  Lines two_lines;
  add_pairs(two_lines, 100);
  two_lines.resize(2);
  Lines interleaved;
  add_pairs(interleaved, 100);
  // The line at y 400 is outside the band and leaves two pairs on either side, short of three in a
  // row.
  interleaved.insert(interleaved.begin() + 2, row_at(400, {{"elsewhere", 300, 360}}));
  Lines one_piece;
  add_pairs(one_piece, 100);
  one_piece[0] = row_at(100, {{"Alpha", 100, 160}});
  Lines three_pieces;
  add_pairs(three_pieces, 100);
  three_pieces[0] = row_at(100, {{"Alpha", 100, 160}, {"10", 168, 200}, {"x", 208, 220}});
  const Case cases[] = {{"two lines", two_lines},
                        {"interleaved", interleaved},
                        {"one piece", one_piece},
                        {"three pieces", three_pieces}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_tables_banded(c.lines, band, 800), detect_tables_impl(c.lines, true));
  }
  Lines whole;
  add_pairs(whole, 100);
  // The same band over unchanged pairs does give a run, so each case above fails because of its
  // one change.
  EXPECT_EQ(detect_tables_banded(whole, band, 800).size(), 1u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
