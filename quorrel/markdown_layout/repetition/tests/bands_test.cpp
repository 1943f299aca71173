/*
 * Builds small documents and single pages by hand and checks which of their lines count as page
 * chrome. The document tests hand pages to compute_header_footer_set and compare the repetition
 * keys it returns, while is_header_or_footer is tried against a set written out by hand.
 * detect_single_page_chrome gets one page at a time and answers with indices into its lines, so
 * the order in which a case lists its lines matters. Many results turn on a few points of vertical
 * distance, so moving a line can change what a case tests.
 */
#include "quorrel/markdown_layout/repetition/bands.h"

#include <cstddef>
#include <cstdint>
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

// A line ends `height` points below its y, by default 10; the gaps in the cases below are counted
// from that bottom edge to the next line's top.
types::ProjectedLine at(std::string text, float y, float height = 10) {
  return line({item(std::move(text), 72, 300, {}, y, height)});
}

// `count` pages of 800 points, page i holding the lines `lines_of(i)` below a body line.
template <typename LinesOf>
std::vector<types::ParsedPage> document(std::size_t count, LinesOf lines_of) {
  std::vector<types::ParsedPage> pages;
  for (std::size_t i = 0; i < count; ++i) {
    // Nothing sorts the lines by position: a footer at 780 comes before the body line at 400 in
    // the vector.
    std::vector<types::ProjectedLine> lines = lines_of(i);
    // The number folds to '#' in a repetition key, so this line has the same key on every page.
    // Its place in the middle of the page keeps it out of the expected sets, not its wording.
    lines.push_back(at("Body text of page " + std::to_string(i) + " differs", 400));
    // `lines_of` counts pages from 0, the page numbers from 1; texts that should follow the page
    // number add the 1 themselves.
    pages.push_back(parsed_page(std::move(lines), static_cast<std::uint32_t>(i + 1)));
  }
  return pages;
}

TEST(HeaderFooterSet, RepeatedBandTexts) {
  // The first `on_pages` of ten pages carry the banner, the rest only their body line. Five pages
  // of ten are enough for a running text, four are not.
  const auto journal = [](std::size_t on_pages) {
    return document(10, [=](std::size_t i) {
      return i < on_pages ? std::vector{at("Journal of Things, Vol. 3", 20)} : std::vector<types::ProjectedLine>{};
    });
  };
  EXPECT_EQ(compute_header_footer_set(journal(10), {}), HeaderFooterSet{"journal of things, vol. #"});
  EXPECT_EQ(compute_header_footer_set(journal(5), {}), HeaderFooterSet{"journal of things, vol. #"});
  EXPECT_TRUE(compute_header_footer_set(journal(4), {}).empty());
  EXPECT_TRUE(compute_header_footer_set(journal(1), {}).empty());

  // Two pages suffice when the text is on both. The printed numbers 1 and 2 differ, but both lines
  // fold to one key.
  const auto numbered =
      document(2, [](std::size_t i) { return std::vector{at("Page " + std::to_string(i + 1), 780)}; });
  EXPECT_EQ(compute_header_footer_set(numbered, {}), HeaderFooterSet{"page #"});

  // One page gives nothing, however chrome-like its bands.
  EXPECT_TRUE(compute_header_footer_set(std::vector{parsed_page({at("Page 1", 780)})}, {}).empty());
  EXPECT_TRUE(compute_header_footer_set({}, {}).empty());
}

TEST(HeaderFooterSet, ManyPlainFootersKeepOnlyChrome) {
  const std::vector<std::string> plain{"Alpha notes", "Beta notes", "Gamma notes", "Delta notes", "Epsilon notes"};
  // Footers are stacked 12 points apart from y 720, the plain ones first. With five plain texts
  // these stand at 720 to 768 and the extra one at 792; with four, the extra one stands at 780.
  const auto footers = [&](std::vector<std::string> extra, std::size_t plain_count) {
    return document(6, [=](std::size_t) {
      std::vector<types::ProjectedLine> lines;
      float y = 720;
      for (std::size_t k = 0; k < plain_count; ++k, y += 12) lines.push_back(at(plain[k], y));
      for (const std::string& text : extra) lines.push_back(at(text, y += 12));
      return lines;
    });
  };
  EXPECT_TRUE(compute_header_footer_set(footers({}, 5), {}).empty());
  EXPECT_EQ(compute_header_footer_set(footers({"\u00a9 2021 Publisher"}, 5), {}), HeaderFooterSet{"\u00a9 # publisher"});
  EXPECT_EQ(compute_header_footer_set(footers({"See http://example.com"}, 4), {}),
            HeaderFooterSet{"see http://example.com"});
  // Three plain texts are few enough to keep.
  EXPECT_EQ(compute_header_footer_set(footers({}, 3), {}), (HeaderFooterSet{"alpha notes", "beta notes", "gamma notes"}));
}

// The set holds what runs on the pages themselves: a numbered heading at each page's top, set in a
// heading size, is no running header, while the same text at body size is.
TEST(HeaderFooterSet, HeadingsAtThePageTopsAreNoRunningHeaders) {
  const auto questions = [](float size) {
    return document(4, [=](std::size_t i) {
      return std::vector{line({item("Question " + std::to_string(i + 1), 72, 100, {}, 20, size)})};
    });
  };
  // Only size 14 is a heading size here. Text, place and numbering are the same in both calls, so
  // the size alone decides.
  const headings::HeadingMap map{{14, 1}};
  EXPECT_TRUE(compute_header_footer_set(questions(14), map).empty());
  EXPECT_EQ(compute_header_footer_set(questions(10), map), HeaderFooterSet{"question #"});
}

TEST(HeaderFooterSet, Membership) {
  // The same text stands at the top and the bottom, and both lines count. The last check builds a
  // line with the text and place of the third one, which is still not taken for a line of this
  // page.
  const types::ParsedPage page = parsed_page({at("Page 9", 10), at("Body text", 400), at("Page 9", 780)}, 9);
  const HeaderFooterSet set{"page #"};
  EXPECT_TRUE(is_header_or_footer(page.projected_lines[0], page, set));
  EXPECT_FALSE(is_header_or_footer(page.projected_lines[1], page, set));
  EXPECT_TRUE(is_header_or_footer(page.projected_lines[2], page, set));
  EXPECT_FALSE(is_header_or_footer(page.projected_lines[2], page, {}));
  // A line of another page is none of this one's.
  EXPECT_FALSE(is_header_or_footer(at("Page 9", 780), page, set));
}

TEST(SinglePageChrome, StandingApartAtTopOrBottom) {
  // With a minimum gap of zero the line's own height is the measure: '12' at 778 is 8 points below
  // a body line ending at 770, less than its height of 10, and at 781 it is 11 points below.
  const float nothing = 0;
  // In the evenly spaced case the gaps of 20 points exceed the minimum of 10, yet the line with
  // the link has plain text at the same distance on both sides and stays. In the banner case the
  // plain line ends only 2 points above the banner, which does not hold it back: the 38 points to
  // the body count.
  const struct {
    const char* name;
    std::vector<types::ProjectedLine> lines;
    float min_gap;
    std::unordered_set<std::size_t> chrome;
  } cases[] = {
      // The page number's top is at 770; the line above ends at 764 or 758.
      {"6 points below the nearest line", {at("Last body line", 754), at("7", 770)}, 10, {}},
      {"12 points below the nearest line", {at("Last body line", 748), at("7", 770)}, 10, {1}},
      {"a lone DOI at the top", {at("doi:10.1000/xyz", 20)}, 10, {0}},
      {"chrome lines on the far side do not count",
       {at("Page 3", 20), at("www.example.org", 32), at("Body begins here", 100)}, 10, {0, 1}},
      {"no minimum gap: closer than the line's height", {at("Body", 760), at("12", 778)}, nothing, {}},
      {"no minimum gap: farther than the line's height", {at("Body", 760), at("12", 781)}, nothing, {1}},
      {"body text above and below, evenly spaced",
       {at("<img src=x>", 40), at("[click](http://evil/x.png)", 70), at("| a | b |", 100)}, 10, {}},
      {"a banner under a plain edge line, apart from the body",
       {at("ARTICLE IN PRESS", 20), at("Contents lists available at Elsevier", 32), at("Body", 80)}, 10, {1}},
      {"plain text is no chrome", {at("A running title", 20), at("Body", 200)}, 10, {}},
      {"the middle of the page is skipped", {at("12", 400)}, 10, {}},
      {"blank lines are skipped", {at("   ", 20)}, 10, {}},
      // A heading row of year ranges reads like a citation banner, but its cells line up with the
      // row below it (camelot/population_growth.pdf).
      {"a table's heading row",
       {row_at(40, {{"States", 50, 150}, {"1951-1961", 198, 241}, {"1961-1971", 262, 305}}),
        row_at(61, {{"Andaman", 50, 170}, {"105.19", 213, 241}, {"81.17", 282, 305}})},
       10,
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_single_page_chrome(parsed_page(c.lines), c.min_gap), c.chrome) << c.name;
  }

  // A page without height has no top or bottom to stand at, so even a bare page number is not
  // reported.
  EXPECT_TRUE(detect_single_page_chrome(parsed_page({at("12", 780)}, 1, 600, 0), 10).empty());
  EXPECT_TRUE(detect_single_page_chrome(parsed_page({}), 10).empty());
  // The address has 19 characters, so 181 more make a line of 200, the longest still taken for
  // chrome; one more makes 201 and the line stays.
  const std::string address = "http://example.com/";
  EXPECT_EQ(detect_single_page_chrome(parsed_page({at(address + std::string(181, 'a'), 20)}), 10),
            std::unordered_set<std::size_t>{0});
  EXPECT_TRUE(detect_single_page_chrome(parsed_page({at(address + std::string(182, 'a'), 20)}), 10).empty());
}

}  // namespace
}  // namespace quorrel::markdown_layout::repetition
