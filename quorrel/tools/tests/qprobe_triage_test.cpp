// qprobe triage: which pages need OCR and why, on made and real-world PDFs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

// The start of each page's line: its number and reasons.
std::vector<std::string> reasonsOf(const std::string& output) {
  // Gives one entry for each output line, cut just after its first ']', so "page 1 [scanned] ..."
  // becomes "page 1 [scanned]". Empty output gives an empty vector, and a final line feed adds no
  // extra entry.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    // Without a ']' find returns npos, and npos + 1 wraps to 0. The line then becomes an empty
    // entry, so it still counts in the comparison instead of vanishing.
    lines.push_back(line.substr(0, line.find(']') + 1));
    // The last line may lack a line feed. Its substr length is clamped to the end of the text, and
    // the loop must stop here because npos + 1 would restart it at 0.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(QprobeTriage, DarkShapeBesideEnoughTextIsVectorText) {
  // 45 lines of 60 bytes, then a 40 × 20 black rectangle away from them.
  std::string content = "BT /F1 8 Tf 10 TL 40 750 Td ";
  // The ' operator moves down by the leading of 10 before it shows the string, so the baselines
  // run from 740 down to 750 - 45 × 10 = 300. The rectangle spans y 100 to 120, well below the
  // last line.
  for (int line = 0; line < 45; ++line) content += "(note note note note note note note note note note note note) '\n";
  content += "ET 0 g 300 100 40 20 re f";
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(1);
  pdf.stream(5, "", content);
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe-triage");
  const auto path = dir / "outlines.pdf";
  zyvocr::testing::writeFile(path, pdf.build());

  const auto result = zyvocr::testing::runProgram(qprobePath(), {"triage", path.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_EQ(reasonsOf(result.stdoutText), std::vector<std::string>{"page 1 [vector-text]"}) << result.stdoutText;
  // The area is 40 × 20 = 800, wholly uncovered. The space after the number keeps values such as
  // 8000 or 800.5 from matching.
  EXPECT_NE(result.stdoutText.find("uncoveredVectorArea 800 "), std::string::npos) << result.stdoutText;
}

TEST(QprobeTriage, VisibleTextPaintedBeneathAPageSizedImageIsAnInvisibleLayer) {
  // Ordinary (render mode 0) text, then an image over the whole page that hides it: only the walk
  // over the page objects in painting order can tell.
  std::string content = "BT /F1 8 Tf 10 TL 40 750 Td ";
  for (int line = 0; line < 10; ++line) content += "(hidden words under the scan) '\n";
  // The image must come after ET, since later objects paint over earlier ones. An image fills the
  // unit square, and the matrix stretches that to 612 × 792, the page's MediaBox; q and Q keep the
  // scaling to the image.
  content += "ET q 612 0 0 792 0 0 cm /Im Do Q";
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(1);
  pdf.stream(5, "", content);
  // The page object is written anew so that its resources name the image as /Im. It must still
  // name /F1 and content stream 5, or the hidden text would not be drawn.
  pdf.raw(4, "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
             "/Resources << /Font << /F1 3 0 R >> /XObject << /Im 20 0 R >> >> >>\nendobj\n");
  // One grey pixel at 8 bits is exactly one byte of data, which matches the declared width, height
  // and depth. The image has no mask, so it hides what lies beneath.
  pdf.stream(20, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string(1, '\x80'));
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe-triage");
  const auto path = dir / "beneath.pdf";
  zyvocr::testing::writeFile(path, pdf.build());

  const auto result = zyvocr::testing::runProgram(qprobePath(), {"triage", path.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  // The reasons are compared as one string, so their order inside the brackets counts as well as
  // their presence.
  EXPECT_EQ(reasonsOf(result.stdoutText), std::vector<std::string>{"page 1 [sparse-text, invisible-text-layer]"})
      << result.stdoutText;
}

TEST(QprobeTriage, SampleFiles) {
  struct Case {
    const char* file;
    // One entry per page in page order. The whole vector is compared, so a missing or surplus page
    // fails too; "page 1 []" is a page with no reason for OCR.
    std::vector<std::string> pages;
  };
  const std::string scanned = "page 1 [scanned]";
  for (const Case& c : {
           Case{"ocrmypdf/linn.pdf", {scanned}},
           Case{"ocrmypdf/ccitt.pdf", {scanned}},
           Case{"ocrmypdf/jbig2.pdf", {scanned}},
           Case{"ocrmypdf/skew.pdf", {scanned}},
           Case{"ocrmypdf/rotated_skew.pdf", {scanned}},
           Case{"ocrmypdf/c02-22.pdf", {scanned}},
           Case{"ocrmypdf/graph.pdf", {scanned}},
           Case{"ocrmypdf/2400dpi.pdf", {scanned}},
           Case{"ocrmypdf/cardinal.pdf",
                {scanned, "page 2 [scanned]", "page 3 [scanned]", "page 4 [scanned]"}},
           Case{"ocrmypdf/multipage.pdf",
                {scanned, "page 2 [scanned]", "page 3 [scanned]", "page 4 [sparse-text, invisible-text-layer]",
                 "page 5 [scanned]", "page 6 [no-text, embedded-images]"}},
           Case{"ocrmypdf/vector.pdf", {"page 1 [no-text]"}},
           Case{"camelot/m27.pdf", {"page 1 []", "page 2 []"}},
           Case{"ocrmypdf/tagged.pdf", {"page 1 [sparse-text]", "page 2 [sparse-text]"}},
           Case{"camelot/missing_values.pdf", {"page 1 [vector-text]"}},
       }) {
    const auto result =
        zyvocr::testing::runProgram(qprobePath(), {"triage", zyvocr::testing::testData(c.file).string()});
    // A failed run ends the test here, leaving later samples unchecked, while a wrong reason below
    // is only recorded and the loop goes on.
    ASSERT_EQ(result.exitStatus, 0) << c.file << ": " << result.stderrText;
    EXPECT_EQ(reasonsOf(result.stdoutText), c.pages) << c.file << ":\n" << result.stdoutText;
  }
}

// Status 2 stands for a wrong number of arguments, whether the path is missing or there is one too
// many. Status 1 stands for a well-formed call whose file cannot be opened.
TEST(QprobeTriage, RefusesBadArgumentsAndUnreadableFiles) {
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"triage"}).exitStatus, 2);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"triage", "a.pdf", "b"}).exitStatus, 2);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"triage", "/nonexistent/x.pdf"}).exitStatus, 1);
}

}  // namespace
