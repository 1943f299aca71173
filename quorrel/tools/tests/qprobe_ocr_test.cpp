#include <gtest/gtest.h>

#include <string>

#include "base/tempfile/tempfile.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

// The developer's probe prints each word Tesseract reads as "x0 y0 x1 y1 confidence text".
TEST(QprobeOcr, PrintsTheWordsTesseractReadsWithBoxesAndConfidences) {
  const auto image = zyvocr::testing::testData("tesseract/phototest.tif");
  // A private data folder, so the run links the system's language pack there and not in $HOME.
  const auto tessdata = zyvocr::base::tempfile::TempDir::create("qprobe-tessdata");
  const auto run = zyvocr::testing::runProgram(
      qprobePath(), {"ocr", image.string(), "--lang", "eng", "--tessdata", tessdata.path().string()});
  ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
  EXPECT_NE(run.stdoutText.find(" quick\n"), std::string::npos) << run.stdoutText;
  EXPECT_NE(run.stdoutText.find(" brown\n"), std::string::npos) << run.stdoutText;
  EXPECT_EQ(run.stdoutText.rfind("36 92 96 116 0.9", 0), 0U) << run.stdoutText;
}

TEST(QprobeOcr, RefusesMixedEnginesAndUnreadableImages) {
  const auto mixed = zyvocr::testing::runProgram(
      qprobePath(), {"ocr", "x.png", "--tessdata", "/tmp", "--ocr-server", "http://127.0.0.1:9/ocr"});
  EXPECT_EQ(mixed.exitStatus, 2);
  EXPECT_NE(mixed.stderrText.find("usage: qprobe ocr"), std::string::npos);
  const auto missing = zyvocr::testing::runProgram(qprobePath(), {"ocr", "/nonexistent/page.png"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.stderrText, "qprobe: cannot decode the image /nonexistent/page.png\n");
}

}  // namespace
