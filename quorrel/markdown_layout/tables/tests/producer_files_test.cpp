// The tables, and the text around them, that whole Markdown parses give on files real producers
// made (pdflatex, LibreOffice, tesseract): each case names what the file holds, which its Markdown
// must show. Hand-built lines passed where these files failed: paragraphs cut at their word gaps
// read as tables, a lead-in sentence became a header, three ruled rows one.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/markdown_pages.h"

namespace quorrel::markdown_layout::tables {
namespace {

using zyvocr::testing::markdownPages;

std::vector<std::string> lines_of(const std::string& markdown) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start <= markdown.size()) {
    const auto end = markdown.find('\n', start);
    lines.push_back(markdown.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The pipe tables of a page, each as its lines (header, separator, rows).
std::vector<std::vector<std::string>> tables_of(const std::string& markdown) {
  std::vector<std::vector<std::string>> tables;
  bool open = false;
  for (const std::string& line : lines_of(markdown)) {
    const bool row = line.starts_with("|");
    if (row && !open) tables.emplace_back();
    if (row) tables.back().push_back(line);
    open = row;
  }
  return tables;
}

bool has_line(const std::string& markdown, std::string_view wanted) {
  const auto lines = lines_of(markdown);
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

using Table = std::vector<std::string>;

TEST(ProducerFiles, TablesAndTheTextAroundThem) {
  const struct {
    const char* file;
    std::function<void(const std::vector<std::string>&)> check;
  } cases[] = {
      // The README's example: a tabular ruled above, below and under its header only; starred
      // subsections in a size just above the body; bullets from a slanted symbol font.
      {"../../samples/sample.pdf",
       [](const std::vector<std::string>& pages) {
         ASSERT_EQ(pages.size(), 1u);
         EXPECT_EQ(tables_of(pages[0]), (std::vector<Table>{{"| Station | April (cm) | June (cm) |", "|---|---|---|",
                                                              "| North weir | 112 | 109 |", "| Mill pond | 87 | 95 |",
                                                              "| South ford | 64 | 71 |"}}))
             << pages[0];
         for (const char* heading : {"## Findings", "## Readings", "## Method", "## Next steps"}) {
           EXPECT_TRUE(has_line(pages[0], heading)) << heading << "\n" << pages[0];
         }
         EXPECT_TRUE(has_line(pages[0], "- Average rainfall was 18 % above the ten-year mean.")) << pages[0];
         EXPECT_TRUE(has_line(pages[0], "- The access road to site 7 is passable again.")) << pages[0];
       }},
      // Justified paragraphs cut at their widest word gap, a sentence leading into each tabular,
      // six numbered headings.
      {"review/markdown/f1-structure.pdf",
       [](const std::vector<std::string>& pages) {
         ASSERT_EQ(pages.size(), 2u);
         EXPECT_TRUE(tables_of(pages[0]).empty()) << pages[0];
         EXPECT_EQ(tables_of(pages[1]),
                   (std::vector<Table>{{"| Station | Mean | Max |", "|---|---|---|", "| Alpha | 12.5 | 19.0 |",
                                        "| Bravo | 11.2 | 17.4 |", "| Charlie | 10.8 | 16.9 |"},
                                       {"| Region | Count | Share |", "|---|---|---|", "| North | 120 | 40% |",
                                        "| South | 180 | 60% |"}}))
             << pages[1];
         EXPECT_TRUE(has_line(pages[1], "Table values without rules follow.")) << pages[1];
         EXPECT_TRUE(has_line(pages[1], "And with rules:")) << pages[1];
         std::vector<std::string> headings;
         for (const std::string& page : pages) {
           for (const std::string& line : lines_of(page)) {
             if (line.starts_with("#")) headings.push_back(line);
           }
         }
         EXPECT_EQ(headings, (std::vector<std::string>{"# 1 Introduction", "## 1.1 Scope", "## 1.2 Procedure",
                                                       "# 2 Results", "## 2.1 Discussion", "# 3 Conclusion"}));
       }},
      // A recogniser's text layer: word boxes spread wide, lines of uneven spacing.
      {"review/markdown/ocr-phototest.pdf",
       [](const std::vector<std::string>& pages) {
         ASSERT_EQ(pages.size(), 1u);
         EXPECT_TRUE(tables_of(pages[0]).empty()) << pages[0];
         EXPECT_EQ(pages[0].find("```text"), std::string::npos) << pages[0];
       }},
      // LibreOffice's PDF of memo.docx: a bordered table whose header names run together as one
      // text across the column rule.
      {"review/markdown/memo.pdf",
       [](const std::vector<std::string>& pages) {
         ASSERT_EQ(pages.size(), 1u);
         EXPECT_EQ(tables_of(pages[0]), (std::vector<Table>{{"| Region | Sales |", "|---|---|", "| North | 1200 |",
                                                              "| South | 950 |"}}))
             << pages[0];
       }},
      // LibreOffice's PDF of sheet.xlsx: right-aligned figures two points from the next column's
      // words ("12 Red" as one text), no rules.
      {"review/markdown/sheet.pdf",
       [](const std::vector<std::string>& pages) {
         ASSERT_EQ(pages.size(), 1u);
         EXPECT_EQ(tables_of(pages[0]), (std::vector<Table>{{"| Fruit | Amount | Colour |", "|---|---|---|",
                                                              "| Apple | 12 | Red |", "| Banana | 7 | Yellow |",
                                                              "| Kiwi | 3 | Green |"}}))
             << pages[0];
       }},
      // Lines repeating one wording line up word for word, yet hold no columns.
      {"review/text/text.pdf",
       [](const std::vector<std::string>& pages) {
         ASSERT_GE(pages.size(), 3u);
         EXPECT_TRUE(tables_of(pages[2]).empty()) << pages[2];
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    c.check(markdownPages(c.file));
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
