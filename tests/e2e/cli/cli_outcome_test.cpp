// zyvocr never reports a wrong or missing result as success: an empty input, output that cannot
// be written, a stale PWD, a misspelt option or a file named without "--input" each end with one
// line that says why, and no library chatter joins that line on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fs/fd.h"
#include "base/process/process.h"
#include "tests/e2e/cli/cli_run_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

// Who reads the program's standard output: the test, a full disk, or nobody (a pipe whose reading
// end is closed, as when `head` has had enough).
enum class Reader { test, fullDisk, gone };

class CliOutcome : public Cli {
 protected:
  void SetUp() override { std::filesystem::copy_file(samplePage(), work_ / "page.png"); }

  testing::ProgramResult runFor(Reader reader, std::vector<std::string> args) const {
    if (reader == Reader::test) return run(std::move(args));
    base::fs::UniqueFd output;
    if (reader == Reader::fullDisk) {
      output = base::fs::UniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    } else {
      int ends[2];
      EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      ::close(ends[0]);
      output = base::fs::UniqueFd(ends[1]);
    }
    const testing::RunOptions o = options(std::move(args));
    base::process::SpawnOptions spawn;
    spawn.argv = {zyvocrProgram().string()};
    spawn.argv.insert(spawn.argv.end(), o.args.begin(), o.args.end());
    spawn.environment = o.env;
    spawn.workingDirectory = o.workingDirectory;
    spawn.stdoutMode = base::process::Stream::descriptor;
    spawn.stdoutDescriptor = output.get();
    base::process::WaitOptions wait;
    wait.timeout = o.timeout;
    const base::process::Result result = base::process::run(spawn, wait);
    testing::ProgramResult r;
    r.exitStatus = result.status.exited ? result.status.code : 128 + result.status.signal;
    r.stderrText = result.stderrBytes;
    r.timedOut = result.timedOut;
    return r;
  }
};

TEST_F(CliOutcome, EachFailureIsOneLineAndStatusOne) {
  const std::string help = run({}).stdoutText;
  const std::string noSpace = "The file \u201Cstdout\u201D couldn\u2019t be saved because there isn\u2019t enough space.\n";
  const std::string noReader = "The file \u201Cstdout\u201D couldn\u2019t be saved.\n";
  struct Case {
    std::vector<std::string> args;
    Reader reader;
    int status;
    std::string stderrText;
    std::string stdoutText;  // when the test reads it
  };
  const std::vector<Case> cases{
      // An empty path would name the working folder, whose first file is a picture.
      {{"--input", ""}, Reader::test, 1, "No input file was given.\n", ""},
      {{"--input=", "--output", "out.pdf"}, Reader::test, 1, "No input file was given.\n", ""},
      // Text, the PDF and the help that cannot be written.
      {{"--input", "page.png"}, Reader::fullDisk, 1, noSpace, ""},
      {{"--input", "page.png"}, Reader::gone, 1, noReader, ""},
      {{"--input", "page.png", "--output", "-"}, Reader::fullDisk, 1, noSpace, ""},
      {{"--input", "page.png", "--output", "-"}, Reader::gone, 1, noReader, ""},
      {{"--help"}, Reader::fullDisk, 1, noSpace, ""},
      // Unknown options are still ignored, but named.
      {{"--input", "page.png", "--ouput", "x.pdf", "--lang-sett=de"}, Reader::test, 0,
       "Ignored unknown option: --ouput\nIgnored unknown option: --lang-sett\n", kSampleText},
      // A file named without "--input".
      {{"page.png"}, Reader::test, 1, "Give the file with --input.\n", help},
      {{"--silent", "page.png", "--ouput"}, Reader::test, 1,
       "Ignored unknown option: --ouput\nGive the file with --input.\n", help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " reader " + std::to_string(static_cast<int>(c.reader)));
    const testing::ProgramResult r = runFor(c.reader, c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.stderrText, c.stderrText);
    if (c.reader == Reader::test) {
      EXPECT_EQ(r.stdoutText, c.stdoutText);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(work_ / "out.pdf"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "x.pdf"));
  EXPECT_TRUE(temporaryEntries().empty());
}

// Every option of the earlier help still parses: none is taken for an unknown one.
TEST_F(CliOutcome, EveryKnownOptionParses) {
  const testing::ProgramResult r =
      run({"--cli", "--show-dock", "--silence-notifications", "--input", "a.png", "--i=b.png", "--screenshot",
           "--barcode", "--language", "en-US", "--languages=en-US", "--lang", "en-US", "-l", "en-US",
           "--language-set", "1", "--lang-set=1", "--ocr-ai", "--ai", "--apple-vision", "--ocr-engine", "appleVision",
           "--engine=localLlm", "--markdown", "--prompt", "--ouput", "--output", "out.pdf", "--o=-", "--silent",
           "--force", "--verbose", "--v", "--list-language-sets"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.stderrText, "");
}

// A program that starts zyvocr in another folder without updating PWD: the file of that name in
// PWD's folder is not the one read, and the output is not written there.
TEST_F(CliOutcome, AStalePwdIsNotFollowed) {
  testing::writeFile(work_ / "page.png", "not a picture");
  std::filesystem::create_directory(work_ / "sub");
  std::filesystem::copy_file(samplePage(), work_ / "sub/page.png");
  testing::RunOptions o = options({"--input", "page.png", "--output", "out.pdf"});
  o.workingDirectory = work_ / "sub";  // PWD still names work_
  const testing::ProgramResult r = testing::runProgram(zyvocrProgram(), o);
  EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
  EXPECT_EQ(r.stdoutText, kSampleText);
  EXPECT_TRUE(std::filesystem::exists(work_ / "sub/out.pdf"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "out.pdf"));
}

// Orientation detection over a page whose small regions make Leptonica, under Tesseract, complain
// on standard error ("Error in pixScaleAreaMap: pixd too small", ...): nothing reaches it.
TEST_F(CliOutcome, OrientationDetectionLeavesStandardErrorEmpty) {
  std::filesystem::create_directories(home_ / ".config/zyvocr-electron");
  testing::writeFile(home_ / ".config/zyvocr-electron/settings.json", R"({"autoDetectPageOrientation":true})");
  const testing::ProgramResult r = run({"--input", testing::testData("ocrmypdf/graph.pdf").string(), "--silent"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.stderrText, "");
}

}  // namespace
}  // namespace zyvocr
