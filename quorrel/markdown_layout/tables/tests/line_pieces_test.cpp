/*
 * Checks how a line of text items is cut into pieces at wide gaps between words and ordered from
 * left to right. Items are made from a list of gaps, so each expected cut can be worked out from
 * the numbers. Other tests cover words that do not match their item's text and the trace written
 * for a cut. Pieces refer to their item and its words, so an item has to outlive any use of those
 * references.
 */
#include "quorrel/markdown_layout/tables/line_pieces.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/flags/flags.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::tables {
namespace {

using testing::item;
using testing::line;
using testing::word;
using Texts = std::vector<std::string>;

// Words of width 4 at the given gaps, one letter each from 'a', in a 10-point item.
types::TextItem spaced_words(const std::vector<float>& gaps) {
  std::vector<types::WordBox> words;
  std::string text;
  float x = 0;
  // There is one word more than there are gaps, and x stays on the last word, so x + 4 is the
  // right edge. Gaps of 1, 1 and 20 put the words at 0, 5, 10 and 34.
  for (std::size_t i = 0; i <= gaps.size(); ++i) {
    const std::string letter(1, static_cast<char>('a' + i));
    words.push_back(word(letter, x, 4));
    text += (i > 0 ? " " : "") + letter;
    if (i < gaps.size()) x += 4 + gaps[i];
  }
  return item(text, 0, x + 4, words);
}

Texts texts(const std::vector<SpanPiece>& pieces) {
  Texts out;
  for (const auto& p : pieces) out.push_back(p.text);
  return out;
}

TEST(GutterSplit, CutsAtTheSteepestJumpInTheSortedGaps) {
  // Each gap is compared with the next smaller one, or with 2 if that is less than 2. A ratio of
  // 2.25 is not enough and 3.0 is. Gaps as large as the chosen one are cut too, as both nines in
  // 9, 1, 9 show.
  const struct {
    std::vector<float> gaps;
    Texts pieces;
  } cases[] = {
      {{50}, {"a b"}},                        // two words are never cut
      {{1.0f, 1.2f, 9.0f}, {"a b c", "d"}},   // 9.0 / floor 2.0 = 4.5
      {{9.0f, 1.0f, 9.0f}, {"a", "b c", "d"}},
      {{4.0f, 9.0f}, {"a b c"}},              // 9.0 / 4.0 = 2.25
      {{2.0f, 6.0f, 18.0f}, {"a b c", "d"}},  // 3.0 twice: the larger gap wins the tie
      {{1.0f, 2.9f, 2.9f}, {"a b c d"}},      // below 3 points
  };
  for (const auto& c : cases) {
    const types::TextItem it = spaced_words(c.gaps);
    const auto pieces = split_span_at_gutters(it);
    EXPECT_EQ(texts(pieces), c.pieces) << it.text;
  }
}

TEST(GutterSplit, PiecesTakeTheirWordsEdges) {
  const types::TextItem it = spaced_words({1.0f, 1.0f, 20.0f});
  const auto pieces = split_span_at_gutters(it);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].x0, 0);
  EXPECT_EQ(pieces[0].x1, 14);
  EXPECT_EQ(pieces[0].words.size(), 3u);
  EXPECT_EQ(pieces[1].x0, 34);
  EXPECT_EQ(pieces[1].x1, 38);
  // The piece refers to the item's own word; a copy would have another address.
  EXPECT_EQ(&pieces[1].words[0].get(), &it.words[3]);
  EXPECT_EQ(&pieces[1].item.get(), &it);
}

TEST(GutterSplit, UnverifiedWordsGiveOneWholeItemPiece) {
  // The words spell Net gross x while the text says Net sales 2024, so they are ignored and the
  // text alone is used, with its spaces collapsed.
  types::TextItem it = item("  Net   sales 2024 ", 10, -5, {word("Net", 10, 5), word("gross", 40, 5), word("x", 80, 5)});
  const auto pieces = split_span_at_gutters(it);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].text, "Net sales 2024");
  EXPECT_TRUE(pieces[0].words.empty());
  EXPECT_EQ(pieces[0].x0, 10);
  EXPECT_EQ(pieces[0].x1, 10);  // a negative width counts as 0

  const auto nan_width = split_span_at_gutters(item("x", 3, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(nan_width[0].x1, 3);
}

TEST(GutterSplit, PieceFromNoWordsTakesTheItemsBox) {
  const types::TextItem it = item("abc", 5, 7);
  const SpanPiece piece = piece_from_words({}, it);
  EXPECT_EQ(piece.text, "");
  EXPECT_EQ(piece.x0, 5);
  EXPECT_EQ(piece.x1, 12);
}

TEST(LinePieces, SortedByLeftEdgeInTotalOrderWithTiesInItemOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Negative zero comes before zero and NaN goes last. The item named second precedes first
  // because both start at 20 and it is listed earlier; the blank item yields no piece.
  const auto l = line({item("nan", nan, 5), item("second", 20, 5), item(" ", 0, 5), item("first", 20, 5),
                       item("minus zero", -0.0f, 5), item("zero", 0.0f, 5)});
  EXPECT_EQ(texts(line_pieces(l)), (Texts{"minus zero", "zero", "second", "first", "nan"}));
  EXPECT_TRUE(line_pieces(line({item(" \t", 0, 5)})).empty());
}

// The switch is read once per process, so each case runs in a fresh process of its own.
class GutterTrace : public ::testing::Test {
 protected:
  // This style runs the test binary again for the child, so the switch has not yet been read
  // there; a plain fork would inherit a value read earlier.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Cuts an item in a child process with QUORREL_DEBUG_GUTTER as given (before or after the
  // switch's first read) and exits 0 when standard error reads `expected`.
  static void expect_trace(const char* value, bool set_after_first_read, const std::string& expected) {
    // The outcome travels as the exit code, because a failed expectation in the child would not
    // reach the parent. The item with the single gap of 50 is not cut and so must add no trace.
    EXPECT_EXIT(
        {
          if (!set_after_first_read && value != nullptr) setenv("QUORREL_DEBUG_GUTTER", value, 1);
          if (value == nullptr || set_after_first_read) unsetenv("QUORREL_DEBUG_GUTTER");
          (void)flags::DEBUG_GUTTER.on();
          if (set_after_first_read) setenv("QUORREL_DEBUG_GUTTER", value, 1);
          ::testing::internal::CaptureStderr();
          const types::TextItem it = spaced_words({1.0f, 1.2f, 9.0f});
          (void)split_span_at_gutters(it);
          (void)split_span_at_gutters(spaced_words({50}));
          std::exit(::testing::internal::GetCapturedStderr() == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
};

TEST_F(GutterTrace, WrittenWhenTheVariableIsSetEvenEmpty) {
  // The threshold is the gap of 9, and the ratio is 9 / 2 = 4.5.
  expect_trace("", false, "[gutter] thr=9.00 ratio=4.50 [\"a b c\", \"d\"]\n");
}

TEST_F(GutterTrace, NothingWhenUnsetOrSetAfterTheFirstRead) {
  expect_trace(nullptr, false, "");
  expect_trace("1", true, "");
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
