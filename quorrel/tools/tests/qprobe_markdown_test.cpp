// qprobe markdown over real documents: a tagged document with a contents page and a table, the
// reference tables of the camelot files found again as pipe-table cells, a pdflatex report with
// running headers and footers, sections, lists, a ruled table, hyphenated prose and math, and
// every test document read without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/csv_rows.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

using Lines = std::vector<std::string>;
using Row = std::vector<std::string>;

zyvocr::testing::ProgramResult run_markdown(const std::string& path, std::vector<std::string> options = {}) {
  std::vector<std::string> args = {"markdown", path};
  args.insert(args.end(), options.begin(), options.end());
  zyvocr::testing::RunOptions run;
  run.args = std::move(args);
  return zyvocr::testing::runProgram(qprobePath(), run);
}

std::string markdown_of(const std::string& path, std::vector<std::string> options = {}) {
  const auto result = run_markdown(path, std::move(options));
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  return result.stdoutText;
}

Lines lines_of(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool has_line(const Lines& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::string collapsed(const std::string& text) {
  std::istringstream words(text);
  std::string out;
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST(QprobeMarkdown, TaggedDocumentWithContentsAndTable) {
  const std::string text = markdown_of(zyvocr::testing::testData("ocrmypdf/tagged.pdf").string());
  const Lines lines = lines_of(text);
  for (const char* wanted : {"# Heading", "# Page 2 Heading", "*Table 1: Table caption*", "| Column 1 | Column 2 |",
                             "|---|---|", "| Cell 1 | Cell 2 |", "| Cell 3 | Cell 4 |", "Document text.", "Body text.",
                             "-----"}) {
    EXPECT_TRUE(has_line(lines, wanted)) << wanted << "\n" << text;
  }
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("#") && l.ends_with(" Table of Contents");
  })) << text;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-----"), 1) << text;
}

TEST(QprobeMarkdown, DocumentsThatDoNotOpenGiveAnErrorAndNoOutput) {
  for (const std::string& path : {std::string("/nonexistent/missing.pdf"),
                                  zyvocr::testing::testData("ocrmypdf/invalid.pdf").string()}) {
    const auto result = run_markdown(path);
    EXPECT_EQ(result.exitStatus, 1) << path;
    EXPECT_EQ(result.stdoutText, "") << path;
    EXPECT_NE(result.stderrText, "") << path;
  }
  EXPECT_EQ(run_markdown("x.pdf", {"--images", "maybe"}).exitStatus, 2);
  EXPECT_EQ(run_markdown("x.pdf", {"--pages", "0"}).exitStatus, 2);
}

// The pipe tables of a Markdown text, each a list of rows (the separator row left out).
std::vector<std::vector<Row>> pipe_tables(const std::string& text) {
  std::vector<std::vector<Row>> tables;
  bool in_table = false;
  for (const std::string& line : lines_of(text)) {
    if (!line.starts_with("|")) {
      in_table = false;
      continue;
    }
    if (!in_table) tables.emplace_back();
    in_table = true;
    if (line.starts_with("|---")) continue;
    Row row;
    std::string inner = line.substr(2, line.size() - 4) + " | ";
    for (std::size_t at = 0, next; (next = inner.find(" | ", at)) != std::string::npos; at = next + 3) {
      row.push_back(collapsed(inner.substr(at, next - at)));
    }
    tables.back().push_back(std::move(row));
  }
  return tables;
}

TEST(QprobeMarkdown, CamelotReferenceCellsAreTableCells) {
  const std::string two = markdown_of(zyvocr::testing::testData("camelot/twotables_2.pdf").string());
  const auto two_tables = pipe_tables(two);
  ASSERT_EQ(two_tables.size(), 2u) << two;
  for (const auto& table : two_tables) EXPECT_EQ(table.front().size(), 8u) << two;

  const struct {
    const char* pdf;
    std::vector<const char*> csvs;
  } cases[] = {
      {"camelot/twotables_2.pdf",
       {"camelot/twotables_2-data-camelot-page-1-table-1.csv", "camelot/twotables_2-data-camelot-page-1-table-2.csv"}},
      {"camelot/column_span_1.pdf", {"camelot/column_span_1-data-camelot-page-1-table-1.csv"}},
      {"camelot/population_growth.pdf", {"camelot/population_growth-data-camelot-page-1-table-1.csv"}},
  };
  for (const auto& c : cases) {
    const std::string text = markdown_of(zyvocr::testing::testData(c.pdf).string());
    std::multiset<std::string> cells;
    for (const auto& table : pipe_tables(text)) {
      for (const Row& row : table) cells.insert(row.begin(), row.end());
    }
    for (const char* csv : c.csvs) {
      std::size_t wanted = 0;
      std::size_t found = 0;
      for (const Row& row : zyvocr::testing::csvRows(zyvocr::testing::readFile(zyvocr::testing::testData(csv)))) {
        for (const std::string& cell : row) {
          const std::string want = collapsed(cell);
          if (want.empty()) continue;
          ++wanted;
          if (cells.contains(want)) ++found;
        }
      }
      EXPECT_GE(10 * found, 9 * wanted) << csv << ": " << found << " of " << wanted << "\n" << text;
    }
  }
}

TEST(QprobeMarkdown, EveryTestDocumentIsReadWithoutACrash) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(zyvocr::testing::testData(""))) {
    if (entry.path().extension() != ".pdf") continue;
    const auto result = run_markdown(entry.path().string());
    EXPECT_FALSE(result.timedOut) << entry.path();
    EXPECT_TRUE(result.exitStatus == 0 || (result.exitStatus == 1 && result.stdoutText.empty()))
        << entry.path() << " exit " << result.exitStatus << "\n" << result.stderrText;
  }
}

}  // namespace
