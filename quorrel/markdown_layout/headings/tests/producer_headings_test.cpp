// The headings and titles whole Markdown parses give on files real producers made: numbered
// section titles however short, no heading from a page number, a title set over two lines as one
// block.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/classify/region.h"
#include "quorrel/markdown_layout/classify/tests/block_tags.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "tests/support/markdown_pages.h"

namespace quorrel::markdown_layout::headings {
namespace {

// The Markdown lines of a file's pages.
std::vector<std::string> markdown_lines(const std::string& file) {
  std::vector<std::string> lines;
  for (const std::string& page : zyvocr::testing::markdownPages(file)) {
    std::string_view rest = page;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      lines.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  return lines;
}

std::vector<std::string> headings_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.starts_with("#")) out.push_back(line);
  }
  return out;
}

TEST(ProducerHeadings, SectionTitlesAndNothingElse) {
  const struct {
    const char* file;
    std::vector<std::string> headings;
    std::vector<std::string> lines = {};  // further lines the Markdown holds
  } cases[] = {
      // The only section title, alone in its size and nine characters long.
      {"review/markdown/f2-math.pdf", {"# 1 Formulas"}},
      {"review/markdown/math-display.pdf", {"# 1 Limits", "# 2 Matrices", "# 3 Equations"}},
      {"review/markdown/f1-structure.pdf",
       {"# 1 Introduction", "## 1.1 Scope", "## 1.2 Procedure", "# 2 Results", "## 2.1 Discussion", "# 3 Conclusion"}},
      // Page numbers ("1") and rules make no heading.
      {"review/markdown/hr.pdf", {}},
      {"review/markdown/lk.pdf", {}},
      // Table titles are captions: each a bold block, the second set over two lines too.
      {"camelot/twotables_2.pdf",
       {},
       {"**Table 6 : DISTRIBUTION (%) OF HOUSEHOLDS BY LITERACY STATUS OF MALE HEAD OF THE HOUSEHOLD**",
        "**Table 7 : DISTRIBUTION (%) OF HOUSEHOLDS BY LITERACY STATUS OF ADULT WOMEN**"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> lines = markdown_lines(c.file);
    EXPECT_EQ(headings_of(lines), c.headings);
    for (const std::string& wanted : c.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << wanted;
  }
}

// A line of one item `width` wide at x, 10 points high at y, set in from the region's edge by
// `indent`.
types::ProjectedLine set_line(std::string text, float x, float width, float y, float indent, bool bold) {
  types::TextItem it = tables::testing::item(std::move(text), x, width, {}, y, 10);
  it.fontName = bold ? "Helvetica-Bold" : "Helvetica";
  types::ProjectedLine line = tables::testing::line({it}, bold);
  line.indent = indent;
  return line;
}

// A title set over two lines, the second shorter and centred under the first, is one block: a
// heading, or a bold paragraph when it is a caption. A plain line set in under a bold one, or a
// paragraph's first line set in under the last one of the paragraph before, starts a block.
TEST(TwoLineTitles, CentredSecondLineGoesOnWithTheTitle) {
  const auto classify = [](std::vector<types::ProjectedLine> lines) {
    const types::ParsedPage page = tables::testing::parsed_page({});
    return classify::testing::tags(
        classify::classify_region(lines, {}, page, {}, {}, {}, false, false, std::vector<tables::TableRun>{}));
  };
  const auto title = [](std::string first, bool bold_second) {
    return std::vector<types::ProjectedLine>{set_line(std::move(first), 125.9f, 361, 376.6f, 35.1f, true),
                                             set_line("ADULT WOMEN", 267.4f, 78, 388.5f, 176.7f, bold_second)};
  };
  using Tags = std::vector<std::string>;
  EXPECT_EQ(classify(title("DISTRIBUTION OF HOUSEHOLDS BY LITERACY STATUS OF", true)),
            (Tags{"H1:DISTRIBUTION OF HOUSEHOLDS BY LITERACY STATUS OF ADULT WOMEN"}));
  EXPECT_EQ(classify(title("Table 7 : DISTRIBUTION OF HOUSEHOLDS BY LITERACY STATUS OF", true)),
            (Tags{"P:Table 7 : DISTRIBUTION OF HOUSEHOLDS BY LITERACY STATUS OF ADULT WOMEN"}));
  EXPECT_EQ(classify(title("DISTRIBUTION OF HOUSEHOLDS BY LITERACY STATUS OF", false)),
            (Tags{"H1:DISTRIBUTION OF HOUSEHOLDS BY LITERACY STATUS OF", "P:ADULT WOMEN"}));
  EXPECT_EQ(classify({set_line("the last line of a paragraph that ends here.", 72, 200, 100, 0, false),
                      set_line("A new paragraph set in.", 87, 110, 112, 15, false)}),
            (Tags{"P:the last line of a paragraph that ends here.", "P:A new paragraph set in."}));
}

}  // namespace
}  // namespace quorrel::markdown_layout::headings
