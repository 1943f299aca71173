/*
 * Runs running_lines on single pages against a fixed set of keys and compares the indices it
 * returns. The pages share a body with a pitch of 12 points, and the cases move a repeated line
 * towards it, away from it or behind another line.
 */
#include "quorrel/markdown_layout/repetition/running_lines.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::repetition {
namespace {

using tables::testing::item;
using tables::testing::line;
using tables::testing::parsed_page;
using tables::testing::row_at;

types::ProjectedLine at(std::string text, float y) { return line({item(std::move(text), 72, 300, {}, y, 10)}); }

// Body lines 12 points apart from y 100 on.
std::vector<types::ProjectedLine> body(std::size_t count) {
  std::vector<types::ProjectedLine> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(at("Body line " + std::to_string(i), 100.0f + 12.0f * static_cast<float>(i)));
  return lines;
}

// The extra lines go behind the body whatever their y, so after body(5) they have the indices 5, 6
// and so on.
template <typename... Lines>
std::vector<types::ProjectedLine> page_of(std::vector<types::ProjectedLine> lines, Lines... more) {
  (lines.push_back(more), ...);
  return lines;
}

TEST(RunningLines, AtTheEdgeAndApartFromTheBody) {
  const HeaderFooterSet keys{"journal of things", "page #", "product stock price"};
  const auto header = [](float y) { return at("Journal of Things", y); };
  // The rows are 24 points apart, twice the pitch of 12 below them, so spacing would let the
  // heading row run. Its cells hold it back: two start at 72 and 180 as those below do, and the
  // third ends at 290 like the price.
  const types::ProjectedLine heading_row = row_at(88, {{"Product", 72, 110}, {"Stock", 180, 210}, {"Price", 260, 290}});
  const types::ProjectedLine first_row = row_at(112, {{"Item 1", 72, 105}, {"7 units", 180, 215}, {"3.50", 265, 290}});
  // At y 93 the header is 7 points above the body, 5 off the usual pitch and beyond the slack of
  // 3, so it runs; at 88 it is exactly at the pitch and stays. 'Abstract' ends at 30, wholly above
  // the header at 40, and so blocks it.
  const struct {
    const char* name;
    std::vector<types::ProjectedLine> lines;
    std::unordered_set<std::size_t> running;
  } cases[] = {
      {"a header and a footer apart from the body", page_of(body(5), header(40), at("Page 3", 760)), {5, 6}},
      // 12 points above the body, as its lines are 12 points apart.
      {"a line at the body's spacing is body", page_of(body(5), header(88)), {}},
      {"a line closer than the body's spacing runs", page_of(body(5), header(93)), {5}},
      {"a body line between it and the edge", page_of(body(5), at("Abstract", 20), header(40)), {}},
      {"a line beside it on its row does not count", page_of(body(5), at("12", 40), header(40)), {6}},
      {"outside the zones", page_of(body(5), header(300)), {}},
      {"a table's heading row over its rows", {heading_row, first_row, body(3)[2]}, {}},
      // Without a body there is nothing to run over.
      {"a page of running lines alone", {header(40), at("Page 3", 760)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(running_lines(parsed_page(c.lines), keys), c.running) << c.name;
  EXPECT_TRUE(running_lines(parsed_page(page_of(body(5), header(40))), {}).empty());
  // With a height of zero both zone limits fall to 0 and every line with a positive bottom would
  // be in the footer zone, so such a page is turned away first.
  EXPECT_TRUE(running_lines(parsed_page(page_of(body(5), header(40)), 1, 600, 0), keys).empty());
}

}  // namespace
}  // namespace quorrel::markdown_layout::repetition
