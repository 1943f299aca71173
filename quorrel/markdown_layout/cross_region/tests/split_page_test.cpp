// A table split by the page's X-Y cut, from a real PDF through extraction and projection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/stages/project.h"
#include "tests/support/split_table_page.h"

namespace quorrel::markdown_layout::cross_region {
namespace {

// Runs the whole path from PDF bytes to projected lines for each test afresh. Locals are destroyed
// in reverse order, so the document goes before the bytes and the library it was loaded from.
std::vector<types::ParsedPage> projected_split_page() {
  const auto library = pdfium::Library::init();
  const std::string bytes = zyvocr::testing::split_table_pdf();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  auto extracted = extract::extract_pages_and_images(document, std::nullopt, 10, false, nullptr, {});
  return stages::project(std::move(extracted.pages));
}

// Checks the precondition of the tests below: the projection really does separate the halves. The
// first label and the first value met fix the expected paths, and later matches are compared with
// them.
TEST(CrossRegionSplitPage, TheRegionCutSplitsLabelsFromValues) {
  const auto pages = projected_split_page();
  ASSERT_EQ(pages.size(), 1u);
  const auto& lines = pages[0].projected_lines;
  std::vector<std::uint16_t> label_path;
  std::vector<std::uint16_t> value_path;
  std::size_t labels = 0;
  std::size_t values = 0;
  for (const auto& line : lines) {
    for (const auto& [label, value] : zyvocr::testing::kSplitTableRows) {
      // Only a line whose whole text is the label counts. A row still joined as label and value
      // would match neither comparison and leave both totals below six.
      if (line.text == label) {
        if (labels++ == 0) label_path = line.region_path;
        EXPECT_EQ(line.region_path, label_path) << line.text;
      }
      if (line.text == value) {
        if (values++ == 0) value_path = line.region_path;
        EXPECT_EQ(line.region_path, value_path) << line.text;
      }
    }
  }
  // Every row is cut in two, each half a line of its own, the halves in different regions.
  EXPECT_EQ(labels, 6u);
  EXPECT_EQ(values, 6u);
  EXPECT_NE(label_path, value_path);
}

TEST(CrossRegionSplitPage, EveryRowIsFusedAgain) {
  const auto pages = projected_split_page();
  ASSERT_EQ(pages.size(), 1u);
  // Whatever the table detector finds, the zone's gates pass on this page: the fused rows are the
  // table's rows, label then value.
  std::size_t detected_over = 0;
  const auto merge = find_cross_region_table_merge_with(
      pages[0].projected_lines, [&](std::span<const types::ProjectedLine> fused) {
        // Stays 0 if the detector is never called, which tells a zone turned down early from one
        // with the wrong number of rows.
        detected_over = fused.size();
        tables::TableRun run;
        blocks::Table table;
        // One row per fused line, with cells of a single short word, because a run with too many
        // long cells would not count.
        for (std::size_t k = 0; k < fused.size(); ++k) table.rows.push_back({blocks::Cell{"a", {}}, blocks::Cell{"1", {}}});
        run.block = table;
        run.end_line = fused.size();
        return std::vector<tables::TableRun>{run};
      });
  ASSERT_TRUE(merge);
  EXPECT_EQ(detected_over, 6u);
  EXPECT_EQ(merge->first_line, 1u);
  EXPECT_EQ(merge->end_line, 13u);
  ASSERT_EQ(merge->lines.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    const auto& [label, value] = zyvocr::testing::kSplitTableRows[k];
    const std::string& text = merge->lines[k].text;
    EXPECT_EQ(text.substr(0, std::string(label).size()), label) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(value).size()), value) << text;
    // A fused line takes the path its two halves have in common, so both sides lie under region 1.
    EXPECT_EQ(merge->lines[k].region_path, std::vector<std::uint16_t>{1});
  }
}

TEST(CrossRegionSplitPage, TextTableDetectionTakesTheFusedRowsAsOneTable) {
  const auto pages = projected_split_page();
  ASSERT_EQ(pages.size(), 1u);
  const auto merge = find_cross_region_table_merge(pages[0].projected_lines);
  ASSERT_TRUE(merge);
  ASSERT_EQ(merge->runs.size(), 1u);
  const auto* table = std::get_if<blocks::Table>(&merge->runs[0].block);
  ASSERT_NE(table, nullptr);
  std::vector<std::vector<std::string>> rows;
  // The first row may be taken as a header or as body. Putting a header back in front gives six
  // rows either way.
  if (table->header) rows.push_back({(*table->header)[0].text, (*table->header)[1].text});
  for (const auto& row : table->rows) {
    ASSERT_EQ(row.size(), 2u);
    rows.push_back({row[0].text, row[1].text});
  }
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(rows[k][0], zyvocr::testing::kSplitTableRows[k].first);
    EXPECT_EQ(rows[k][1], zyvocr::testing::kSplitTableRows[k].second);
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::cross_region
