// Sources whose page tree claims a page count its pages do not have (billions, or below zero): the
// searchable PDF written from them claims exactly the pages it has, and qpdf finds nothing wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

TEST(BrokenPageCount, TheOutputCountsItsOwnPages) {
  const testing::ScratchDir home;
  const testing::ScratchDir tmp;
  for (const char* name : {"review/hostile/count-huge.pdf", "review/hostile/count-negative.pdf"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path output = home.path() / "out.pdf";
    testing::RunOptions options;
    options.args = {"--input", testing::testData(name).string(), "--output", output.string(), "--force", "--silent"};
    options.env = {{"HOME", home.path().string()},
                   {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
                   {"TMPDIR", tmp.path().string()}};
    const auto run = testing::runProgram(testing::binaryDir() / "ZyvOCRHelper" / "zyvocr", options);
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
    const auto pages = testing::runProgram("/usr/bin/qpdf", {"--show-npages", output.string()});
    EXPECT_EQ(pages.stdoutText, "1\n");
    const auto check = testing::runProgram("/usr/bin/qpdf", {"--check", output.string()});
    EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
  }
}

}  // namespace
}  // namespace zyvocr
