/*
 * Runs the qprobe program as a child process and checks what it prints for annotations, links, the
 * structure tree and form fields. Each run is independent and takes a command, a PDF path and a
 * page number, so only the exit status and standard output link a check to its run.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

TEST(QprobeInteractive, PrintsAnnotationsLinksFormsAndStructure) {
  const std::string tagged = zyvocr::testing::testData("ocrmypdf/tagged.pdf").string();
  const auto annots = zyvocr::testing::runProgram(qprobePath(), {"annots", tagged, "1"});
  EXPECT_EQ(annots.exitStatus, 0);
  // The count and the first annotation are matched as one string, so the listing must start
  // directly under its count line.
  EXPECT_NE(annots.stdoutText.find("2 annotations\n0 object 44 link rect "), std::string::npos) << annots.stdoutText;
  const auto links = zyvocr::testing::runProgram(qprobePath(), {"links", tagged, "1"});
  EXPECT_EQ(links.stdoutText, "0 links\n");
  const auto structure = zyvocr::testing::runProgram(qprobePath(), {"struct", tagged, "1"});
  // Joining both lines fixes the order: "P" must directly follow "Document".
  EXPECT_NE(structure.stdoutText.find("\"Document\" mcids [] alt - box -\n\"P\" mcids [0]"), std::string::npos);
  EXPECT_NE(structure.stdoutText.find("structure tree: 1 roots\n"), std::string::npos);
  EXPECT_NE(structure.stdoutText.find("  annotation link rect "), std::string::npos);
  const auto forms = zyvocr::testing::runProgram(
      qprobePath(), {"forms", zyvocr::testing::testData("qpdf/digitally-signed.pdf").string(), "1"});
  EXPECT_NE(forms.stdoutText.find("1 form fields\n\"Signature2\" type signature page 1 annotation 0 widget 0 object 25"),
            std::string::npos)
      << forms.stdoutText;
  // Page numbers start at 1, so 0 is a usage error with status 2; a file that cannot be opened
  // gives 1.
  const auto bad = zyvocr::testing::runProgram(qprobePath(), {"struct", tagged, "0"});
  EXPECT_EQ(bad.exitStatus, 2);
  const auto missing = zyvocr::testing::runProgram(qprobePath(), {"annots", "/nonexistent.pdf", "1"});
  EXPECT_EQ(missing.exitStatus, 1);
}

}  // namespace
