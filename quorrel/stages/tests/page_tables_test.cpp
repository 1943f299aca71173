// The tables of real pages, extracted and projected as a Markdown parse does: the cells each file
// is known to hold.
#include "quorrel/stages/page_tables.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/stages/project.h"
#include "tests/support/testdata.h"

namespace quorrel::stages {
namespace {

namespace blocks = markdown_layout::blocks;
using Row = std::vector<std::string>;

// The text of one table, ready for comparison. A table without a header keeps nullopt, which
// differs from a header whose cells are empty.
struct FoundTable {
  std::optional<Row> header;
  std::vector<Row> rows;
};

// Collapses the whitespace of each cell, so the expected values do not depend on how a cell's text
// was spaced or broken. An empty cell stays in the row as an empty string, which keeps later cells
// at their column's index.
Row texts(const std::vector<blocks::Cell>& cells) {
  Row out;
  for (const blocks::Cell& cell : cells) out.push_back(markdown_layout::paragraphs::collapse_whitespace(cell.text));
  return out;
}

// Appends the run's table to the list. A run whose block is of another kind adds nothing, so the
// table counts checked below are counts of Table blocks alone.
void add(const markdown_layout::tables::TableRun& run, std::vector<FoundTable>& out) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr) return;
  FoundTable found;
  if (table->header) found.header = texts(*table->header);
  for (const auto& row : table->rows) found.rows.push_back(texts(row));
  out.push_back(std::move(found));
}

// Every table of every page, page after page: the reconciled ones, then those fused across regions.
std::vector<FoundTable> tables_in(const std::string& file) {
  // Declared before the document, so that it is destroyed after it: PDFium must stay initialised
  // while a document is open.
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document(zyvocr::testing::testData(file).string());
  extract::ExtractOptions options;
  options.word_boxes = true;
  extract::ExtractedPages extracted = extract::extract_pages_and_images(
      document, std::nullopt, static_cast<std::uint64_t>(document.page_count()), false, nullptr, options);
  std::vector<FoundTable> out;
  for (const types::ParsedPage& page : project(std::move(extracted.pages))) {
    const PageTables found = page_tables(page);
    for (const auto& run : found.tables) add(run, out);
    // Fused tables follow the page's reconciled ones, so t[0] in the checks is a fused table only
    // when the first page that yields a table has no reconciled one.
    for (const auto& merge : found.merges) {
      for (const auto& run : merge.runs) add(run, out);
    }
  }
  return out;
}

// Joins the cells for failure messages. An empty cell between filled ones shows as a gap: {"a",
// "", "b"} gives "a |  | b".
std::string shown(const Row& row) {
  std::string out;
  for (const std::string& cell : row) out += (out.empty() ? "" : " | ") + cell;
  return out;
}

// Labels header and body lines differently, so that a failure shows whether a line was taken for
// the header or for a row.
std::string shown(const std::vector<FoundTable>& tables) {
  std::string out;
  for (const FoundTable& t : tables) {
    out += "table\n";
    if (t.header) out += "  header " + shown(*t.header) + "\n";
    for (const Row& row : t.rows) out += "  row " + shown(row) + "\n";
  }
  return out;
}

// A row counts as empty when all its cells are empty strings, or when it has no cells. The header
// is not looked at, and a table without rows passes, so a check that needs rows must ask for them
// separately.
bool no_empty_row(const FoundTable& t) {
  for (const Row& row : t.rows) {
    bool any = false;
    for (const std::string& cell : row) any = any || !cell.empty();
    if (!any) return false;
  }
  return true;
}

// Each file comes with its own check, as some are pinned cell by cell and others by a single
// property. An ASSERT inside a check returns from that lambda only, so the remaining files still
// run.
TEST(PageTables, RealFilesKeepTheirRowsAndHeaders) {
  const struct {
    const char* file;
    std::function<void(const std::vector<FoundTable>&)> check;
  } cases[] = {
      {"review/tables/single_spaced_gaps.pdf",
       [](const std::vector<FoundTable>& t) {
         // An ASSERT, because the lines after it index t[0], which would be out of bounds for an
         // empty list.
         ASSERT_EQ(t.size(), 1u);
         EXPECT_EQ(t[0].header, (Row{"Country", "Capital", "Code", "Area"}));
         // The blank codes must keep their place: Germany has four cells with "" as the third, so
         // its area does not slide into the Code column.
         EXPECT_EQ(t[0].rows, (std::vector<Row>{{"France", "Paris", "FR", "551,695"},
                                                {"Germany", "Berlin", "", "357,022"},
                                                {"Italy", "Rome", "IT", "301,340"},
                                                {"Spain", "Madrid", "", "505,990"},
                                                {"Poland", "Warsaw", "PL", "312,696"},
                                                {"Austria", "Vienna", "", "83,879"}}));
       }},
      {"review/tables/stress_text.pdf",
       [](const std::vector<FoundTable>& t) {
         std::size_t rows = 0;
         // A header counts as one row, so the total does not depend on how the lines are split:
         // one table with a header and 139 rows gives 140, and so do two tables of 70 rows without
         // headers.
         for (const FoundTable& table : t) rows += table.rows.size() + (table.header ? 1 : 0);
         EXPECT_EQ(rows, 140u);
         ASSERT_FALSE(t.empty());
         ASSERT_GE(t[0].rows.size(), 2u);
         // The empty fourth cell keeps "v1.4" in the fifth column.
         EXPECT_EQ(t[0].rows[1], (Row{"v1.0", "v1.1", "v1.2", "", "v1.4", "v1.5"}));
       }},
      {"review/tables/white_cells_2col.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         // Comparing the optional with a Row also fails when there is no header, so presence and
         // text are checked together.
         EXPECT_EQ(t[0].header, (Row{"Step", "What to do"}));
       }},
      {"review/tables/stroked_2col.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         EXPECT_EQ(t[0].header, (Row{"Step", "What to do"}));
       }},
      {"review/tables/merged.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         EXPECT_EQ(t[0].header, (Row{"Region", "Revenue 2023", "Revenue 2024", "Growth"}));
         ASSERT_GE(t[0].rows.size(), 2u);
         EXPECT_EQ(t[0].rows[1][0], "North");
         // Guards against a merged cell leaving behind a row with no text.
         EXPECT_TRUE(no_empty_row(t[0]));
       }},
      {"review/tables/multiheader.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         EXPECT_EQ(t[0].header, (Row{"Product", "Net Sales", "Gross Sales", "Unit Price"}));
         ASSERT_FALSE(t[0].rows.empty());
         // With the first product at index 0, no part of the heading is left over as a body row.
         EXPECT_EQ(t[0].rows[0], (Row{"Widget", "1,200", "1,500", "12.00"}));
       }},
      {"review/tables/split_pitch14.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         ASSERT_FALSE(t[0].rows.empty());
         // The last row is the one compared, so a table cut short before its end fails here;
         // back() needs the non-empty check above it.
         EXPECT_EQ(t[0].rows.back(), (Row{"Home insurance", "60.00 EUR"}));
       }},
      {"review/tables/split_pitch26.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         ASSERT_FALSE(t[0].rows.empty());
         // The same last row as in the file before.
         EXPECT_EQ(t[0].rows.back(), (Row{"Home insurance", "60.00 EUR"}));
       }},
      {"review/tables/prose_in_frame.pdf",
       [](const std::vector<FoundTable>& t) {
         // Without this the loop would pass on an empty list and prove nothing.
         ASSERT_FALSE(t.empty());
         for (const FoundTable& table : t) EXPECT_TRUE(no_empty_row(table));
       }},
      {"camelot/twotables_2.pdf",
       [](const std::vector<FoundTable>& t) {
         // Both tables must carry the same eight-column header: "State", "n" and the six under the
         // merged cell.
         ASSERT_EQ(t.size(), 2u);
         for (const FoundTable& table : t) {
           ASSERT_TRUE(table.header);
           // "Literacy Status" heads all six columns of its merged cell.
           EXPECT_EQ(table.header, (Row{"State", "n", "Literacy Status Illiterate", "Literacy Status Read & Write",
                                        "Literacy Status 1-4 std.", "Literacy Status 5-8 std.",
                                        "Literacy Status 9-12 std.", "Literacy Status College"}));
         }
       }},
      {"camelot/column_span_1.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         // Two header rows, the sub-labels under two column groups, make one header.
         EXPECT_EQ(t[0].header, (Row{"Sl. No.", "Year", "Population (in Lakh)", "Accidental Deaths Incidence",
                                     "Accidental Deaths Rate", "Suicides Incidence", "Suicides Rate",
                                     "Percentage Population growth"}));
         ASSERT_GE(t[0].rows.size(), 2u);
         // Eight cells, one for each joined header label, so the values line up with the combined
         // header.
         EXPECT_EQ(t[0].rows[1], (Row{"1.", "1967", "4999", "126762", "25.4", "38829", "7.8", "2.2"}));
       }},
      {"camelot/population_growth.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_EQ(t.size(), 1u);
         // "-" stands right-aligned in its column: the row keeps its seven cells.
         const Row arunachal{"Arunachal Pradesh", "-", "38.91", "35.15", "36.83", "27.00", "25.92"};
         // Looks for the whole row at any position. Equality needs the same seven cells in order,
         // so a "-" merged into a neighbour or dropped would not match.
         EXPECT_NE(std::find(t[0].rows.begin(), t[0].rows.end(), arunachal), t[0].rows.end());
       }},
      {"camelot/missing_values.pdf",
       [](const std::vector<FoundTable>& t) {
         ASSERT_FALSE(t.empty());
         // Each group name heads its two columns; the second group's columns stay empty.
         EXPECT_EQ(t[0].header, (Row{"Indicators", "DLHS-4 (2012-13) TOTAL", "DLHS-4 (2012-13) RURAL",
                                     "DLHS-3 (2007-08) TOTAL", "DLHS-3 (2007-08) RURAL"}));
         ASSERT_GE(t[0].rows.size(), 2u);
         // The first group fills only columns 1 and 2, so the row's size is what shows that the
         // second group's two columns are still there.
         EXPECT_EQ(t[0].rows[1].size(), 5u);
         EXPECT_EQ(t[0].rows[1][1], "1.9");
         EXPECT_EQ(t[0].rows[1][2], "2.1");
         for (const FoundTable& table : t) {
           for (const Row& row : table.rows) {
             // Each label of the indicator list stays with its own values.
             EXPECT_LE(std::count_if(row.begin(), row.end(), [](const std::string& c) { return c.find("..") != std::string::npos; }), 1)
                 << shown(row);
             // The space drawn before each leader stays, however far the leader is kerned into it.
             for (const std::string& cell : row) {
               // Finds where the first leader of the cell begins. In "a .." that is index 2, and
               // the space must be at index 1; testing for leader > 0 first keeps the index from
               // wrapping below zero.
               const std::size_t leader = cell.find("..");
               if (leader == std::string::npos) continue;
               EXPECT_TRUE(leader > 0 && cell[leader - 1] == ' ') << cell;
             }
           }
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<FoundTable> found = tables_in(c.file);
    // Adds all the tables found to each failure message of the check, next to the file's name.
    SCOPED_TRACE(shown(found));
    c.check(found);
  }
}

}  // namespace
}  // namespace quorrel::stages
