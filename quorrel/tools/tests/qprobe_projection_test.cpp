// qprobe grid, lines, regions and project on real pages: m27.pdf is a landscape listing stored with
// /Rotate 90, so its text only reads when extraction and projection honour the rotation; the
// camelot lattice tables are ruled, so their rectangles reach the reading order.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The first line holding all the parts, in this order; empty when none does.
std::string line_with(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& line : lines_of(text)) {
    std::size_t at = 0;
    bool all = true;
    for (const std::string& part : parts) {
      at = line.find(part, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += part.size();
    }
    if (all) return line;
  }
  return {};
}

TEST(QprobeProjection, RotatedListingReadsUpright) {
  const std::string pdf = zyvocr::testing::testData("camelot/m27.pdf").string();
  const std::vector<std::string> row = {"648765", "ALLEGIANT AIR LLC", "2014/12/03"};

  const auto grid = zyvocr::testing::runProgram(qprobePath(), {"grid", pdf, "1"});
  ASSERT_EQ(grid.exitStatus, 0) << grid.stderrText;
  EXPECT_FALSE(line_with(grid.stdoutText, row).empty()) << grid.stdoutText;

  const auto lines = zyvocr::testing::runProgram(qprobePath(), {"lines", pdf, "1"});
  ASSERT_EQ(lines.exitStatus, 0) << lines.stderrText;
  const std::string line = line_with(lines.stdoutText, row);
  EXPECT_EQ(line.rfind("\"648765 AAA ALLEGIANT AIR ALLEGIANT AIR LLC", 0), 0u) << lines.stdoutText;
  EXPECT_NE(line.find(" box "), std::string::npos);
  EXPECT_NE(line.find(" anchor left "), std::string::npos);
  EXPECT_NE(line.find(" region /"), std::string::npos);

  // The listing is one region; the page footer is cut off below it.
  const auto regions = zyvocr::testing::runProgram(qprobePath(), {"regions", pdf, "1"});
  ASSERT_EQ(regions.exitStatus, 0) << regions.stderrText;
  const std::vector<std::string> tree = lines_of(regions.stdoutText);
  ASSERT_EQ(tree.size(), 3u) << regions.stdoutText;
  EXPECT_EQ(tree[0].rfind("/ split horizontal box ", 0), 0u);
  EXPECT_NE(tree[2].find("/1 leaf box "), std::string::npos);
  EXPECT_NE(tree[2].find("first \"Page 1 of 151\""), std::string::npos);

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"lines", pdf, "0"}, {"regions", pdf}, {"grid", pdf, "x"}}) {
    EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), args).exitStatus, 2);
  }
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"grid", pdf, "3"}).exitStatus, 1);
}

struct Box {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  bool holds(float px, float py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
};

struct PrintedLine {
  std::string text;  // as printed, quotes included
  std::string region;
  Box box;
  bool in_figure = false;

  float centre_x() const { return box.x + box.width / 2; }
  float centre_y() const { return box.y + box.height / 2; }
};

struct PrintedPage {
  float width = 0;
  float height = 0;
  std::string grid;
  std::vector<PrintedLine> lines;
  std::vector<Box> figures;
  std::vector<Box> tables;
};

Box box_from(std::istringstream& in) {
  Box box;
  in >> box.x >> box.y >> box.width >> box.height;
  return box;
}

// The pages `qprobe project` printed, read back by the first word of each record.
std::vector<PrintedPage> projected_pages(const std::string& out) {
  std::vector<PrintedPage> pages;
  bool in_grid = false;
  for (const std::string& line : lines_of(out)) {
    if (in_grid) {
      if (line == "end grid") {
        in_grid = false;
      } else {
        pages.back().grid += line + "\n";
      }
      continue;
    }
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "page") {
      PrintedPage page;
      std::string skip;
      in >> skip >> skip >> page.width >> skip >> page.height;
      pages.push_back(page);
    } else if (pages.empty()) {
      ADD_FAILURE() << "a record before the first page: " << line;
    } else if (word == "grid") {
      in_grid = true;
    } else if (word == "line") {
      const std::size_t region = line.rfind(" region ");
      EXPECT_NE(region, std::string::npos) << line;
      PrintedLine printed;
      printed.text = line.substr(5, region - 5);
      std::istringstream rest(line.substr(region));
      std::string flag;
      rest >> word >> printed.region >> word;
      printed.box = box_from(rest);
      rest >> word >> flag;
      EXPECT_EQ(word, "in_figure") << line;
      printed.in_figure = flag == "yes";
      pages.back().lines.push_back(printed);
    } else if (word == "figure") {
      pages.back().figures.push_back(box_from(in));
    } else if (word == "table") {
      pages.back().tables.push_back(box_from(in));
    }
  }
  return pages;
}

const PrintedLine* line_starting(const PrintedPage& page, const std::string& start) {
  for (const PrintedLine& line : page.lines) {
    if (line.text.rfind("\"" + start, 0) == 0) return &line;
  }
  return nullptr;
}

// Each ruled page has a table rectangle around its tables, and the reading order never splits it:
// every line whose centre lies inside one rectangle has the same region path.
TEST(QprobeProjection, RuledTablesStayInOneRegion) {
  struct Case {
    const char* file;
    std::vector<std::string> table_rows;  // the starts of lines in the tables, first and last rows
  };
  const std::vector<Case> cases = {
      {"camelot/column_span_1.pdf", {"1. 1967 4999", "47. 2013 12288"}},
      {"camelot/twotables_2.pdf", {"Kerala 2400 7.2", "Pooled 23889 30.9", "Kerala 2400 8.8", "Pooled 23889 47.7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string pdf = zyvocr::testing::testData(c.file).string();
    const auto run = zyvocr::testing::runProgram(qprobePath(), {"project", pdf});
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
    const std::vector<PrintedPage> pages = projected_pages(run.stdoutText);
    ASSERT_EQ(pages.size(), 1u) << run.stdoutText;
    const PrintedPage& page = pages.front();
    ASSERT_FALSE(page.tables.empty()) << run.stdoutText;
    for (const std::string& row : c.table_rows) {
      const PrintedLine* line = line_starting(page, row);
      ASSERT_NE(line, nullptr) << row << "\n" << run.stdoutText;
      EXPECT_TRUE(std::any_of(page.tables.begin(), page.tables.end(),
                              [&](const Box& table) { return table.holds(line->centre_x(), line->centre_y()); }))
          << line->text;
    }
    for (const Box& table : page.tables) {
      std::set<std::string> regions;
      for (const PrintedLine& line : page.lines) {
        if (table.holds(line.centre_x(), line.centre_y())) regions.insert(line.region);
      }
      EXPECT_EQ(regions.size(), 1u) << run.stdoutText;
    }
  }

  // qprobe lines projects through the same driver: the rows inside a figure are figure text,
  // and the first row of the first table shares its region with the last row of the second.
  const std::string pdf = zyvocr::testing::testData("camelot/twotables_2.pdf").string();
  const auto lines = zyvocr::testing::runProgram(qprobePath(), {"lines", pdf, "1"});
  ASSERT_EQ(lines.exitStatus, 0) << lines.stderrText;
  const std::string kerala = line_with(lines.stdoutText, {"\"Kerala 2400 7.2", " figure "});
  const std::string pooled = line_with(lines.stdoutText, {"\"Pooled 23889 47.7", " figure "});
  ASSERT_FALSE(kerala.empty()) << lines.stdoutText;
  ASSERT_FALSE(pooled.empty()) << lines.stdoutText;
  EXPECT_EQ(kerala.substr(kerala.rfind(" region ")), pooled.substr(pooled.rfind(" region "))) << lines.stdoutText;
}

// Both pages of the /Rotate 90 listing come out upright: landscape, their rows read left to right.
TEST(QprobeProjection, RotatedPagesProjectUpright) {
  const std::string pdf = zyvocr::testing::testData("camelot/m27.pdf").string();
  const auto run = zyvocr::testing::runProgram(qprobePath(), {"project", pdf});
  ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
  const std::vector<PrintedPage> pages = projected_pages(run.stdoutText);
  ASSERT_EQ(pages.size(), 2u) << run.stdoutText;
  const std::vector<std::vector<std::string>> rows = {{"648765 AAA", "ALLEGIANT AIR LLC", "2014/12/03"},
                                                      {"632426 BAW", "BELLAROMA LLC", "2014/05/16"}};
  for (std::size_t k = 0; k < pages.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const PrintedPage& page = pages[k];
    EXPECT_EQ(page.width, 792);
    EXPECT_EQ(page.height, 612);
    EXPECT_FALSE(line_with(page.grid, rows[k]).empty()) << page.grid;
    const PrintedLine* line = line_starting(page, rows[k].front());
    ASSERT_NE(line, nullptr) << run.stdoutText;
    EXPECT_GT(line->box.width, 20 * line->box.height);
  }
  // One page alone, and the wrong page numbers.
  const auto second = zyvocr::testing::runProgram(qprobePath(), {"project", pdf, "2"});
  ASSERT_EQ(second.exitStatus, 0) << second.stderrText;
  ASSERT_EQ(projected_pages(second.stdoutText).size(), 1u);
  EXPECT_EQ(second.stdoutText.rfind("page 2 width 792 height 612\n", 0), 0u);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"project", pdf, "0"}).exitStatus, 2);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"project"}).exitStatus, 2);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"project", pdf, "3"}).exitStatus, 1);
}

}  // namespace
