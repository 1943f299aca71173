// Heading levels of a real tagged file with bookmarks, extracted and projected as a parse does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode/properties.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/markdown_layout/headings/levels.h"
#include "quorrel/stages/project.h"
#include "tests/support/testdata.h"

namespace quorrel::markdown_layout::headings {
namespace {

TEST(TaggedFile, HeadingLevelsFromTheStructureTreeAndTheBookmarks) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document(zyvocr::testing::testData("ocrmypdf/tagged.pdf").string());
  std::vector<types::OutlineTarget> targets;
  for (const pdfium::OutlineEntry& entry : document.outline()) {
    std::optional<std::size_t> page;
    // A negative index would turn into a huge page number in the cast, so such an entry keeps an
    // empty page, as does one without a destination page.
    if (entry.page_index && *entry.page_index >= 0) page = static_cast<std::size_t>(*entry.page_index);
    targets.push_back({entry.title, page, entry.y, entry.depth});
  }
  extract::ExtractedPages extracted = extract::extract_pages_and_images(
      document, std::nullopt, static_cast<std::uint64_t>(document.page_count()), false, nullptr, {});
  const std::vector<types::ParsedPage> pages = stages::project(std::move(extracted.pages));
  // The checks below index pages 0 and 1, so the test has to stop here when there are fewer.
  ASSERT_GE(pages.size(), 2u);

  // Gives the first line whose trimmed text equals the wanted one, or null. The pointer leads into
  // the page's own lines, so it holds only while the pages stay alive and unchanged. The return
  // type is written out because a pointer and nullptr would not deduce to one type.
  auto find_line = [](const types::ParsedPage& page, std::string_view text) -> const types::ProjectedLine* {
    for (const auto& line : page.projected_lines) {
      if (zyvocr::base::unicode::trimWhiteSpace(line.text) == text) return &line;
    }
    return nullptr;
  };

  const types::ProjectedLine* heading = find_line(pages[0], "Heading");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(struct_heading_level(*heading, pages[0].structNodes), 1);

  const types::ProjectedLine* second = find_line(pages[1], "Page 2 Heading");
  ASSERT_NE(second, nullptr);
  // The lookup is given no page number, so the bookmarks are narrowed to the second page first. An
  // entry with an empty page never equals 1 and drops out.
  std::vector<types::OutlineTarget> page_targets;
  for (const auto& t : targets) {
    if (t.page_index == 1u) page_targets.push_back(t);
  }
  // With an empty list the checks that body text has no level would hold trivially.
  ASSERT_FALSE(page_targets.empty());
  EXPECT_TRUE(outline_heading_level(*second, page_targets, "Page 2 Heading", pages[1].height).has_value());
  // Body text on that page matches no bookmark.
  for (const auto& line : pages[1].projected_lines) {
    // Lines are told apart by address, so another line with the same text as the heading would
    // still be checked.
    if (&line == second) continue;
    const std::string_view text = zyvocr::base::unicode::trimWhiteSpace(line.text);
    EXPECT_EQ(outline_heading_level(line, page_targets, text, pages[1].height), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::headings
