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

}  // namespace
}  // namespace quorrel::search
