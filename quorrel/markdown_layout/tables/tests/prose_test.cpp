// Prose told from table cells, on rows and lines the producers' files hold.
#include "quorrel/markdown_layout/tables/prose.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::tables {
namespace {

TEST(Prose, RowsOfCells) {
  const struct {
    std::vector<std::string_view> cells;
    bool prose;
  } cases[] = {
      // A justified line cut at its widest gap, a sentence running on across the cut.
      {{"The", "measurement campaign covered several independent obser-"}, true},
      {{"vatories", "distributed along the northern coastline, and each con-"}, true},
      {{"Table values", "without", "rules follow."}, true},
      // Cuts inside a sentence in only some places, or between cells that start anew.
      {{"update.", "Every station received the update before the beginning"}, false},
      {{"State", "n", "Literacy Status", "Read & Write", "College"}, false},
      {{"1", "Introduction"}, false},
      {{"Widget", "Red, large, and", "12"}, false},
      {{"North", "120", "40%"}, false},
      // One filled cell is no cut at all.
      {{"The measurement campaign covered", ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(row_reads_as_prose(c.cells), c.prose) << c.cells.front();
  }
}

TEST(Prose, SentenceLines) {
  const struct {
    std::string_view text;
    bool sentence;
  } cases[] = {
      {"And with rules:", true},
      {"Table values without rules follow.", true},
      {"See the notes below.", true},
      {"Continued", false},
      {"Total:", false},
      {"Sl. No.", false},
      {"Source: World Bank Data", false},  // its words are names, not a sentence's
      {"Station Mean Max", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reads_as_sentence(c.text), c.sentence) << c.text;
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
