// Copy Text To Clipboard as a file manager starts it: the Grabber program on a real X display
// (a private Xvfb), its log on standard error, the text it leaves on the real clipboard, its exit
// status, and the window's actions as signals in the middle of a document.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include "base/process/process.h"
#include "platform/appkit/pasteboard.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"
#include "tests/support/virtual_screen.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace process = base::process;
using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::writeFile;

const fs::path kGrabber = testing::binaryDir() / "extensions" / "Grabber" / "Grabber";

// A page with nothing on it.
std::string blankPdf() {
  testing::PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  builder.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  builder.stream(4, "", "");
  return builder.build();
}

// As configured: the project version and the build number, "??" when none was given.
std::string versionLine() {
  const std::string build = ZYV_EXPECTED_BUILD_NUMBER;
  return std::string("Version: ") + ZYV_EXPECTED_VERSION + " (" + (build.empty() ? "?" "?" : build) + ")";
}

class Grabber : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screen_ = std::make_unique<testing::VirtualScreen>(320, 200); }
  static void TearDownTestSuite() { screen_.reset(); }

  void SetUp() override { ASSERT_TRUE(*screen_) << "Xvfb did not start"; }

  // The program's environment: the private display, no Wayland, default settings.
  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"DISPLAY", screen_->display()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"ZYV_SHARED_DEFAULTS_DIR", (settings_ / "suite").string()}};
  }

  testing::ProgramResult grab(const std::vector<std::string>& files) const {
    testing::RunOptions options;
    options.args = files;
    options.env = environment();
    options.timeout = 2min;
    return testing::runProgram(kGrabber, options);
  }

  // Through the pasteboard itself: sets the clipboard as the program does.
  void setClipboard(const std::string& text) const {
    const testing::ScopedEnv env(environment());
    platform::appkit::Pasteboard::general().setString(text);
  }

  std::string clipboard() const {
    process::SpawnOptions options;
    options.argv = {"xclip", "-o", "-selection", "clipboard"};
    options.environment = environment();
    process::WaitOptions wait;
    wait.timeout = 10s;
    return process::run(options, wait).stdoutBytes;
  }

  static std::unique_ptr<testing::VirtualScreen> screen_;
  ScratchDir files_;
  ScratchDir settings_;
};

std::unique_ptr<testing::VirtualScreen> Grabber::screen_;

TEST_F(Grabber, CopiesTheRecognisedTextOfAScan) {
  const auto result = grab({testing::testData("tesseract/phototest.tif").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const auto lines = testing::outputLines(result.stderrText);
  const std::vector<std::string> expected = {"-- Copying text to clipboard with ZyvOCR --",
                                             versionLine(),
                                             "Opening 1 files...",
                                             "progress 0/1",
                                             "Reading 1 files. Please wait...",
                                             "progress 1/1",
                                             "Page 1 / 1 of phototest.tif completed."};
  EXPECT_EQ(lines, expected);
  const std::string text = clipboard();
  EXPECT_EQ(text.rfind("This is a lot of 12 point text to test the\nocr code and see if it works on all types\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("The quick brown dog jumped over the"), std::string::npos) << text;
}

TEST_F(Grabber, TextFilesAndPagesWithoutText) {
  writeFile(files_ / "notes.txt", "Milk\nBread\n");
  writeFile(files_ / "blank.pdf", blankPdf());

  auto result = grab({(files_ / "notes.txt").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_NE(result.stderrText.find("\nCopied notes.txt.\n"), std::string::npos) << result.stderrText;
  EXPECT_EQ(clipboard(), "Milk\nBread\n");

  result = grab({(files_ / "blank.pdf").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_EQ(clipboard(), "No text found.");
}

// Each failure: status 1, "*** " and the message as the last line, the clipboard untouched.
TEST_F(Grabber, FailuresLeaveTheClipboardAlone) {
  writeFile(files_ / "latin1.txt", "caf\xE9\n");
  writeFile(files_ / "scan.pdf", testing::textDocument(1).build());
  writeFile(files_ / "report.odt", std::string("PK\x03\x04\x14\x00\x00\x00", 8));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"latin1.txt"}, "The file \u201Clatin1.txt\u201D couldn\u2019t be opened using text encoding Unicode (UTF-8)."},
      {{"scan.pdf", "report.odt"}, "The selected item is not a supported image, PDF, or text file."},
      {{}, "Expected at least one supported file."},
  };
  for (const auto& [names, message] : cases) {
    setClipboard("untouched");
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back((files_ / name).string());
    const auto result = grab(paths);
    EXPECT_EQ(result.exitStatus, 1) << message;
    const auto lines = testing::outputLines(result.stderrText);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "*** " + message);
    EXPECT_EQ(clipboard(), "untouched") << message;
  }
}

// A small-text scan is read at its own resolution, not at the display size: the recipe comes out.
TEST_F(Grabber, ReadsAFineScanAtItsResolution) {
  const auto result = grab({testing::testData("ocrmypdf/2400dpi.pdf").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const std::string text = clipboard();
  EXPECT_NE(text, "No text found.");
  for (const char* word : {"linzen", "kruidnagel", "melk"}) EXPECT_NE(text.find(word), std::string::npos) << text;
}

// A FIFO named like a text file is refused at once, never waited on; a control character in a
// file name is shown escaped, so the log line stays one line.
TEST_F(Grabber, OnlyRegularFilesAreReadAndNamesStayOnOneLine) {
  const fs::path pipe = files_ / "pipe.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  setClipboard("untouched");
  auto result = grab({pipe.string()});
  EXPECT_EQ(result.exitStatus, 1);
  const auto lines = testing::outputLines(result.stderrText);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "*** The file \u201Cpipe.txt\u201D couldn\u2019t be opened.");
  EXPECT_EQ(clipboard(), "untouched");

  writeFile(files_ / "two\nlines\x1b[2J.txt", "text\n");
  result = grab({(files_ / "two\nlines\x1b[2J.txt").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_NE(result.stderrText.find("\nCopied two\\nlines\\x1B[2J.txt.\n"), std::string::npos) << result.stderrText;
}

// Outside a terminal (standard error is a pipe here) the outcome is also a desktop notification,
// through the notify-send found on PATH: one for a copy, one for a refused selection.
TEST_F(Grabber, TellsTheOutcomeAsANotification) {
  const ScratchDir tools;
  const fs::path calls = tools / "calls.txt";
  writeFile(tools / "notify-send", "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> '" + calls.string() +
                                       "'\necho >> '" + calls.string() + "'\n");
  fs::permissions(tools / "notify-send", fs::perms::owner_all);
  auto env = environment();
  env["PATH"] = tools.path().string() + ":" + std::getenv("PATH");
  const auto run = [&](const std::vector<std::string>& files) {
    testing::RunOptions options;
    options.args = files;
    options.env = env;
    options.timeout = 2min;
    return testing::runProgram(kGrabber, options);
  };
  const std::string head = "--app-name=Copy Text To Clipboard|--hint=string:desktop-entry:Maelis-Vantor.ZyvOCR.Grabber|"
                           "Copy Text To Clipboard|";

  writeFile(files_ / "notes.txt", "Zo\u00eb & Milk\n");
  EXPECT_EQ(run({(files_ / "notes.txt").string()}).exitStatus, 0);
  EXPECT_EQ(testing::readFile(calls), head + "Copied 11 characters|\n");

  fs::remove(calls);
  writeFile(files_ / "a.pdf", testing::textDocument(1).build());
  EXPECT_EQ(run({(files_ / "a.pdf").string(), (files_ / "notes.txt").string()}).exitStatus, 64);
  EXPECT_EQ(testing::readFile(calls), head + "This action takes exactly one PDF, image or plain-text file.|\n");

  fs::remove(calls);
  writeFile(files_ / "latin1.txt", "caf\xE9\n");
  EXPECT_EQ(run({(files_ / "latin1.txt").string()}).exitStatus, 1);
  EXPECT_EQ(testing::readFile(calls),
            head + "*** The file \u201Clatin1.txt\u201D couldn\u2019t be opened using text encoding Unicode (UTF-8).|\n");
}

TEST_F(Grabber, ASelectionTheActionIsNotOfferedForRunsNothing) {
  writeFile(files_ / "a.pdf", testing::textDocument(1).build());
  writeFile(files_ / "b.pdf", testing::textDocument(1).build());
  const auto result = grab({(files_ / "a.pdf").string(), (files_ / "b.pdf").string()});
  EXPECT_EQ(result.exitStatus, 64);
  EXPECT_EQ(testing::outputLines(result.stderrText),
            std::vector<std::string>{"usage: Grabber FILE... (exactly one PDF, image or plain-text file)"});
}

// The window's actions as signals, after the first page line: SIGINT (cancel) and SIGTERM (the
// window closes) end with status 2, SIGUSR1 (send) with 0; none writes a "***" line, finishes the
// document or touches the clipboard.
TEST_F(Grabber, SignalsDuringRecognition) {
  writeFile(files_ / "long.pdf", testing::textDocument(24).build());
  const std::pair<int, int> cases[] = {{SIGINT, 2}, {SIGTERM, 2}, {SIGUSR1, 0}};
  for (const auto& [signalNumber, expectedStatus] : cases) {
    setClipboard("untouched");
    const fs::path log = files_ / "stderr.txt";
    testing::RunOptions options;
    options.args = {(files_ / "long.pdf").string()};
    options.env = environment();
    auto grabber = testing::startLoggedProgram(kGrabber, options, log);

    ASSERT_TRUE(grabber.waitForLog(" / 24 of long.pdf completed.\n", 60s)) << testing::readFile(log);
    grabber.child.signal(signalNumber);
    const auto status = grabber.child.waitFor(60s);
    ASSERT_TRUE(status.has_value()) << "Grabber did not end after signal " << signalNumber;
    EXPECT_TRUE(status->exited) << signalNumber;
    EXPECT_EQ(status->code, expectedStatus) << signalNumber;
    const std::string text = testing::readFile(log);
    EXPECT_EQ(text.find("***"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 24 / 24"), std::string::npos) << text;
    EXPECT_EQ(clipboard(), "untouched") << signalNumber;
  }
}

}  // namespace
}  // namespace zyvocr
