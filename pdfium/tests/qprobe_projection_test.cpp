// qprobe grid, lines and regions on a real page: m27.pdf is a landscape listing stored with
// /Rotate 90, so its text only reads when extraction and projection honour the rotation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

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
  ZYV_SHARED_TESTDATA_OR_SKIP();
  const std::string pdf = zyvocr::testing::sharedTestdata("camelot/m27.pdf").string();
  const std::vector<std::string> row = {"648765", "ALLEGIANT AIR LLC", "2014/12/03"};

  const auto grid = zyvocr::testing::runProgram(ZYV_QPROBE, {"grid", pdf, "1"});
  ASSERT_EQ(grid.exitStatus, 0) << grid.stderrText;
  EXPECT_FALSE(line_with(grid.stdoutText, row).empty()) << grid.stdoutText;

  const auto lines = zyvocr::testing::runProgram(ZYV_QPROBE, {"lines", pdf, "1"});
  ASSERT_EQ(lines.exitStatus, 0) << lines.stderrText;
  const std::string line = line_with(lines.stdoutText, row);
  EXPECT_EQ(line.rfind("\"648765 AAA ALLEGIANT AIR ALLEGIANT AIR LLC", 0), 0u) << lines.stdoutText;
  EXPECT_NE(line.find(" box "), std::string::npos);
  EXPECT_NE(line.find(" anchor left "), std::string::npos);
  EXPECT_NE(line.find(" region /"), std::string::npos);

  // The listing is one region; the page footer is cut off below it.
  const auto regions = zyvocr::testing::runProgram(ZYV_QPROBE, {"regions", pdf, "1"});
  ASSERT_EQ(regions.exitStatus, 0) << regions.stderrText;
  const std::vector<std::string> tree = lines_of(regions.stdoutText);
  ASSERT_EQ(tree.size(), 3u) << regions.stdoutText;
  EXPECT_EQ(tree[0].rfind("/ split horizontal box ", 0), 0u);
  EXPECT_NE(tree[2].find("/1 leaf box "), std::string::npos);
  EXPECT_NE(tree[2].find("first \"Page 1 of 151\""), std::string::npos);

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"lines", pdf, "0"}, {"regions", pdf}, {"grid", pdf, "x"}}) {
    EXPECT_EQ(zyvocr::testing::runProgram(ZYV_QPROBE, args).exitStatus, 2);
  }
  EXPECT_EQ(zyvocr::testing::runProgram(ZYV_QPROBE, {"grid", pdf, "3"}).exitStatus, 1);
}

}  // namespace
