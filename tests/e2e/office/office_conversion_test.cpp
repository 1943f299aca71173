// Word, spreadsheet and presentation files parsed by qprobe through the installed LibreOffice, as
// paths and as bytes on standard input. The documents are zipped here from their parts (parts/).
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace {

using zyvocr::testing::runProgram;

// The document of `format` zipped from tests/e2e/office/parts/<format>/.
std::filesystem::path zipped(const std::string& format, const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / ("document." + format);
  zyvocr::testing::RunOptions options;
  options.args = {"-q", "-X", "-r", out.string(), "."};
  options.workingDirectory = zyvocr::testing::sourceDir() / "tests/e2e/office/parts" / format;
  const auto zip = runProgram("/usr/bin/zip", options);
  EXPECT_EQ(zip.exitStatus, 0) << zip.stderrText;
  return out;
}

std::vector<std::string> our_folders(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.rfind("quorrel-", 0) == 0) names.push_back(name);
  }
  return names;
}

void expect_parsed(const std::string& format, const std::vector<std::string>& words) {
  zyvocr::testing::ScratchDir work;
  const std::filesystem::path tmp = work / "tmp";
  std::filesystem::create_directory(tmp);
  const std::filesystem::path document = zipped(format, work.path());
  const std::string bytes = zyvocr::testing::readFile(document);
  for (const bool as_bytes : {false, true}) {
    SCOPED_TRACE(as_bytes ? "bytes" : "path");
    zyvocr::testing::RunOptions options;
    options.args = {"parse", as_bytes ? "-" : document.string()};
    if (as_bytes) options.stdinBytes = bytes;
    options.env = {{"TMPDIR", tmp.string()}};
    // The longest a test lets a program run: LibreOffice on a busy machine takes several times
    // its quiet 10 to 20 s.
    options.timeout = std::chrono::seconds(100);
    const auto parsed = runProgram(quorrel::pdfium::testing::qprobePath(), options);
    ASSERT_EQ(parsed.exitStatus, 0) << parsed.stderrText;
    for (const std::string& word : words) EXPECT_NE(parsed.stdoutText.find(word), std::string::npos) << word;
    EXPECT_EQ(our_folders(tmp), std::vector<std::string>{});
  }
}

TEST(OfficeDocuments, WordDocument) { expect_parsed("docx", {"lighthouse", "seventeen"}); }
TEST(OfficeDocuments, Spreadsheet) { expect_parsed("xlsx", {"Orchard", "Millbrook", "4312"}); }
TEST(OfficeDocuments, Presentation) { expect_parsed("pptx", {"Migrating", "cranes"}); }

}  // namespace
