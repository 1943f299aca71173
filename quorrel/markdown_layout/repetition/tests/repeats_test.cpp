/*
 * Checks on how many pages the lines sharing one repetition key behave as one running text. Each
 * case is a list of hand-made ZoneLine values for running_page_count, mostly one line a page over
 * four pages, with a single property changed: the numbers, the distance from the edge, the heading
 * size or the chrome mark.
 */
#include "quorrel/markdown_layout/repetition/repeats.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::repetition {
namespace {

// The defaults describe an ordinary running line, 20 points from the edge and 10 high, so a case
// sets only what it is about.
ZoneLine on(std::uint32_t page, std::string text, float edge_distance = 20, bool heading_sized = false) {
  ZoneLine line;
  line.page_num = page;
  line.text = std::move(text);
  line.edge_distance = edge_distance;
  line.height = 10;
  line.heading_sized = heading_sized;
  return line;
}

// The lines of pages 1 to `count`, the text of page p made by `text(p)`.
template <typename Text>
std::vector<ZoneLine> pages(std::uint32_t count, Text text) {
  std::vector<ZoneLine> lines;
  for (std::uint32_t p = 1; p <= count; ++p) lines.push_back(on(p, text(p)));
  return lines;
}

TEST(RunningPageCount, NumbersPlaceAndHeadings) {
  const auto n = [](std::uint32_t p) { return std::to_string(p); };
  std::vector<ZoneLine> twice = pages(4, [](std::uint32_t) { return std::string("journal of things"); });
  // Page 2 now has the key twice and counts for nothing, not for one, which leaves three pages.
  twice.push_back(on(2, "journal of things", 300));
  std::vector<ZoneLine> moved = pages(4, [](std::uint32_t) { return std::string("draft"); });
  // 15 points from the others' distance of 20, more than the line height of 10; the 29 set below
  // is only 9 away.
  moved[3].edge_distance = 35;
  std::vector<ZoneLine> jitter = moved;
  jitter[3].edge_distance = 29;
  std::vector<ZoneLine> big_questions = pages(4, [&](std::uint32_t p) { return "question " + n(p); });
  for (ZoneLine& line : big_questions) line.heading_sized = true;
  std::vector<ZoneLine> big_title = pages(4, [](std::uint32_t) { return std::string("annual report"); });
  for (ZoneLine& line : big_title) line.heading_sized = true;
  // The ranges run 7-13, 14-20 and so on, rising by 7 a page. Numbers like these do not follow the
  // pages, and only the chrome mark lets them count.
  std::vector<ZoneLine> banner = pages(4, [&](std::uint32_t p) { return "vol. 3, pp. " + n(7 * p) + "-" + n(7 * p + 6); });
  for (ZoneLine& line : banner) line.chrome = true;

  // A printed number may be offset from the page number if the offset holds: 233 to 236 on pages 1
  // to 4 give four pages. The item numbers 4, 7, 12 and 19 are 3, 5, 9 and 15 ahead of their
  // pages, no two alike, so one page is left.
  const struct {
    const char* name;
    std::vector<ZoneLine> lines;
    std::size_t pages;
  } cases[] = {
      {"one text on every page", pages(4, [](std::uint32_t) { return std::string("journal of things"); }), 4},
      {"the page number", pages(4, [&](std::uint32_t p) { return "page " + n(p) + " of 4"; }), 4},
      {"a printed page number with an offset", pages(4, [&](std::uint32_t p) { return n(232 + p) + " | notes"; }), 4},
      // The rows of a table share the key but number as they like ('item # # units').
      {"numbers that do not follow the pages",
       pages(4, [&](std::uint32_t p) { return "item " + n(p * p + 3) + " units"; }), 1},
      // "1 Section 1" on page 1, "2 Section 2" on page 3: every other page.
      {"section numbers on every other page", pages(4, [&](std::uint32_t p) { return n((p + 1) / 2) + " section"; }),
       2},
      {"a page where the key stands twice drops out", twice, 3},
      {"a line away from the others' place", moved, 3},
      {"within a line height of it", jitter, 4},
      {"headings set in a heading size that differ from page to page", big_questions, 0},
      {"a heading-size text that stays the same", big_title, 4},
      {"chrome numbers as it likes", banner, 4},
      {"nothing", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(running_page_count(c.lines), c.pages) << c.name;
}

}  // namespace
}  // namespace quorrel::markdown_layout::repetition
