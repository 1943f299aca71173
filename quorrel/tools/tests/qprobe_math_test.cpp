/*
 * Runs qprobe's math command on a TeX article and checks which formulas it finds and which of them
 * it marks as selected. It then repeats the run with raw output, which adds characters and rules,
 * and ends with a document without math fonts and a refused option.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

TEST(QprobeMath, FormulasOfATexArticle) {
  const std::string pdf = zyvocr::testing::testData("review/text/latex.pdf").string();
  const auto plain = zyvocr::testing::runProgram(qprobePath(), {"math", pdf, "1"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.stderrText;
  // The five listed characters are E, =, m, c and 2; the caret and braces are added to show the
  // raised 2.
  EXPECT_NE(plain.stdoutText.find("span \"E=mc^{2}\" x 202.677 240.9151 y 209.53198 218.37878 size 9.9626 chars "
                                  "238,240,242,243,244 selected\n"),
            std::string::npos)
      << plain.stdoutText;
  // Greek letters and signs alone show no structure: they stay page text.
  EXPECT_NE(plain.stdoutText.find("span \"\\\\alpha +\\\\beta =\\\\gamma\""), std::string::npos);
  // Together with the check above: the span is listed but must not end in "selected".
  EXPECT_EQ(plain.stdoutText.find("\\\\gamma\" x 264.11002 307.5497 y 209.41248 218.57806 size 9.9626 chars "
                                  "250,252,254,256,258 selected"),
            std::string::npos);
  // Character lines belong to the raw output alone.
  EXPECT_EQ(plain.stdoutText.find("char "), std::string::npos);

  const auto raw = zyvocr::testing::runProgram(qprobePath(), {"math", pdf, "1", "--raw"});
  ASSERT_EQ(raw.exitStatus, 0) << raw.stderrText;
  EXPECT_NE(raw.stdoutText.find("height 841.89\n"), std::string::npos);
  EXPECT_NE(raw.stdoutText.find("char 0 U+0031 font \"CMBX12\""), std::string::npos) << raw.stdoutText.substr(0, 300);
  // The length is the distance between the two x values: 334.154 - 329.173 is about 4.981.
  EXPECT_NE(raw.stdoutText.find("rule 329.173 334.154 y 599.447 length 4.9809875\n"), std::string::npos);

  const auto text =
      zyvocr::testing::runProgram(qprobePath(), {"math", zyvocr::testing::testData("camelot/m27.pdf").string(), "1"});
  ASSERT_EQ(text.exitStatus, 0) << text.stderrText;
  // Finding no math is a normal result with status 0, not an error.
  EXPECT_EQ(text.stdoutText, "no math font\n");
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"math", pdf, "1", "--tex"}).exitStatus, 2);
}

}  // namespace
