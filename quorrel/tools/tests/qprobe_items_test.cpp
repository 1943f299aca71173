/*
 * Writes a small generated PDF to a temporary folder, runs qprobe's items command on it and
 * compares the whole output, first merged into one item and then split by the metadata option. A
 * second test checks the exit statuses: 2 for arguments the command refuses, 1 for a file it
 * cannot read.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tempfile/tempfile.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

// "Hello" and "world" with a gap PDFium fills with a generated space.
std::string helloWorld() {
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(1);
  // The second Td moves 33 points from the start of "Hello", not from its end. "Hello" is 27.336
  // wide, so the gap before "world" is about 5.66 points.
  pdf.stream(5, "", "BT /F1 12 Tf 72 700 Td (Hello) Tj 33 0 Td (world) Tj ET");
  return pdf.build();
}

TEST(QprobeItems, OneItemWithoutMetadataTwoWithIt) {
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe-items");
  const auto pdf = dir / "hello.pdf";
  zyvocr::testing::writeFile(pdf, helloWorld());

  const auto plain = zyvocr::testing::runProgram(qprobePath(), {"items", pdf.string(), "1"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.stderrText;
  // The merged width runs from the start of "Hello" to the end of "world": 33 + 28.668 = 61.668.
  EXPECT_EQ(plain.stdoutText, "\"Hello world\" x 72 y 80.65997 w 61.668 h 14.028015 rot 0 font Helvetica size 12\n");

  const auto metadata =
      zyvocr::testing::runProgram(qprobePath(), {"items", pdf.string(), "1", "--metadata", "--words"});
  ASSERT_EQ(metadata.exitStatus, 0) << metadata.stderrText;
  // With metadata the items stay apart, "world" starting at 72 + 33 = 105. The item whose trailing
  // space was generated has a sixth code after its five letters; "world" has just five.
  EXPECT_EQ(metadata.stdoutText,
            "\"Hello\" x 72 y 80.65997 w 27.335999 h 14.028015 rot 0 font Helvetica size 12 trailingSpaceGenerated "
            "true codes 72 101 108 108 111 4294967295\n"
            "  word \"Hello\" x 72 y 80.65997 w 27.335999 h 14.028015\n"
            "\"world\" x 105 y 80.65997 w 28.668 h 14.028015 rot 0 font Helvetica size 12 trailingSpaceGenerated "
            "false codes 119 111 114 108 100\n"
            "  word \"world\" x 105 y 80.65997 w 28.668 h 14.028015\n");
}

TEST(QprobeItems, RefusesBadArgumentsAndUnreadableFiles) {
  // No x.pdf is created here: status 2 rather than 1 shows that the arguments are judged before
  // the file is opened.
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"items", "x.pdf"}).exitStatus, 2);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"items", "x.pdf", "0"}).exitStatus, 2);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"items", "x.pdf", "1", "--bogus"}).exitStatus, 2);
  const auto missing = zyvocr::testing::runProgram(qprobePath(), {"items", "/nonexistent/x.pdf", "1"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.stderrText.find("qprobe: "), std::string::npos);
}

}  // namespace
