// Code blocks cut apart by the region split: joined when the later one starts a region right below
// the earlier one, with the indentation their left edges show.
#include "quorrel/markdown_layout/classify/code_joins.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::classify {
namespace {

using blocks::Code;
using blocks::PositionedBlock;
using Lines = std::vector<std::string>;

// Lines 12 points high, characters 5 points wide, the block's box from its widest line.
PositionedBlock code_at(Lines lines, float x, float y) {
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  // Taken before the lines are moved into the block, since the count would be lost afterwards.
  const auto height = 12.0f * static_cast<float>(lines.size());
  return {Code{std::move(lines), std::nullopt}, types::Rect{x, y, 5.0f * static_cast<float>(widest), height}};
}

TEST(JoinCodeAcrossRegions, PiecesOfOneListing) {
  // Both lines have 9 characters, so this box is 45 wide and runs from y 100 to 124. A piece at y
  // 126 leaves a gap of 2, one at 150 a gap of 26. Indentation follows from x at 5 points a
  // character: a piece at 140 sits 40 points further in and gains 8 spaces, while an earlier piece
  // at 120 above one at 100 gains 4 itself.
  const PositionedBlock top = code_at({"def f(x):", "    if x:"}, 100, 100);
  const struct {
    const char* name;
    std::vector<PositionedBlock> blocks;
    std::vector<std::size_t> starts;
    std::vector<Lines> codes;  // the code blocks after joining
    std::vector<std::size_t> starts_after;
  } cases[] = {
      {"right below", {top, code_at({"    return x", "y = 1"}, 100, 126)}, {0, 1},
       {{"def f(x):", "    if x:", "    return x", "y = 1"}}, {0}},
      {"further in", {top, code_at({"return x"}, 140, 126)}, {0, 1}, {{"def f(x):", "    if x:", "        return x"}},
       {0}},
      {"further out", {code_at({"return x"}, 120, 100), code_at({"y = 1"}, 100, 114)}, {0, 1},
       {{"    return x", "y = 1"}}, {0}},
      {"a paragraph's gap apart", {top, code_at({"y = 1"}, 100, 150)}, {0, 1}, {{"def f(x):", "    if x:"}, {"y = 1"}},
       {0, 1}},
      {"side by side", {top, code_at({"y = 1"}, 300, 126)}, {0, 1}, {{"def f(x):", "    if x:"}, {"y = 1"}}, {0, 1}},
      {"in one region", {top, code_at({"y = 1"}, 100, 126)}, {0}, {{"def f(x):", "    if x:"}, {"y = 1"}}, {0}},
  };
  for (const auto& c : cases) {
    // Copies, because the join edits both lists in place and the cases are const.
    std::vector<PositionedBlock> blocks = c.blocks;
    std::vector<std::size_t> starts = c.starts;
    join_code_across_regions(blocks, starts);
    std::vector<Lines> codes;
    for (const PositionedBlock& b : blocks) codes.push_back(std::get<Code>(b.block).lines);
    EXPECT_EQ(codes, c.codes) << c.name;
    // A joined piece no longer opens a region, so its start must leave the list too.
    EXPECT_EQ(starts, c.starts_after) << c.name;
  }
}

// The pieces are 25 and 45 points wide and stacked without a gap, so the union is 45 by 24.
// Neither piece carries a language beforehand; "python" can only come from guessing during the
// join.
TEST(JoinCodeAcrossRegions, TheJoinedBlockIsGuessedAgainAndCoversBoth) {
  std::vector<PositionedBlock> blocks = {code_at({"x = 1"}, 100, 100), code_at({"def f(x):"}, 100, 112)};
  std::vector<std::size_t> starts = {0, 1};
  join_code_across_regions(blocks, starts);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(std::get<Code>(blocks[0].block).lang, "python");
  EXPECT_EQ(blocks[0].bbox, (types::Rect{100, 100, 45, 24}));
}

}  // namespace
}  // namespace quorrel::markdown_layout::classify
