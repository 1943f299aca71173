// Hostile input through the built helper: pipes and NUL bytes in place of documents, termination
// signals mid-render, text that post-processing inflates, oversized requests, pages and images,
// images the image library warns about.
// Every case ends promptly with its own message and leaves no file behind.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "base/json/json.h"
#include "platform/imageio/testing/image_fixture.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

extern char** environ;

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using base::json::Value;
using platform::pdfkit::testing::FixturePage;
using platform::pdfkit::testing::makePdf;

fs::path helper() { return testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }

Value settings() { return base::json::parse(testing::sampleSettingsJSON()); }

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(files_.path());
    tmpRoot_ = fs::canonical(tmp_.path());
  }
  // Runs one command; a hang fails the test instead of stalling it.
  testing::ProgramResult run(const std::string& command, const std::string& stdinBytes) const {
    testing::RunOptions options;
    options.args = {command};
    options.stdinBytes = stdinBytes;
    options.env["TMPDIR"] = tmpRoot_.string();
    options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
    options.timeout = std::chrono::seconds(60);
    return testing::runProgram(helper(), options);
  }
  // The message of the error line, after checking the failure's shape.
  std::string failure(const std::string& command, const Value& request) const {
    const auto result = run(command, base::json::encode(request));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.stdoutText, "");
    EXPECT_EQ(result.stderrText.find('\n'), result.stderrText.size() - 1) << "one error line only: " << result.stderrText;
    return base::json::parse(result.stderrText)["error"].get<std::string>();
  }
  std::size_t leftovers() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(tmpRoot_), {})); }
  fs::path write(const std::string& name, const std::string& bytes) const {
    testing::writeFile(root_ / name, bytes);
    return root_ / name;
  }
  std::string letterPdf() const {
    FixturePage page;
    page.content = "BT /F1 48 Tf 72 600 Td (HELLO WORLD) Tj ET";
    return write("letter.pdf", makePdf({page})).string();
  }

  testing::ScratchDir files_;
  testing::ScratchDir tmp_;
  fs::path root_;
  fs::path tmpRoot_;
};

// A FIFO given as a document used to hang the command forever, holding the PDF engine's lock.
// A NUL byte used to select the shorter path before it: here a readable document.
TEST_F(HostileInput, PipesAndNulBytesAreRefusedWithTheDocumentsOwnMessage) {
  const std::string pdf = letterPdf();
  const std::string png = write("mark.png", platform::imageio::testing::pngBytes(
                                                platform::imageio::testing::markBitmap(64, 64)))
                              .string();
  const std::string pipe = (root_ / "pipe.pdf").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string nulPdf = pdf + std::string(1, '\0') + "/x.pdf";
  const std::string nulPng = png + std::string(1, '\0') + "/x.png";
  struct Case {
    std::string command;
    Value request;
    std::string message;
  };
  const Case cases[] = {
      {"render", {{"path", pipe}}, "PDF file invalid: " + pipe + "."},
      {"ocr", {{"path", pipe}, {"allPages", true}, {"settings", settings()}}, "PDF file invalid: " + pipe + "."},
      {"ocr", {{"path", pipe}, {"settings", settings()}}, "PDF file invalid: " + pipe + "."},
      {"render", {{"path", nulPdf}}, "PDF file invalid: " + nulPdf + "."},
      {"render", {{"path", nulPng}, {"maxLongEdge", 32}}, "Could not read image: " + nulPng + "."},
      {"ocr", {{"path", nulPng}, {"settings", settings()}}, "Could not read image: " + nulPng + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.message);
    EXPECT_EQ(failure(c.command, c.request), c.message);
    EXPECT_EQ(leftovers(), 0u);
  }

  // The page session reported one output path and wrote another; now it writes nothing.
  const std::string output = (root_ / "out.png").string() + std::string(1, '\0') + "zzz";
  const Value line = {{"version", 1},     {"requestId", "a"},      {"operation", "render"},
                      {"input", {{"path", pdf}, {"maxLongEdge", 100}}}, {"sourceIdentity", ""},
                      {"outputPath", output}, {"retainImage", false}};
  const auto result = run("page-session", base::json::encode(line) + "\n");
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const Value answer = base::json::parse(result.stdoutText);
  EXPECT_EQ(answer["kind"], "failure");
  EXPECT_EQ(answer["error"], "Could not create page-session image: " + output + ".");
  EXPECT_FALSE(fs::exists(root_ / "out.png"));
}

// A signal while the PNG is being written used to leave a partial zyvocr-*.png behind.
TEST_F(HostileInput, TerminationMidRenderLeavesNoFile) {
  const std::string pdf = letterPdf();
  testing::writeFile(root_ / "request.json", base::json::encode(Value{{"path", pdf}, {"maxLongEdge", 4000}}));
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (root_ / "request.json").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = helper().string();
    const std::string tmpdir = "TMPDIR=" + tmpRoot_.string();
    std::vector<std::string> env{tmpdir};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).substr(0, 7) != "TMPDIR=") env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string command = "render";
    char* argv[] = {const_cast<char*>(program.c_str()), command.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Wait until the PNG exists, being written, then interrupt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (leftovers() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(leftovers(), 1u);
    ::kill(pid, signalNumber);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the render finished before the signal; status " << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_EQ(leftovers(), 0u);
  }
}

// Post-processing that inflates the text used to run for minutes into an allocation failure.
TEST_F(HostileInput, InflatingPostProcessingStopsWithTheStepNamed) {
  Value request{{"path", letterPdf()}, {"settings", settings()}};
  request["settings"]["usePostProcessing"] = true;
  request["settings"]["postProcessSteps"] = Value::array(
      {{{"active", true}, {"input", "L"}, {"output", std::string(40, 'L')}},
       {{"active", true}, {"input", "L"}, {"output", std::string(std::size_t{1} << 20, 'L')}}});
  const std::string message = failure("ocr", request);
  EXPECT_EQ(message.rfind("Post-processing step 2 (\u201CL\u201D \u2192 \u201C" + std::string(40, 'L') + "\u2026\u201D)", 0), 0u)
      << message;
  EXPECT_TRUE(message.ends_with("makes the page\u2019s text larger than the limit of 64 MiB.")) << message;
}

// A request is capped at 64 MiB, like a page-session line, with the decoder's message.
TEST_F(HostileInput, OversizedRequestIsRefused) {
  const std::string request = "{\"paths\":[]}" + std::string((std::size_t{64} << 20) + 1, ' ');
  const auto result = run("metadata", request);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(base::json::parse(result.stderrText)["error"], std::string(base::json::kFormatMessage));
}

// Pages and images beyond the bitmap limit used to fail as PNG-encoder, transform or unreadable
// image errors; the message now names the size and the limit.
TEST_F(HostileInput, OversizedPagesAndImagesNameTheirSize) {
  FixturePage posterPage;
  posterPage.mediaBox[2] = posterPage.mediaBox[3] = 14400;
  const std::string poster = write("poster.pdf", makePdf({posterPage})).string();
  std::string png = platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(16, 16));
  const char side[4] = {0, 0, 0x75, 0x30};  // 30000
  png.replace(16, 4, side, 4).replace(20, 4, side, 4);
  const std::string huge = write("huge.png", png).string();
  const std::string limit = " is larger than the limit of 268435456 pixels.";
  const std::string pageTooLarge = "Could not render PDF page 1 of " + poster + ": at 28800 \u00D7 28800 pixels the page" + limit;
  EXPECT_EQ(failure("render", {{"path", poster}}), pageTooLarge);
  EXPECT_EQ(failure("render", {{"path", huge}, {"maxLongEdge", 100}}),
            "Could not read image: " + huge + ": at 30000 \u00D7 30000 pixels the image" + limit);
  const Value line = {{"version", 1},     {"requestId", "a"},       {"operation", "render"},
                      {"input", {{"path", poster}}}, {"sourceIdentity", ""},
                      {"outputPath", (root_ / "out.png").string()}, {"retainImage", false}};
  const auto result = run("page-session", base::json::encode(line) + "\n");
  EXPECT_EQ(base::json::parse(result.stdoutText)["error"], pageTooLarge);
  EXPECT_EQ(leftovers(), 0u);
}

// libvips reports a damaged PNG through GLib's log ("gAMA: gamma value out of range", "Not enough
// image data"), whose default writer prints beside the error line. Those warnings now go to the
// diagnostics log: standard error holds the one error line, or nothing when the image renders.
TEST_F(HostileInput, ImageLibraryWarningsStayOffStandardError) {
  std::string png = platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(64, 64));
  // A gAMA chunk of gamma 0 after the 33 bytes of signature and header: a warning, not an error.
  const char gamma0[] = "\x00\x00\x00\x04gAMA\x00\x00\x00\x00\x8b\x25\x60\x4d";
  png.insert(33, gamma0, sizeof gamma0 - 1);
  const std::string warned = write("warned.png", png).string();
  const std::string damaged = write("damaged.png", png.substr(0, png.size() - 40)).string();

  const auto rendered = run("render", base::json::encode(Value{{"path", warned}, {"maxLongEdge", 32}}));
  EXPECT_EQ(rendered.exitStatus, 0);
  EXPECT_EQ(rendered.stderrText, "");
  fs::remove(base::json::parse(rendered.stdoutText)["path"].get<std::string>());
  // Whether libvips notices the cut data before the page is drawn varies between builds; either
  // way standard error holds nothing but the one error line.
  const auto damagedRun = run("render", base::json::encode(Value{{"path", damaged}}));
  if (damagedRun.exitStatus == 0) {
    EXPECT_EQ(damagedRun.stderrText, "");
    fs::remove(base::json::parse(damagedRun.stdoutText)["path"].get<std::string>());
  } else {
    EXPECT_EQ(damagedRun.exitStatus, 1);
    EXPECT_EQ(damagedRun.stderrText, base::json::encode(Value{{"error", "Could not read image: " + damaged + "."}}) + "\n");
  }

  // The warnings were there, in the log.
  testing::RunOptions options;
  options.args = {"render"};
  options.stdinBytes = base::json::encode(Value{{"path", warned}, {"maxLongEdge", 32}});
  options.env["TMPDIR"] = tmpRoot_.string();
  options.env["ZYV_HELPER_LOG"] = "1";
  const auto logged = testing::runProgram(helper(), options);
  EXPECT_NE(logged.stderrText.find(R"("domain":"VIPS","level":"warning")"), std::string::npos) << logged.stderrText;
  if (logged.exitStatus == 0) fs::remove(base::json::parse(logged.stdoutText)["path"].get<std::string>());
  EXPECT_EQ(leftovers(), 0u);
}

// Hostile files end with one clear error, promptly and in bounded memory, through the export and
// the command line: a page whose content inflates to a gigabyte (PDFium held it whole, minutes and
// gigabytes), a page tree 20,000 levels deep (qpdf's page listing recursed through it), and page
// trees that claim 2147483647 and -5 pages, exported counting the one page they have.
TEST_F(HostileInput, HostileFilesEndCleanlyInBoundedMemory) {
  const std::string bomb = testing::testData("review/hostile/flate-bomb-content.pdf").string();
  const std::string deep = write("deep.pdf", testing::deepPageTree(20'000).build()).string();
  const std::string output = (root_ / "out.pdf").string();
  const std::string noPages = "This PDF has no readable pages. Open it in a PDF viewer and save a new copy, then try again.\n";
  struct Case {
    std::string path;
    std::optional<std::string> exportError;  // none: the export succeeds
    std::string cliError;
  };
  const Case cases[] = {
      {bomb, "The content of page 1 in " + bomb + " is larger than the limit of 64 MiB.",
       "The content of page 1 in " + bomb + " is larger than the limit of 64 MiB.\n"},
      {deep, "PDF file invalid: " + deep + ".", noPages},
      {testing::testData("review/hostile/count-huge.pdf").string(), std::nullopt, ""},
      {testing::testData("review/hostile/count-negative.pdf").string(), std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Value document{{"path", c.path}, {"kind", "pdf"}, {"texts", Value::array({"Hello"})},
                   {"observations", Value::array({Value::array()})}};
    const Value request{{"mode", "single"}, {"outputPath", output}, {"progressUpdates", false},
                        {"documents", Value::array({document})}, {"settings", settings()}};
    if (c.exportError) {
      EXPECT_EQ(failure("export", request), *c.exportError);
      EXPECT_FALSE(fs::exists(output));
    } else {
      const auto result = run("export", base::json::encode(request));
      ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
      const std::string written = testing::readFile(output);
      EXPECT_NE(written.find("/Count 1 "), std::string::npos);
      EXPECT_EQ(written.find("/Count 2147483647"), std::string::npos);
      EXPECT_EQ(written.find("/Count -5"), std::string::npos);
      fs::remove(output);
    }
    if (!c.cliError.empty()) {
      testing::RunOptions options;
      options.args = {"--input", c.path, "--silent"};
      options.argv0 = "zyvocr";
      options.env["TMPDIR"] = tmpRoot_.string();
      options.timeout = std::chrono::seconds(60);
      const auto cli = testing::runProgram(helper(), options);
      EXPECT_FALSE(cli.timedOut);
      EXPECT_EQ(cli.exitStatus, 1);
      EXPECT_EQ(cli.stderrText, c.cliError);
    }
    EXPECT_EQ(leftovers(), 0u);
  }
  // The largest of the programs this test ran stayed well under a gigabyte.
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, 1'000'000L) << "peak KiB";
}

}  // namespace
}  // namespace zyvocr
