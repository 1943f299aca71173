// Convert to plain text files as a file manager starts it: the Penwright program on copies of real
// scans and a made PDF, its log on standard error, the text files it leaves beside the selected
// files (never replacing one), its refusals and the failure that leaves no file at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::writeFile;

const fs::path kPenwright = testing::binaryDir() / "extensions" / "Penwright" / "Penwright";

std::string versionLine() {
  const std::string build = ZYV_EXPECTED_BUILD_NUMBER;
  return std::string("Version: ") + ZYV_EXPECTED_VERSION + " (" + (build.empty() ? "?" "?" : build) + ")";
}

class Penwright : public ::testing::Test {
 protected:
  // Runs the real program on names taken relative to files_, in the order given. The settings
  // folder is redirected into a scratch folder, so the run does not depend on settings kept
  // elsewhere.
  testing::ProgramResult convert(const std::vector<std::string>& names) const {
    testing::RunOptions options;
    for (const auto& name : names) options.args.push_back((files_ / name).string());
    options.env = {{"ZYV_SHARED_DEFAULTS_DIR", (settings_ / "suite").string()}};
    options.timeout = 2min;
    return testing::runProgram(kPenwright, options);
  }

  // The names in the folder.
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : fs::directory_iterator(files_.path())) result.insert(entry.path().filename().string());
    return result;
  }

  // Kept apart from settings_ so that names() lists just the inputs and what the program left
  // beside them.
  ScratchDir files_;
  ScratchDir settings_;
};

TEST_F(Penwright, WritesATextFileBesideEachFile) {
  fs::copy_file(testing::testData("tesseract/phototest.tif"), files_ / "a.tif");
  writeFile(files_ / "b.pdf", testing::textDocument(2).build());
  // Takes the name that a.tif would get, so its text has to go to "a 2.txt".
  writeFile(files_ / "a.txt", "already here");

  // Passed in reverse on purpose: the log below must still show a.tif first.
  const auto result = convert({"b.pdf", "a.tif"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  // Both "Saved" lines come after "Finalizing", because files are put beside their sources once
  // the whole request has completed, not as each one is recognised.
  const std::vector<std::string> expected = {"-- Convert to plain text files with ZyvOCR --",
                                             versionLine(),
                                             "progress 0/2",
                                             "Reading a.tif...",
                                             "Page 1 / 1 of a.tif completed.",
                                             "Completed file a.tif.",
                                             "progress 1/2",
                                             "Reading b.pdf...",
                                             "Page 1 / 2 of b.pdf completed.",
                                             "Page 2 / 2 of b.pdf completed.",
                                             "Completed file b.pdf.",
                                             "progress 2/2",
                                             "All completed. Finalizing...",
                                             "Saved " + (files_ / "a 2.txt").string() + ".",
                                             "Saved " + (files_ / "b.txt").string() + "."};
  // The two page lines sit at indexes 8 and 9. The size is tested first, so a shorter log fails
  // the comparison below instead of being read past its end.
  auto lines = testing::outputLines(result.stderrText);
  // The two pages of b.pdf may finish in either order.
  if (lines.size() == expected.size() && lines[9].rfind("Page 1 / 2", 0) == 0) std::swap(lines[8], lines[9]);
  EXPECT_EQ(lines, expected);

  // The existing a.txt stays; the private output folders are gone.
  EXPECT_EQ(names(), (std::set<std::string>{"a.tif", "a.txt", "a 2.txt", "b.pdf", "b.txt"}));
  EXPECT_EQ(testing::readFile(files_ / "a.txt"), "already here");
  const std::string scan = testing::readFile(files_ / "a 2.txt");
  // rfind from position 0 tests for a prefix: the opening two lines must match exactly, while the
  // rest of the recognised scan is left open.
  EXPECT_EQ(scan.rfind("This is a lot of 12 point text to test the\nocr code and see if it works on all types\n", 0), 0u)
      << scan;
  // Here the words come from actual recognition of the drawn pages, joined by one blank line.
  EXPECT_EQ(testing::readFile(files_ / "b.txt"), "Page 1\n\nPage 2");
}

TEST_F(Penwright, NamesKeepEveryDotButTheLast) {
  writeFile(files_ / "scan.final.pdf", testing::textDocument(1, "[0 0 300 200]").build());
  const auto result = convert({"scan.final.pdf"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  // Comparing the whole folder also catches a stray "scan.txt" or a leftover output folder.
  EXPECT_EQ(names(), (std::set<std::string>{"scan.final.pdf", "scan.final.txt"}));
}

// Covers three different exits: an empty selection refused by the controller, a file type refused
// before the controller logs anything, and a failure halfway through the work.
TEST_F(Penwright, RefusalsAndFailuresWriteNothing) {
  writeFile(files_ / "a.pdf", testing::textDocument(1, "[0 0 300 200]").build());
  writeFile(files_ / "b.pdf", "%PDF-1.4 nothing more");
  writeFile(files_ / "notes.txt", "Milk\n");

  // With no files the controller still starts, so its header and version line come before the
  // refusal.
  auto result = convert({});
  EXPECT_EQ(result.exitStatus, 1);
  auto lines = testing::outputLines(result.stderrText);
  EXPECT_EQ(lines, (std::vector<std::string>{"-- Convert to plain text files with ZyvOCR --", versionLine(),
                                             "*** Expected at least one supported image or PDF."}));

  // The file exists and is readable, so its type alone causes the refusal. The usage line is the
  // entire output, with no header, and the status is 64 instead of 1.
  result = convert({"notes.txt"});
  EXPECT_EQ(result.exitStatus, 64);
  EXPECT_EQ(testing::outputLines(result.stderrText),
            std::vector<std::string>{"usage: Penwright FILE... (images or PDFs only)"});

  // a.pdf is handled first, so its text is ready when b.pdf fails to open. Just the last log line
  // is compared, since the lines before it belong to a.pdf.
  result = convert({"a.pdf", "b.pdf"});
  EXPECT_EQ(result.exitStatus, 1);
  lines = testing::outputLines(result.stderrText);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "*** PDF file invalid: " + (files_ / "b.pdf").string() + ".");
  // Checked after all three runs: no a.txt may appear, even though a.pdf itself was recognised.
  EXPECT_EQ(names(), (std::set<std::string>{"a.pdf", "b.pdf", "notes.txt"}));
}

}  // namespace
}  // namespace zyvocr
