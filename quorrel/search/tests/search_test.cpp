#include "quorrel/search/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorrel::search {
namespace {

types::TextItem item(std::string text, float x, float y, float width, float height = 10.0f) {
  types::TextItem result;
  result.text = std::move(text);
  result.x = x;
  result.y = y;
  result.width = width;
  result.height = height;
  result.fontSize = 10.0f;
  return result;
}

// The box of a hit skips NaN coordinates instead of turning NaN; a NaN position also breaks the
// line, so the joined text has a space there.
TEST(SearchItems, BoxIgnoresNanAndNanBreaksTheLine) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<types::TextItem> items = {item("foo", nan, 0, 20), item("bar", 30, 0, 20)};
  EXPECT_TRUE(search_items(items, {"foobar", false}).empty());
  const auto hits = search_items(items, {"foo bar", false});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].x, 30.0f);
  EXPECT_EQ(hits[0].width, 20.0f);
  EXPECT_EQ(hits[0].height, 10.0f);
}

// The joined text grows only while it is at most twice the query's length: a query that begins at
// the end of a long item is not looked for across into the next one, while a short item is joined.
TEST(SearchItems, JoinedTextStopsGrowingAtTwiceTheQuery) {
  EXPECT_TRUE(search_items({item("xxxxxa", 0, 0, 60), item("b", 60, 0, 10)}, {"ab", true}).empty());
  const auto hits = search_items({item("xxa", 0, 0, 30), item("b", 30, 0, 10)}, {"ab", true});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].width, 40.0f);
}

// Items are lower-cased one by one, yet a hit reads as if the joined text were lower-cased whole:
// a capital sigma is small final only at the end of a word, which the next item may continue, and
// a character cut in two between touching items is whole again once they are joined.
TEST(SearchItems, CaselessMatchSeesTheJoinedText) {
  struct Case {
    const char* name;
    std::vector<types::TextItem> items;
    const char* query;
    std::size_t hits;
    float width;
  };
  const std::vector<Case> cases{
      {"sigma continued by the next item", {item("\u039F\u0394\u039F\u03A3", 0, 0, 40), item("\u03A4\u0391", 40, 0, 20)},
       "\u03BF\u03B4\u03BF\u03C3\u03C4", 1, 60.0f},
      {"sigma ending the last item", {item("x", 0, 0, 10), item("\u039F\u03A3", 10, 0, 20)}, "x\u03BF\u03C2", 1, 30.0f},
      {"character cut between items", {item("caf\xC3", 0, 0, 30), item("\x89s", 30, 0, 20)}, "caf\u00E9s", 1, 50.0f},
      {"plain text", {item("Gr\u00DC", 0, 0, 30), item("SSE", 30, 0, 30)}, "gr\u00FCsse", 1, 60.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hits = search_items(c.items, {c.query, false});
    ASSERT_EQ(hits.size(), c.hits);
    EXPECT_EQ(hits[0].width, c.width);
  }
}

}  // namespace
}  // namespace quorrel::search
