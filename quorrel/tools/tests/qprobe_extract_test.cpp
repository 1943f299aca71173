// qprobe extract: the switches reach the page driver and its results are printed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/tempfile/tempfile.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

using zyvocr::testing::RunOptions;
using zyvocr::testing::runProgram;

TEST(QprobeExtract, WantedPagesInOrderWithPageErrorsAndFlattenedPages) {
  const zyvocr::testing::ScratchDir dir;
  const auto ten = dir / "ten.pdf";
  zyvocr::testing::writeFile(ten, zyvocr::testing::textDocument(10).build());
  // The list is out of order, repeats page 2 and names page 99 of a ten-page document; the run
  // must still succeed, start its output with page 2 and print page 5 after it.
  const auto picked = runProgram(qprobePath(), {"extract", ten.string(), "--pages", "5,2,2,99", "--metadata"});
  ASSERT_EQ(picked.exitStatus, 0) << picked.stderrText;
  const std::string& out = picked.stdoutText;
  EXPECT_EQ(out.find("page 2 width 612 height 792 label - bounds -\n1 text items\n\"Page 2\" x 72 "), 0u) << out;
  EXPECT_NE(out.find("\npage 5 width 612 "), std::string::npos);
  // The codes spell "Page 5": 80 is P, 97 a, 103 g, 101 e, 32 the space and 53 the digit 5.
  EXPECT_NE(out.find(" trailingSpaceGenerated false codes 80 97 103 101 32 53\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("page 1 "), std::string::npos);
  // The two headings follow each other directly, so no flattened page is listed.
  EXPECT_NE(out.find("\nflattened pages:\nimage errors: 0\n"), std::string::npos) << out;

  const auto broken = dir / "broken.pdf";
  zyvocr::testing::writeFile(broken, zyvocr::testing::pageTreeWithBadKids().build());
  // With --continue the failures of pages 1 and 2 do not fail the run: page 3 opens the output,
  // and the errors follow it in page order.
  const auto skipped = runProgram(qprobePath(), {"extract", broken.string(), "--limit", "3", "--continue"});
  ASSERT_EQ(skipped.exitStatus, 0) << skipped.stderrText;
  EXPECT_EQ(skipped.stdoutText.find("page 3 width 612"), 0u) << skipped.stdoutText;
  EXPECT_NE(skipped.stdoutText.find("page error 1: PDF error: page not found\n"
                                    "page error 2: PDF error: page not found\n"),
            std::string::npos);
  // Without --continue the first failure ends the run, and standard output must be empty, so page
  // 3 is not printed either.
  const auto stopped = runProgram(qprobePath(), {"extract", broken.string(), "--limit", "3"});
  EXPECT_EQ(stopped.exitStatus, 1);
  EXPECT_EQ(stopped.stdoutText, "");
  EXPECT_EQ(stopped.stderrText, "qprobe: PDF error: page not found\n");
}

TEST(QprobeExtract, EverySwitchOnASharedPdfAndImagesWritten) {
  const zyvocr::testing::ScratchDir dir;
  const auto images = dir / "images";
  const auto all = runProgram(qprobePath(), {"extract", zyvocr::testing::testData("ocrmypdf/tagged.pdf").string(),
                                           "--continue", "--metadata", "--words", "--images", images.string(),
                                           "--annotations", "--forms", "--structure", "--vector", "--bounds", "--links"});
  ASSERT_EQ(all.exitStatus, 0) << all.stderrText;
  // The leading line breaks tie each part to the start of a line. Switches without a part here,
  // such as --annotations, --bounds and --links, need only be accepted.
  for (const char* part : {"\nstructure tree: 1 roots\n", "\n0 form fields\n", "\nvector graphics: ", "\n  word \"Table\"",
                           "\nflattened pages:\n"}) {
    EXPECT_NE(all.stdoutText.find(part), std::string::npos) << part;
  }
  // Nothing in the test creates this folder, so its presence shows that the command did.
  EXPECT_TRUE(std::filesystem::is_directory(images));
}

TEST(QprobeExtract, RefusesBadArguments) {
  // Status 2 stands for refused arguments, 1 for a run that fails. The test creates no x.pdf, so a
  // 2 shows that the arguments were judged before the file mattered. The cases are no file, an
  // empty list item, page 0, a negative limit, an option without its value and an unknown option.
  for (const auto& args : std::vector<std::vector<std::string>>{{"extract"},
                                                                {"extract", "x.pdf", "--pages", "1,,2"},
                                                                {"extract", "x.pdf", "--pages", "0"},
                                                                {"extract", "x.pdf", "--limit", "-1"},
                                                                {"extract", "x.pdf", "--images"},
                                                                {"extract", "x.pdf", "--bogus"}}) {
    EXPECT_EQ(runProgram(qprobePath(), args).exitStatus, 2) << args.back();
  }
  const auto missing = runProgram(qprobePath(), {"extract", "/nonexistent/x.pdf"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.stderrText.rfind("qprobe: ", 0), 0u);

  // A pipe without a writer fails at once instead of holding the open (and the PDFium lock).
  const auto folder = zyvocr::base::tempfile::TempDir::create("qprobe-test");
  const std::string fifo = (folder / "f").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RunOptions options;
  options.args = {"extract", fifo};
  // Opening a FIFO for reading normally blocks until a writer appears; the limit turns such a hang
  // into a failed timedOut check.
  options.timeout = std::chrono::seconds(20);
  const auto piped = runProgram(qprobePath(), options);
  EXPECT_FALSE(piped.timedOut);
  EXPECT_EQ(piped.exitStatus, 1);
  EXPECT_NE(piped.stderrText.find("invalid PDF format"), std::string::npos) << piped.stderrText;
}

}  // namespace
