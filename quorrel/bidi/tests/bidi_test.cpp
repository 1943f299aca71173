#include "quorrel/bidi/bidi.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::bidi {
namespace {

// Hebrew alef, bet, gimel; Arabic-Indic digits.
constexpr std::string_view kHebrew3 = "\u05D0\u05D1\u05D2";
constexpr std::string_view kHebrew2 = "\u05D0\u05D1";
constexpr std::string_view kArabicIndicDigits = "\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669";

// A wrong count flips the order in which projection joins a whole line, so each class of
// character is checked through the public decision.
TEST(IsRtlPieces, DecidesByStrongCharactersAgainstLetters) {
  struct Case {
    std::vector<std::string_view> pieces;
    bool rtl;
    const char* note;
  };
  const std::vector<Case> cases = {
      {{"abc", "123"}, false, "all ASCII answers at once"},
      {{kHebrew3, "ab"}, true, "3 right-to-left against 2 letters"},
      {{kHebrew2, "\u00E9\u00E8"}, false, "a tie reads left to right"},
      {{kArabicIndicDigits}, true, "Arabic-Indic digits lie in the Arabic block"},
      {{"\u0661\u0662", "ab1"}, false, "two digits against two letters is a tie"},
      {{"\u05D0 12 .,;!?"}, true, "digits, punctuation and spaces are neutral"},
      {{"\u00AA\u05D0"}, false, "U+00AA is alphabetic and counts as a letter"},
      {{"\u00A9\u05D0"}, true, "a symbol above U+00AA is neutral"},
      {{"\U00010900"}, true, "a Phoenician letter in the supplementary right-to-left range"},
      {{"\uFB1D", "\uFEFC"}, true, "presentation forms"},
      {{"\u4E2D\u6587", "\u05D0"}, false, "Han letters count as left to right"},
      {{}, false, "no pieces"},
      {{"", ""}, false, "empty pieces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(is_rtl_pieces(c.pieces), c.rtl);
  }
}

TEST(IsRtlPieces, AnswerDoesNotDependOnTheFormOfThePieces) {
  const std::vector<std::string> owned = {std::string(kHebrew3), "ab"};
  const std::pair<std::string, std::string> pair = {std::string(kHebrew3), "ab"};
  EXPECT_TRUE(is_rtl_pieces(owned));
  EXPECT_TRUE(is_rtl_pieces({pair.first, pair.second}));
  EXPECT_TRUE(is_rtl_pieces({kHebrew3, std::string_view("ab")}));
}

}  // namespace
}  // namespace quorrel::bidi

namespace quorrel::bidi {
namespace {

TEST(LogicalFromVisual, ReversesRightToLeftAndKeepsNumbersAndLatin) {
  struct Case {
    std::string visual;
    std::string logical;
  };
  const std::vector<Case> cases = {
      {"\u05D2\u05D1\u05D0", "\u05D0\u05D1\u05D2"},                    // gimel bet alef as seen
      {"\u05D1\u05D0 \u05D3\u05D2", "\u05D2\u05D3 \u05D0\u05D1"},      // two words
      {"\u05D1\u05D0 123", "123 \u05D0\u05D1"},                        // a number keeps its digits' order
      {"\u05D1\u05D0 PDF", "PDF \u05D0\u05D1"},                        // so does a Latin word
      {")\u05D1\u05D0(", "(\u05D0\u05D1)"},  // a mirrored glyph already maps to its reading-order bracket
      {"abc", "abc"},
      {std::string("\xFF", 1), std::string("\xFF", 1)},                // not UTF-8: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(logical_from_visual(c.visual), c.logical) << c.visual;
}

}  // namespace
}  // namespace quorrel::bidi
