#include "platform/appkit/smart_quotes.h"

#include <gtest/gtest.h>

#include "base/unicode/convert.h"

namespace zyvocr::platform::appkit {
namespace {

// Applies the quote results to the text, as a caller of the checker does.
std::u16string substituted(std::u16string text) {
  const auto results = checkString(text, kTextCheckingAllTypes);
  for (auto it = results.rbegin(); it != results.rend(); ++it) {
    EXPECT_EQ(it->resultType, kTextCheckingTypeQuote);
    text.replace(it->location, it->length, *it->replacementString);
  }
  return text;
}

TEST(SmartQuotes, SubstitutesByPosition) {
  struct Case {
    std::u16string input;
    std::u16string expected;
  };
  const std::vector<Case> cases{
      {u"\"Hello,\" she said.", u"\u201CHello,\u201D she said."},
      {u"it's 'quoted'", u"it\u2019s \u2018quoted\u2019"},
      {u"\"'nested'\"", u"\u201C\u2018nested\u2019\u201D"},
      {u"(\"x\") [\"y\"]", u"(\u201Cx\u201D) [\u201Cy\u201D]"},
      {u"back in the '90s", u"back in the \u201990s"},
      {u"a \" b", u"a \u201D b"},  // a lone quote between spaces closes
      {u"\"", u"\u201D"},          // nothing follows: closes
      {u"line\n\"next\"", u"line\n\u201Cnext\u201D"},
      {u"\u2014\"dash\"", u"\u2014\u201Cdash\u201D"},
      {u"\U0001F600\"x\"", u"\U0001F600\u201Dx\u201D"},  // after a symbol (surrogate pair): closes
      {u"no quotes here", u"no quotes here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::unicode::toUTF8(c.input));
    EXPECT_EQ(substituted(c.input), c.expected);
  }
}

TEST(SmartQuotes, ReportsOnlyWhenQuotesAreAskedFor) {
  EXPECT_TRUE(checkString(u"\"x\"", 1).empty());
  const auto results = checkString(u"a\U0001F600'", kTextCheckingTypeQuote);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].location, 3u);  // UTF-16 offset, after the surrogate pair
  EXPECT_EQ(results[0].length, 1u);
}

}  // namespace
}  // namespace zyvocr::platform::appkit
