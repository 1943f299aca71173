/*
 * Checks the exact debug texts of strings, optional values and lists, from a table of inputs and
 * expected quotings and from single calls.
 */
#include "base/trace/debug_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace zyvocr::base::trace {
namespace {

TEST(DebugText, EscapesLikeTheTracesExpect) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  // The case that begins with a null character gives its length, since a view made from the bare
  // literal would end there. In the last case the literal is split after the bad byte, because b
  // is a hexadecimal digit and would be read as part of the escape.
  const std::vector<Case> cases = {
      {"fi", R"("fi")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"it's", R"("it's")"},
      {std::string_view("\0\t\r\n", 4), R"("\0\t\r\n")"},
      {"\x07\x7f\u0085", R"("\u{7}\u{7f}\u{85}")"},
      {"\u00AD\u00A0 \u2028", R"("\u{ad}\u{a0} \u{2028}")"},
      {"\uE001", R"("\u{e001}")"},
      {"\u0301", R"("\u{301}")"},
      {"\u00E9\u0394\U0001F600", "\"\u00E9\u0394\U0001F600\""},
      {"a\xFF" "b", "\"a\uFFFDb\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debugQuoted(c.text), c.quoted) << c.quoted;
  }
}

TEST(DebugText, OptionalValues) {
  EXPECT_EQ(debugOptional(std::optional<std::string>("A")), R"(Some("A"))");
  EXPECT_EQ(debugOptional(std::optional<std::string>()), "None");
  EXPECT_EQ(debugOptional(std::optional<std::string_view>("uni0041")), R"(Some("uni0041"))");
  EXPECT_EQ(debugOptional(std::optional<std::uint64_t>(1234)), "Some(1234)");
  EXPECT_EQ(debugOptional(std::optional<std::uint64_t>()), "None");
}

// A space inside an item stays plain, while its quotes and line feed are escaped.
TEST(DebugText, QuotedLists) {
  EXPECT_EQ(debugQuotedList(std::vector<std::string>{}), "[]");
  EXPECT_EQ(debugQuotedList(std::vector<std::string>{"a b", "say \"hi\"\n"}), R"(["a b", "say \"hi\"\n"])");
}

}  // namespace
}  // namespace zyvocr::base::trace
