/*
 * Checks the signals gathered over a whole document: body text size, heading levels by size, and
 * repeated headers and footers. A small three-page report feeds the main case, and an empty
 * document checks that no work is done.
 */
#include "quorrel/stages/document_signals.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::stages {
namespace {

using markdown_layout::tables::testing::item;
using markdown_layout::tables::testing::line;
using markdown_layout::tables::testing::parsed_page;

types::ProjectedLine at(std::string text, float y, float size = 10) {
  return line({item(std::move(text), 72, 300, {}, y, size)});
}

// The title repeats exactly, while the footer differs only in its number. The 200-character line
// makes size 10 dominate the text, leaving size 20 for the heading.
std::vector<types::ParsedPage> report() {
  std::vector<types::ParsedPage> pages;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    pages.push_back(parsed_page({at("Annual Review of Things", 20), at("Introduction " + std::to_string(n), 100, 20),
                                 at(std::string(200, 'b'), 140), at("Page " + std::to_string(n), 780)},
                                n));
  }
  return pages;
}

TEST(DocumentSignals, AllThreeSignals) {
  const DocumentSignals signals = document_signals(report(), false);
  EXPECT_EQ(signals.body_size, 10.0f);
  EXPECT_EQ(signals.heading_map, (markdown_layout::headings::HeadingMap{{20, 1}}));
  // Entries are lower-cased with digits replaced by `#`, so "Page 1" to "Page 3" count as one
  // repeated footer.
  EXPECT_EQ(signals.header_footer_set,
            (markdown_layout::repetition::HeaderFooterSet{"annual review of things", "page #"}));

  // Keeping headers and footers empties only that set; the two sizes-based signals must not
  // change.
  const DocumentSignals kept = document_signals(report(), true);
  EXPECT_TRUE(kept.header_footer_set.empty());
  EXPECT_EQ(kept.body_size, signals.body_size);
  EXPECT_EQ(kept.heading_map, signals.heading_map);
}

// The body size writes its trace line whenever it runs; without pages nothing runs.
TEST(DocumentSignals, NoPagesComputeNothing) {
  // The trace must be switched on, or the empty stderr below would prove nothing.
  ASSERT_EQ(setenv("QUORREL_DEBUG_MD", "1", 1), 0);
  ::testing::internal::CaptureStderr();
  const DocumentSignals none = document_signals({}, false);
  const std::string traced = ::testing::internal::GetCapturedStderr();
  unsetenv("QUORREL_DEBUG_MD");
  EXPECT_EQ(traced, "");
  EXPECT_EQ(none.body_size, 0.0f);
  EXPECT_TRUE(none.heading_map.empty());
  EXPECT_TRUE(none.header_footer_set.empty());
}

}  // namespace
}  // namespace quorrel::stages
