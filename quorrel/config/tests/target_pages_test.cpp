/*
 * Runs parse_target_pages over a table of selections, comparing either the resulting pages or the
 * exact error text, then probes the page limit with generated input too long for the table. Each
 * row's text is put into the failure trace, since all rows share the same assertions.
 */
#include "quorrel/config/target_pages.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/error/error.h"

namespace quorrel::config {
namespace {

// An empty error marks a selection that must parse; otherwise pages is not looked at.
struct Case {
  std::string text;
  std::vector<std::uint32_t> pages;  // when `error` is empty
  std::string error;
};

// Joins the copies with commas and puts none at the end, because an empty last part would be
// rejected: "1" three times gives "1,1,1".
std::string repeated(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i ? "," : "") + part;
  return text;
}

// Selections as users type them, every malformed part, both limits, and the u32 bound; the error
// texts are what the caller shows after "invalid --target-pages: ".
TEST(ParseTargetPages, Cases) {
  // The limit is tried in both orders because two checks guard it: "1-100000,7" fails on the
  // single page, whose message names no range, while "7,1-100000" fails inside the range, as 1 +
  // 100000 exceeds 100000.
  const std::vector<Case> cases{
      {"1,3,5-7", {1, 3, 5, 6, 7}, ""},
      {" 5 ,\t2-3 , 2\u3000", {2, 3, 5}, ""},
      {"7", {7}, ""},
      {"0", {0}, ""},
      {"+4", {4}, ""},
      {"+2-+3", {2, 3}, ""},
      {"1-2-9", {1, 2}, ""},
      {"3 - 4", {3, 4}, ""},
      {"4294967295", {4294967295u}, ""},
      {"5-3", {}, "invalid range: 5-3"},
      {"-3", {}, "invalid page number: "},
      {"a", {}, "invalid page number: a"},
      {"2-x", {}, "invalid page number: x"},
      {"4294967296", {}, "invalid page number: 4294967296"},
      {"++4", {}, "invalid page number: ++4"},
      {"-", {}, "invalid page number: "},
      {"", {}, "invalid page number: "},
      {"1,,2", {}, "invalid page number: "},
      {"1,", {}, "invalid page number: "},
      {"1 2", {}, "invalid page number: 1 2"},
      {"1-100001", {}, "too many target pages: 1-100001 exceeds the limit of 100000"},
      {"1-100000,7", {}, "too many target pages: exceeds the limit of 100000"},
      {"7,1-100000", {}, "too many target pages: 1-100000 exceeds the limit of 100000"},
      {"4294967295-4294967295", {4294967295u}, ""},
      {"0-4294967295", {}, "too many target pages: 0-4294967295 exceeds the limit of 100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(parse_target_pages(c.text), c.pages);
      continue;
    }
    try {
      parse_target_pages(c.text);
      // Reached only when no exception came; it records the failure without throwing, so the
      // remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const error::QuorrelError& e) {
      EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Message);
      EXPECT_STREQ(e.what(), c.error.c_str());
    }
  }
  // The limit counts numbers before duplicates go.
  EXPECT_EQ(parse_target_pages("1-100000").size(), 100000u);
  // Exactly 100000 copies pass and collapse to one page; one copy more throws, although the
  // distinct result would be the same.
  EXPECT_EQ(parse_target_pages(repeated("1", 100000)), std::vector<std::uint32_t>{1});
  EXPECT_THROW(parse_target_pages(repeated("1", 100001)), error::QuorrelError);
}

}  // namespace
}  // namespace quorrel::config
