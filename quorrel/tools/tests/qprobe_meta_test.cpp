// qprobe meta over real files: incremental updates, a signed file, an encrypted one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

TEST(QprobeMeta, ForensicsOfRealFiles) {
  struct Case {
    std::string file;
    std::vector<std::string> lines;  // each expected in the output
  };
  // Each file lists just the lines that matter for it; other output is ignored. Permissions are
  // expected as an unsigned number: 4294967292 is 2^32 - 4.
  for (const Case& c : std::vector<Case>{
           {"qpdf/incremental-1.pdf",
            {"eof_section_count 3", "startxref_count 3", "is_encrypted false", "security_handler_revision absent",
             "permissions absent", "raw_file_size 1423"}},
           {"qpdf/digitally-signed.pdf",
            {"signature_count 1", "signature_byte_range_reaches_eof true", "trailer_id_pair_differs false",
             "file_version 16", "is_encrypted false", "xmp_truncated false"}},
           {"qpdf/encrypted-with-images.pdf",
            {"is_encrypted true", "security_handler_revision 3", "permissions 4294967292"}},
       }) {
    const auto run = zyvocr::testing::runProgram(qprobePath(), {"meta", zyvocr::testing::testData(c.file).string()});
    // Stops the whole test, so later files are not tried after a failed run.
    ASSERT_EQ(run.exitStatus, 0) << c.file << run.stderrText;
    for (const std::string& line : c.lines) {
      // The newlines on both sides force a whole-line match: "signature_count 1" is not found in
      // "signature_count 12". They also mean that an expected line cannot be the very first one
      // printed.
      EXPECT_NE(run.stdoutText.find("\n" + line + "\n"), std::string::npos) << c.file << ": " << line;
    }
  }
}

}  // namespace
