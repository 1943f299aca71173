#include "quorrel/projection/reading_order.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::projection {
namespace {

// Hebrew words: shalom, olam.
const std::string kP1 = "\u05E9\u05DC\u05D5\u05DD";
const std::string kP2 = "\u05E2\u05D5\u05DC\u05DD";

// Joining is how line formation builds an item's text from its fragments: a doubled or missing
// space, or right-to-left words in visual order, would end up in the page text.
TEST(JoinInReadingOrder, AppendsOrPrependsByDirection) {
  struct Case {
    std::string target;
    std::string piece;
    std::string separator;
    std::string joined;
    const char* note;
  };
  const std::vector<Case> cases = {
      {"hello", "world", " ", "hello world", "left to right with a separator"},
      {"hello ", "world", " ", "hello world", "no second space after a trailing one"},
      {"", "world", " ", " world", "an empty target still gets the separator"},
      {"hello", "world", "", "helloworld", "no separator"},
      {"hello\u00A0", "world", " ", "hello\u00A0 world", "only U+0020 counts as a trailing space"},
      {"  " + kP1, kP2 + " ", " ", kP2 + " " + kP1, "right to left: piece, one space, target"},
      {"\u3000" + kP1, kP2 + "\t ", "", kP2 + kP1, "right to left without a separator"},
      {"  " + kP1, " \u00A0", " ", kP1, "right to left with a white-space-only piece"},
      {kP1, "12", " ", "12 " + kP1, "a number joined to Hebrew goes in front"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::string target = c.target;
    join_in_reading_order(target, c.piece, c.separator);
    EXPECT_EQ(target, c.joined);
  }
}

}  // namespace
}  // namespace quorrel::projection
