// qprobe screenshot end to end: the PNG files it writes, its lines, the settings read with --set,
// and a page out of range skipped with its "[render]" line even when quiet.
#include <string>

#include <gtest/gtest.h>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

TEST(QprobeScreenshot, WritesPngsAndSkipsPagesOutOfRange) {
  zyvocr::testing::ScratchDir dir;
  zyvocr::testing::writeFile(dir / "doc.pdf", zyvocr::testing::textDocument(8).build());
  const auto run = zyvocr::testing::runProgram(
      qprobePath(), {"screenshot", (dir / "doc.pdf").string(), "2,9,2", "--out", dir.path().string(), "--set",
                     "continue_on_page_error=true", "--set", "quiet=true", "--set", "dpi=150"});
  ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText,
            "[render] page 9 failed: page 9 out of range (document has 8 pages) \u2014 skipping its screenshot "
            "(continue_on_page_error)\n");
  const std::string first = (dir / "page-2.png").string();
  const std::string again = (dir / "page-2-2.png").string();
  // "Page 2" in black text: not solid.
  EXPECT_EQ(run.stdoutText, "page 2 width 1275 height 1650 solid false png " + first +
                                "\npage 2 width 1275 height 1650 solid false png " + again + "\n");
  EXPECT_EQ(zyvocr::testing::readFile(first).substr(0, 4), "\x89PNG");
  EXPECT_EQ(zyvocr::testing::readFile(first), zyvocr::testing::readFile(again));

  const auto failed = zyvocr::testing::runProgram(qprobePath(), {"screenshot", (dir / "doc.pdf").string(), "0",
                                                                 "--out", dir.path().string()});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.stderrText, "qprobe: page 0 out of range (document has 8 pages)\n");
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"screenshot", (dir / "doc.pdf").string(), "1,x"}).exitStatus, 2);
}

}  // namespace
