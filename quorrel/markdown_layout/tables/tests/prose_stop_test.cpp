// Where running prose stops a ruled table taken from a whole page: the prose test, the crossing of
// interior column boundaries and the anchor from the bottom of the grid.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "quorrel/markdown_layout/tables/prose_stop.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/markdown_layout/tables/tests/table_trace.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::item;
using testing::line;
using testing::row_at;
using testing::word;

const std::vector<float> kXs{0, 200, 400, 600};  // interior boundaries 200 and 400

// A sentence of 16 six-letter words (111 characters) as one item at height y whose verified words
// start at `lefts`, each 30 wide.
types::ProjectedLine prose_at(float y, const std::vector<float>& lefts) {
  std::string text;
  std::vector<types::WordBox> words;
  for (std::size_t i = 0; i < lefts.size(); ++i) {
    const std::string w = i + 1 == lefts.size() ? "ended." : "wordsy";
    if (!text.empty()) text += ' ';
    text += w;
    words.push_back(word(w, lefts[i], 30, y));
  }
  return line({item(text, lefts.front(), lefts.back() + 30 - lefts.front(), words, y)});
}

// Words every 33 points from x = 10: the boundaries at 200 and 400 fall inside words 5 and 11.
std::vector<float> even_lefts() {
  std::vector<float> lefts;
  for (int i = 0; i < 16; ++i) lefts.push_back(10.0f + 33.0f * static_cast<float>(i));
  return lefts;
}

TEST(ProseStop, ProseIsLongWordyLetteredAndHasASentenceMark) {
  const std::string sentence =
      "The committee reviewed every submission in detail and agreed that the revised figures should be "
      "published.";
  EXPECT_TRUE(reads_as_prose(sentence));
  EXPECT_FALSE(reads_as_prose(sentence.substr(0, 88) + "."));  // 89 characters
  std::string no_mark = sentence;
  no_mark.back() = 's';
  EXPECT_FALSE(reads_as_prose(no_mark + " and more words besides"));
  EXPECT_FALSE(reads_as_prose("1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 "
                              "1234567890 1 2 3 4 5."));  // digits, not letters
  EXPECT_FALSE(reads_as_prose("Averyveryveryverylongwordwithoutanyspacesatallthatgoesonandonandonforeverandeverandever "
                              "end."));  // two words
}

TEST(ProseStop, BoundariesCountAsCrossedInsideWordsAndNarrowGaps) {
  // Both boundaries inside words: 2 of 2.
  EXPECT_TRUE(crosses_column_boundaries(prose_at(5, even_lefts()), 0, 0, kXs, false));

  // The boundary at 200 in a gap of 20 points at font height 10 (limit 5): 1 of 2.
  std::vector<float> wide{28, 61, 94, 127, 160, 210};
  for (float x = 243; wide.size() < 16; x += 33) wide.push_back(x);
  EXPECT_FALSE(crosses_column_boundaries(prose_at(5, wide), 0, 0, kXs, false));

  // The boundary at 200 one point inside the right end of a word: an edge margin, 1 of 2.
  std::vector<float> edge{6, 39, 72, 105, 138, 171, 204};
  for (float x = 237; edge.size() < 16; x += 33) edge.push_back(x);
  EXPECT_FALSE(crosses_column_boundaries(prose_at(5, edge), 0, 0, kXs, false));

  // One column: no interior boundary, no stop.
  EXPECT_FALSE(crosses_column_boundaries(prose_at(5, even_lefts()), 0, 0, std::vector<float>{0, 600}, false));

  testing::expect_trace(
      flags::DEBUG_RULED,
      [&] {
        (void)crosses_column_boundaries(prose_at(5, wide), 3, 1, kXs, true);
        (void)crosses_column_boundaries(prose_at(5, even_lefts()), 4, 0, std::vector<float>{0, 600}, true);
      },
      {"[ruled] prose candidate line idx=3 row=1 x=28.0..570.0 font-height=10.0 geometry=verified-word-boxes "
       "interior-boundaries=2",
       "[ruled] prose boundary idx=3 x=200.0 in_extent=yes crossed=no via=wide-gap gap_width=20.0 gap_limit=5.0",
       "[ruled] prose boundary idx=3 x=400.0 in_extent=yes crossed=yes via=word-box gap_width=n/a gap_limit=5.0",
       "[ruled] prose boundary decision idx=3 crossed=1 in_extent=2 ratio=0.50 stop=false",
       "[ruled] prose candidate line idx=4 row=0 x=10.0..535.0 geometry=verified-word-boxes: no interior column "
       "boundaries; skip stop"});
}

// Table rows hold a text in the first and the third column.
types::ProjectedLine table_row(float y) { return row_at(y, {{"label", 20, 60}, {"42", 420, 440}}); }

std::optional<std::size_t> stop_of(const std::vector<types::ProjectedLine>& lines) {
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  const std::vector<float> ys{0, 20, 40, 60, 80, 100};
  return prose_stop_line(lines, order, kXs, ys, false);
}

TEST(ProseStop, ASingleProseLineStopsOnlyBelowTheSecondLowestTableRow) {
  const auto prose = [](float y) { return prose_at(y, even_lefts()); };
  // Above the two lowest table rows: no stop.
  EXPECT_EQ(stop_of({prose(5), table_row(25), table_row(45)}), std::nullopt);
  // Between them, below them, or with fewer than two table rows: stop.
  EXPECT_EQ(stop_of({table_row(5), prose(25), table_row(45)}), 1u);
  EXPECT_EQ(stop_of({table_row(5), table_row(25), prose(45)}), 2u);
  EXPECT_EQ(stop_of({prose(5), table_row(25)}), 0u);
  // Two prose lines anywhere: the stop is at the upper one.
  EXPECT_EQ(stop_of({prose(5), table_row(25), table_row(45), prose(65), table_row(85)}), 0u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
