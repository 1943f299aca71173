// qprobe tables on real tables, checked against the reference tables shipped with them (cells
// compared with white space collapsed): --ruled on ruled tables, and without it the ruled and text
// tables of a page reconciled. Also the layout-complexity line that qprobe tables and qprobe parse
// both print for a page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/csv_rows.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/split_table_page.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string collapsed(const std::string& text) {
  std::istringstream words(text);
  std::string out;
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

struct Probe {
  std::vector<Rows> tables;  // header and body rows of each table
  std::size_t rects = 0;
};

Probe probe(const std::string& file, bool ruled = true) {
  std::vector<std::string> args = {"tables", zyvocr::testing::testData(file).string(), "1"};
  if (ruled) args.emplace_back("--ruled");
  const auto result = zyvocr::testing::runProgram(qprobePath(), args);
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  Probe out;
  std::istringstream lines(result.stdoutText);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("ruled table ") || line.starts_with("table ")) out.tables.emplace_back();
    if (line.starts_with("rect ")) ++out.rects;
    if (!line.starts_with("row\t") && !line.starts_with("header\t")) continue;
    std::vector<std::string> cells;
    std::istringstream fields(line.substr(line.find('\t') + 1));
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    if (line.back() == '\t') cells.emplace_back();
    out.tables.back().push_back(cells);
  }
  return out;
}

// Rows first .. last (from 1) of the reference table, white space collapsed.
Rows reference(const std::string& file, std::size_t first, std::size_t last) {
  const Rows all = zyvocr::testing::csvRows(zyvocr::testing::readFile(zyvocr::testing::testData(file)));
  Rows out;
  for (std::size_t r = first - 1; r < last && r < all.size(); ++r) {
    std::vector<std::string> row;
    for (const auto& cell : all[r]) row.push_back(collapsed(cell));
    out.push_back(row);
  }
  return out;
}

bool holds_in_order(const Rows& table, const Rows& wanted) {
  for (std::size_t start = 0; start + wanted.size() <= table.size(); ++start) {
    if (Rows(table.begin() + static_cast<std::ptrdiff_t>(start),
             table.begin() + static_cast<std::ptrdiff_t>(start + wanted.size())) == wanted) {
      return true;
    }
  }
  return false;
}

TEST(QprobeTables, FullyRuledTableHoldsEveryDataRow) {
  const Probe found = probe("camelot/column_span_1.pdf");
  ASSERT_EQ(found.tables.size(), 1u);
  for (const auto& row : found.tables[0]) EXPECT_EQ(row.size(), 8u);
  EXPECT_TRUE(holds_in_order(found.tables[0], reference("camelot/column_span_1-data-camelot-page-1-table-1.csv", 4, 50)));
  EXPECT_EQ(found.rects, 1u);
}

TEST(QprobeTables, EveryRuledTableGivesARectangle) {
  const Probe found = probe("camelot/twotables_2.pdf");
  EXPECT_FALSE(found.tables.empty());
  EXPECT_EQ(found.rects, found.tables.size());
}

// Horizontal rules only: the table comes from the text alone.
TEST(QprobeTables, TextTableBetweenHorizontalRules) {
  const Probe found = probe("camelot/population_growth.pdf", false);
  ASSERT_EQ(found.tables.size(), 1u);
  for (const auto& row : found.tables[0]) EXPECT_EQ(row.size(), 7u);
  const std::string csv = "camelot/population_growth-data-camelot-page-1-table-1.csv";
  EXPECT_TRUE(holds_in_order(found.tables[0], reference(csv, 4, 5)));
  // Row 6 has a lone '-' set flush right in its column, far from the column's left edges: the
  // union of the runs above and below it cannot place it and keeps its text whole in the first
  // cell. Every row after it, 'ALL INDIA' included, is in order.
  EXPECT_TRUE(holds_in_order(found.tables[0], reference(csv, 7, 39)));
}

// The text reading of a ruled table is no richer than the ruled one, which stays.
TEST(QprobeTables, RuledFilesGiveTheirRuledTablesWithTextTablesToo) {
  const Probe found = probe("camelot/column_span_1.pdf", false);
  EXPECT_FALSE(found.tables.empty());
  EXPECT_EQ(found.tables, probe("camelot/column_span_1.pdf").tables);
}

// Two tables whose cells are white boxes on a white page: only the black rules are drawn, so the
// ruled reading sees two tables with their number columns unruled, and the text reading, richer,
// gives each table every data row in its eight columns.
TEST(QprobeTables, TwoTablesOnWhiteCellBoxesComeOutApart) {
  EXPECT_EQ(probe("camelot/twotables_2.pdf").tables.size(), 2u);
  const Probe found = probe("camelot/twotables_2.pdf", false);
  ASSERT_EQ(found.tables.size(), 2u);
  for (std::size_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t + 1);
    const std::string csv = "camelot/twotables_2-data-camelot-page-1-table-" + std::to_string(t + 1) + ".csv";
    EXPECT_TRUE(holds_in_order(found.tables[t], reference(csv, 3, 13)));
  }
}

// The commands that print a page's "layout ..." line: qprobe tables in both modes, and qprobe parse.
const std::vector<std::vector<std::string>> kLayoutCommands = {{"tables", "1", "--ruled"}, {"tables", "1"}, {"parse"}};

// The first page's "layout ..." line from `command` (its name, then what follows the file).
std::string layout_of(const std::vector<std::string>& command, const std::string& path) {
  std::vector<std::string> args = {command[0], path};
  args.insert(args.end(), command.begin() + 1, command.end());
  const auto result = zyvocr::testing::runProgram(qprobePath(), args);
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  std::istringstream lines(result.stdoutText);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("layout ")) return line;
  }
  return "";
}

TEST(QprobeTables, LayoutComplexityOfTablePages) {
  const std::string ruled = zyvocr::testing::testData("camelot/column_span_1.pdf").string();
  const std::string text = zyvocr::testing::testData("camelot/population_growth.pdf").string();
  for (const auto& command : kLayoutCommands) {
    SCOPED_TRACE(command.back());
    const std::string ruled_layout = layout_of(command, ruled);
    EXPECT_NE(ruled_layout.find(" ruled 1 "), std::string::npos) << ruled_layout;
    EXPECT_NE(ruled_layout.find(" columns 1 "), std::string::npos) << ruled_layout;
    EXPECT_TRUE(ruled_layout.ends_with(" complex yes reasons table-likely")) << ruled_layout;
    if (command.back() == "--ruled") continue;
    const std::string text_layout = layout_of(command, text);
    EXPECT_NE(text_layout.find(" ruled 0 "), std::string::npos) << text_layout;
    EXPECT_EQ(text_layout.find(" text-runs 0 "), std::string::npos) << text_layout;
    EXPECT_NE(text_layout.find("reasons table-likely"), std::string::npos) << text_layout;
  }
}

TEST(QprobeTables, TwoColumnTextPageIsMultiColumn) {
  // Two columns of 30 lines of prose each, 250 points wide, 12 points apart.
  std::string content;
  for (int column = 0; column < 2; ++column) {
    for (int line = 0; line < 30; ++line) {
      content += "BT /F1 10 Tf " + std::to_string(column == 0 ? 60 : 330) + " " + std::to_string(720 - 12 * line) +
                 " Td (the quick brown fox jumps over the lazy dog, " + std::to_string(line) + ") Tj ET\n";
    }
  }
  auto pdf = zyvocr::testing::onePageDocument("/MediaBox [0 0 612 792]", content, "/Font << /F1 5 0 R >>");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const zyvocr::testing::ScratchDir dir;
  zyvocr::testing::writeFile(dir / "columns.pdf", pdf.build());
  for (const auto& command : kLayoutCommands) {
    SCOPED_TRACE(command.back());
    const std::string layout = layout_of(command, (dir / "columns.pdf").string());
    EXPECT_NE(layout.find("layout columns 2 "), std::string::npos) << layout;
    EXPECT_TRUE(layout.ends_with(" complex yes reasons multi-column")) << layout;
  }
}

TEST(QprobeTables, TableSplitBetweenRegionsComesBackWhole) {
  const zyvocr::testing::ScratchDir dir;
  zyvocr::testing::writeFile(dir / "split.pdf", zyvocr::testing::split_table_pdf());
  const auto result = zyvocr::testing::runProgram(qprobePath(), {"tables", (dir / "split.pdf").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_NE(result.stdoutText.find("cross-region merge 1: lines 1..13 -> 6 fused rows, 1 runs\n"), std::string::npos)
      << result.stdoutText;
  // Every row in order, the first as header or row.
  std::size_t at = result.stdoutText.find("table 1 lines 0..6 of merge 1 ");
  ASSERT_NE(at, std::string::npos) << result.stdoutText;
  for (const auto& [label, value] : zyvocr::testing::kSplitTableRows) {
    at = result.stdoutText.find("\t" + std::string(label) + "\t" + value + "\n", at);
    ASSERT_NE(at, std::string::npos) << label << "\n" << result.stdoutText;
  }
}

TEST(QprobeTables, AsksForOnePage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"tables"}, {"tables", "x.pdf", "0", "--ruled"}, {"tables", "x.pdf", "0"},
        {"tables", "x.pdf", "1", "2", "--ruled"}}) {
    EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), args).exitStatus, 2) << args.size();
  }
}

}  // namespace
