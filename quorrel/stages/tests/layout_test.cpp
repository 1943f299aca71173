// A page's blocks and Markdown as the parser asks for them: the clean-up of rules, the fenced
// text of a page without lines, and what the settings change (running headers kept, images off).
#include "quorrel/stages/layout.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/markdown_layout/classify/tests/block_tags.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/stages/project.h"
#include "tests/support/split_table_page.h"

namespace quorrel::stages {
namespace {

namespace blocks = markdown_layout::blocks;
using markdown_layout::classify::testing::tags;
using Tags = std::vector<std::string>;

blocks::PositionedBlock rule() { return {blocks::Rule{}, std::nullopt}; }
blocks::PositionedBlock figure() { return {blocks::Figure{"p1_1", "png"}, std::nullopt}; }
blocks::PositionedBlock paragraph(std::string text) { return {blocks::Paragraph{std::move(text)}, std::nullopt}; }

TEST(DropSurplusRules, EdgesRunsAndPagesOfOnlyRulesAndFigures) {
  struct Case {
    std::vector<blocks::PositionedBlock> in;
    Tags out;
  };
  const std::vector<Case> cases = {
      {{rule(), paragraph("a"), rule(), rule(), figure(), rule()}, {"P:a", "Rule", "Figure:p1_1"}},
      {{rule(), figure(), rule()}, {"Figure:p1_1"}},
      {{rule()}, {}},
      {{}, {}},
      {{paragraph("a"), rule(), rule(), rule(), paragraph("b")}, {"P:a", "Rule", "P:b"}},
      {{paragraph("a"), rule(), figure(), rule(), paragraph("b")}, {"P:a", "Rule", "Figure:p1_1", "Rule", "P:b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tags(drop_surplus_rules(c.in)), c.out);
}

TEST(RenderPageMarkdown, PagesWithoutLinesFenceTheirText) {
  types::ParsedPage page;
  const struct {
    std::string text;
    std::string markdown;
  } cases[] = {
      {"abc", "```text\nabc\n```"},
      {"", "```text\n\n```"},
      {"abc\n", "```text\nabc\n```"},
      // No line of the text can close the block or open one of its own.
      {"a\n```\nb ````` c", "``````text\na\n```\nb ````` c\n``````"},
  };
  for (const auto& c : cases) {
    page.text = c.text;
    EXPECT_EQ(render_page_markdown(page, std::nullopt), c.markdown);
  }
  // Blocks present, even none, are rendered instead.
  EXPECT_EQ(render_page_markdown(page, std::vector<blocks::PositionedBlock>{}), "");
  EXPECT_EQ(render_page_markdown(page, std::vector{paragraph("Body.")}), "Body.");
}

types::ProjectedLine text_line(std::string text, float y) {
  return markdown_layout::tables::testing::line({markdown_layout::tables::testing::item(std::move(text), 72, 300, {}, y, 10)});
}

TEST(ExtractBlocks, SettingsAndPagesWithoutLines) {
  const DocumentSignals signals;
  types::ParsedPage page = markdown_layout::tables::testing::parsed_page({});
  page.text = "scanned";
  EXPECT_EQ(extract_blocks(page, signals, {}, config::ImageMode::Placeholder, false), std::nullopt);

  // A download notice standing alone at the top is chrome of this page; a repeated running title
  // is the document's. Both stay when headers and footers are kept.
  page = markdown_layout::tables::testing::parsed_page(
      {text_line("Downloaded from https://example.org", 20), text_line("Journal of Things", 80),
       text_line("Body text of the page.", 300)});
  DocumentSignals running;
  running.header_footer_set = {"journal of things"};
  EXPECT_EQ(tags(*extract_blocks(page, running, {}, config::ImageMode::Placeholder, false)),
            (Tags{"P:Body text of the page."}));
  EXPECT_EQ(tags(*extract_blocks(page, running, {}, config::ImageMode::Placeholder, true)),
            (Tags{"P:Downloaded from https://example.org", "P:Journal of Things", "P:Body text of the page."}));

  // Images give figures unless images are off.
  types::ImageRef image;
  image.id = "p1_1";
  image.format = "png";
  image.bbox = {72, 400, 100, 100};
  page.imageRefs.push_back(image);
  EXPECT_EQ(tags(*extract_blocks(page, signals, {}, config::ImageMode::Off, true)).size(), 3u);
  EXPECT_EQ(tags(*extract_blocks(page, signals, {}, config::ImageMode::Embed, true)).back(), "Figure:p1_1");
}

// The page of a label/value table whose columns the region cut put side by side, as a parse
// projects it.
types::ParsedPage split_table_page() {
  const auto library = pdfium::Library::init();
  const std::string bytes = zyvocr::testing::split_table_pdf();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  extract::ExtractOptions options;
  options.word_boxes = true;
  auto pages = project(extract::extract_pages_and_images(document, std::nullopt, 1, false, nullptr, options).pages);
  return std::move(pages.front());
}

TEST(ExtractBlocks, TablesSplitAcrossRegionsAreFusedExceptOnContentsPages) {
  types::ParsedPage page = split_table_page();
  const auto count_tables = [](const std::vector<blocks::PositionedBlock>& found) {
    return std::count_if(found.begin(), found.end(),
                         [](const auto& b) { return std::holds_alternative<blocks::Table>(b.block); });
  };
  const DocumentSignals signals;
  EXPECT_EQ(count_tables(*extract_blocks(page, signals, {}, config::ImageMode::Off, true)), 1);
  // The same lines under a contents title: no merge across regions.
  ASSERT_FALSE(page.projected_lines.empty());
  page.projected_lines.front().text = "Contents";
  page.projected_lines.front().items = {page.projected_lines.front().items.front()};
  page.projected_lines.front().items.front().text = "Contents";
  EXPECT_EQ(count_tables(*extract_blocks(page, signals, {}, config::ImageMode::Off, true)), 0);
}

}  // namespace
}  // namespace quorrel::stages
