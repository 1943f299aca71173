/*
 * Projects sets of items onto the text grid and checks both results: the text, whose columns are
 * made with spaces, and the items that remain for the page's lines. The larger layouts are
 * compared with stored golden files and then tested for the property that matters, columns that
 * line up, so a failure says more than that some text differs. The two results can differ on
 * purpose, as with a lone page number that stays in the text only. Box widths follow from the text
 * lengths, so the alignment in page units is known exactly.
 */
#include "quorrel/projection/project_to_grid.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::projection {
namespace {

using testing::item;
using types::ProjectedTextItem;

// The whole content is compared, so trailing spaces and a final newline count.
std::string golden(const std::string& name) {
  return zyvocr::testing::readFile(zyvocr::testing::sourceDir() / "quorrel/projection/tests/golden" / name);
}

// Cuts at each newline and then adds the rest, so the result has at least one entry. Two lines
// that both end in a newline give three entries, the last one empty.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ProjectToGrid, EmptyInputsGiveNothing) {
  EXPECT_EQ(project_to_grid(600, 800, {}).text, "");
  std::vector<ProjectedTextItem> leaders;
  // Three rows of 50 dots. All 150 items are leaders, more than 100 and the whole of the page, so
  // the later steps have to cope with a page that had items at first and has none left.
  for (int i = 0; i < 150; ++i) leaders.push_back(item(".", 10.0f * static_cast<float>(i % 50), 10.0f * static_cast<float>(i / 50), 3, 10));
  const GridProjection projection = project_to_grid(600, 800, leaders);
  EXPECT_TRUE(projection.items.empty());
  EXPECT_EQ(projection.text, "");
}

// An invoice: descriptions at the left margin, amounts of different widths right-aligned at x 500,
// a total line below. Every amount ends in one column and every description starts in one.
std::vector<ProjectedTextItem> invoice() {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Consulting, March", "1,200.00"}, {"Travel", "340.50"},        {"Hotel, two nights", "289.00"},
      {"Meals", "76.20"},                {"Licences", "2,400.00"},     {"Support plan", "600.00"},
      {"Training day", "950.00"},        {"Printing", "12.40"},        {"Postage", "8.90"},
      {"Hardware", "1,150.00"},          {"Discount", "-100.00"},     {"Total", "6,926.00"}};
  std::vector<ProjectedTextItem> items;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The last row sits 10 lower than the spacing of 16 would put it, at 286 instead of 276, which
    // sets the total off from the rows above.
    const float y = 100 + 16 * static_cast<float>(i) + (i + 1 == rows.size() ? 10.0f : 0.0f);
    const auto chars = [](const std::string& s) { return static_cast<float>(s.size()); };
    items.push_back(item(rows[i].first, 50, y, 5.5f * chars(rows[i].first), 10));
    // Subtracting the width from 500 gives the amounts one right edge: 1,200.00 has 8 characters
    // and starts at 456, 8.90 has 4 and starts at 478. Their left edges differ, so aligning them
    // by where they start would scatter the column.
    items.push_back(item(rows[i].second, 500 - 5.5f * chars(rows[i].second), y, 5.5f * chars(rows[i].second), 10));
  }
  return items;
}

TEST(ProjectToGrid, InvoiceKeepsDescriptionAndAmountColumns) {
  const GridProjection projection = project_to_grid(600, 800, invoice());
  EXPECT_EQ(projection.text, golden("invoice.txt"));
  const std::vector<std::string> lines = split_lines(projection.text);
  // Blank rows are set aside, since the wider gap before the total may produce some; only the rows
  // with text have to number 12.
  std::vector<std::string> filled;
  for (const std::string& line : lines) {
    if (!line.empty()) filled.push_back(line);
  }
  ASSERT_EQ(filled.size(), 12u);
  for (const std::string& line : filled) {
    // The texts are plain ASCII, so bytes are columns and equal lengths mean that the amounts end
    // in one column. The check below shows that the left margin of 50 units does not turn into
    // leading spaces.
    EXPECT_EQ(line.size(), filled[0].size()) << line;
    EXPECT_NE(line[0], ' ') << line;
  }
  EXPECT_EQ(projection.items.size(), 24u);
}

// Two columns of prose under a centred banner: each column starts at its own grid column and the
// two stay side by side on shared rows.
TEST(ProjectToGrid, TwoProseColumnsUnderACentredBanner) {
  const std::vector<std::string> left = {"The first column of text", "runs down the left half", "of this page and ends",
                                         "after four lines here."};
  const std::vector<std::string> right = {"A second column of text", "sits on the right half", "of the page with its",
                                          "own left margin too."};
  // 256 + 88 / 2 = 300, the middle of the page. The banner reaches from 256 to 344, across the
  // right column's left edge at 320, and must not disturb where that column starts.
  std::vector<ProjectedTextItem> items = {item("QUARTERLY REPORT", 256, 60, 88, 12)};
  for (std::size_t i = 0; i < left.size(); ++i) {
    const float y = 100 + 14 * static_cast<float>(i);
    items.push_back(item(left[i], 40, y, 5 * static_cast<float>(left[i].size()), 10));
    items.push_back(item(right[i], 320, y, 5 * static_cast<float>(right[i].size()), 10));
  }
  const GridProjection projection = project_to_grid(600, 800, items);
  EXPECT_EQ(projection.text, golden("two_columns.txt"));
  const std::vector<std::string> lines = split_lines(projection.text);
  std::vector<std::size_t> right_starts;
  for (std::size_t i = 0; i < left.size(); ++i) {
    // Rows are counted from the end, so it does not matter how many lines the banner and the gap
    // below it take; at() throws if there are too few.
    const std::string& line = lines.at(lines.size() - left.size() + i);
    EXPECT_EQ(line.find(left[i]), 0u) << line;
    right_starts.push_back(line.find(right[i]));
  }
  for (std::size_t start : right_starts) EXPECT_EQ(start, right_starts.front());
  // The first left text is the longest, with 24 characters, so a start beyond it leaves room for
  // the left text of every row.
  EXPECT_GT(right_starts.front(), left.front().size());
}

// A page number alone at the foot of the page stays in the text but is no item of the page's
// lines; one that shares its row with body text stays an item.
TEST(ProjectToGrid, LonePageNumberLeavesTheItemsButNotTheText) {
  // The number's centre is 305 on a page 600 wide, and nothing stands beside it at y 700, so it
  // counts as a page number.
  std::vector<ProjectedTextItem> items = {item("Body text of the page", 50, 100, 105, 10), item("12", 300, 700, 10, 10)};
  GridProjection projection = project_to_grid(600, 800, items);
  EXPECT_EQ(testing::texts(projection.items), (std::vector<std::string>{"Body text of the page"}));
  EXPECT_NE(projection.text.find("12"), std::string::npos);
  EXPECT_EQ(projection.text.find("Body"), 0u);
}

TEST(ProjectToGrid, DebugTracesOnlyWithTheSwitch) {
  ::setenv("QUORREL_DEBUG", "", 1);
  ::testing::internal::CaptureStderr();
  // The result is dropped, as this run is made for what it writes to stderr. The invoice is used
  // because its right-aligned amounts give the trace a snap to a right anchor.
  project_to_grid(600, 800, invoice());
  const std::string traced = ::testing::internal::GetCapturedStderr();
  ::unsetenv("QUORREL_DEBUG");
  EXPECT_EQ(traced.find("[debug] median_width="), 0u) << traced;
  // The medians must open the trace, while the snap line may stand anywhere in it. The match stops
  // at "target_x=", so the chosen column is left open.
  EXPECT_NE(traced.find("[debug] SNAP Right anchor=2000 target_x="), std::string::npos) << traced;
  ::testing::internal::CaptureStderr();
  project_to_grid(600, 800, invoice());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quorrel::projection
