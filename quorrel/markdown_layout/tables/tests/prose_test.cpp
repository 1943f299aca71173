// Prose told from table cells, on rows and lines the producers' files hold.
#include "quorrel/markdown_layout/tables/prose.h"

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::tables {
namespace {

// Cells of unknown extent, as a label table cuts a line whose label and value ran together.
std::vector<ProseCell> run_together(std::vector<std::string_view> texts) {
  std::vector<ProseCell> cells;
  // Both edges stay unset, so the verdict on these rows rests on the texts alone. The views point
  // at string literals, which outlive the parameter vector.
  for (const std::string_view t : texts) cells.push_back(ProseCell{t, std::nullopt, std::nullopt});
  return cells;
}

// Several cases pair up to fix the boundary between the two verdicts. Word gaps of 9.3 (52.6 to
// 61.9) and 11.9 (168.1 to 180) still read as prose, while gutters of 130 (100 to 230) and 30 (380
// to 410) do not, though those cells hold sentence-like text.
TEST(Prose, RowsOfCells) {
  const struct {
    const char* name;
    std::vector<ProseCell> cells;
    bool prose;
  } cases[] = {
      {"a justified line cut after its first word",
       run_together({"The", "measurement campaign covered several independent obser-"}), true},
      {"a sentence line cut at column edges", run_together({"Table values", "without", "rules follow."}), true},
      {"word gaps of a recognised line",
       {{"ocr code", 12.96f, 52.6f}, {"and see if it works on", 61.9f, 168.1f}, {"all types", 180.0f, 217.9f}},
       true},
      {"one cut of two inside, the row ending in a broken word",
       run_together({"Notes", "Alpha", "runs on along the coast-"}), true},
      {"cuts that start anew", run_together({"update.", "Every station received the update"}), false},
      {"a header with one lower-case name", run_together({"State", "n", "Literacy Status", "College"}), false},
      {"names and figures", run_together({"North", "120", "40%"}), false},
      {"two one-letter names", run_together({"a", "b"}), false},
      {"sentences across column gutters",
       {{"Pump", 50, 100}, {"the pump was opened for its check", 230, 380}, {"and the seals were worn", 410, 560}},
       false},
      {"one filled cell", run_together({"The measurement campaign covered", ""}), false},
  };
  // The same second argument serves every row, so a gap in a new case has to be chosen with 11 in
  // mind.
  for (const auto& c : cases) EXPECT_EQ(row_reads_as_prose(c.cells, 11.0f), c.prose) << c.name;
}

// End marks alone decide nothing: "Total:" ends in a colon like "And with rules:", and "Sl. No."
// in a full stop like "See the notes below.", yet neither is a sentence.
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
