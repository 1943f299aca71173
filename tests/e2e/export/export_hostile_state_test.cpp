// The export and the file actions against files that are not what they seem or change under them:
// a device as the output, a source cut short between two pages, a temporary folder with no room
// for the spooled pages, text named as a PDF, and a page tree deeper than any reader walks. Each
// ends with its own message, leaves what it was given as it was, and leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using base::json::Value;

fs::path helper() { return testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }
fs::path grabber() { return testing::binaryDir() / "extensions" / "Grabber" / "Grabber"; }

// Pages that each show a picture of noise under a word of tiny text, so that every page is drawn
// again, flattened with the recognised line over it, reading the source page by page.
std::string scanPages(int pages) {
  testing::PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (int page = 0; page < pages; ++page) {
    const int number = 4 + 3 * page;
    kids += std::to_string(number) + " 0 R ";
    builder.object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                               "/XObject << /Im0 " +
                               std::to_string(number + 2) + " 0 R >> >> /Contents " + std::to_string(number + 1) +
                               " 0 R >>");
    builder.stream(number + 1, "", "q 612 0 0 792 0 0 cm /Im0 Do Q BT /F1 3 Tf 72 72 Td (zq) Tj ET");
    std::string pixels(200 * 200, '\0');
    unsigned state = 12345U + static_cast<unsigned>(page);
    for (char& pixel : pixels) {
      state = state * 1103515245U + 12345U;
      pixel = static_cast<char>(state >> 24);
    }
    builder.stream(number + 2,
                   "/Type /XObject /Subtype /Image /Width 200 /Height 200 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8 /Filter /FlateDecode",
                   testing::deflate(pixels));
  }
  builder.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  return builder.build();
}

Value exportRequest(const fs::path& source, int pages, const fs::path& output, bool flatten) {
  const Value line{{"text", "hello"}, {"box", {{"x", 0.1}, {"y", 0.5}, {"width", 0.3}, {"height", 0.04}}}};
  Value texts = Value::array();
  Value observations = Value::array();
  for (int page = 0; page < pages; ++page) {
    texts.push_back("hello");
    observations.push_back(Value::array({line}));
  }
  Value settings = base::json::parse(testing::sampleSettingsJSON());
  settings["flattenPdfContent"] = flatten;
  return {{"mode", "single"},
          {"outputPath", output.string()},
          {"progressUpdates", true},
          {"documents", Value::array({{{"path", source.string()}, {"kind", "pdf"}, {"texts", texts},
                                       {"observations", observations}}})},
          {"settings", settings}};
}

// The error line's message of a failed run.
std::string failureMessage(const testing::ProgramResult& result) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 1) << result.stderrText;
  try {
    return base::json::parse(result.stderrText)["error"].get<std::string>();
  } catch (const std::exception&) {
    return result.stderrText;
  }
}

class ExportHostileState : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(files_.path());
    tmpRoot_ = fs::canonical(tmp_.path());
  }
  testing::RunOptions options(const Value& request) const {
    testing::RunOptions run;
    run.args = {"export"};
    run.stdinBytes = base::json::encode(request);
    run.env["TMPDIR"] = tmpRoot_.string();
    run.env.emplace("ZYV_HELPER_LOG", std::nullopt);
    run.timeout = std::chrono::seconds(60);
    return run;
  }
  bool nothingLeft() const { return fs::is_empty(tmpRoot_) && !fs::exists(root_ / "out.pdf"); }

  // The export of `source`, which is cut to nothing once the first page is done: the export's
  // standard output is a pipe filled to the brim beforehand, so its first progress line waits
  // until the test has truncated the file and starts reading.
  testing::ProgramResult exportTruncatedBetweenPages(const fs::path& source, int pages) const {
    int channel[2];
    EXPECT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    const base::fs::UniqueFd readEnd(channel[0]);
    base::fs::UniqueFd writeEnd(channel[1]);
    ::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (std::size_t chunk : {filler.size(), std::size_t{1}}) {
      for (ssize_t put; (put = ::write(writeEnd.get(), filler.data(), chunk)) > 0;) filled += static_cast<std::size_t>(put);
    }
    ::fcntl(writeEnd.get(), F_SETFL, 0);

    base::process::SpawnOptions spawn;
    spawn.argv = {helper().string(), "export"};
    spawn.environment = {{"TMPDIR", tmpRoot_.string()}, {"ZYV_HELPER_LOG", std::nullopt}};
    spawn.stdinBytes = base::json::encode(exportRequest(source, pages, root_ / "out.pdf", true));
    spawn.stdoutMode = base::process::Stream::descriptor;
    spawn.stdoutDescriptor = writeEnd.get();
    base::process::Child child = base::process::Child::spawn(spawn);
    writeEnd.reset();
    base::process::Result finished;
    std::thread waiter([&] { finished = child.communicate({std::chrono::minutes(1)}); });
    // The export has begun once its spool folder exists; its first progress line then waits for
    // the pipe, so it cannot reach the next page before the test has cut the file and reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::is_empty(tmpRoot_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    fs::resize_file(source, 0);
    std::string drained;
    char buffer[65536];
    for (ssize_t got; (got = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;) {
      drained.append(buffer, static_cast<std::size_t>(got));
    }
    waiter.join();
    testing::ProgramResult result;
    result.exitStatus = finished.status.exited ? finished.status.code : 128 + finished.status.signal;
    result.stdoutText = drained.substr(std::min(filled, drained.size()));
    result.stderrText = finished.stderrBytes;
    return result;
  }

  testing::ScratchDir files_;
  testing::ScratchDir tmp_;
  fs::path root_;
  fs::path tmpRoot_;
};

TEST_F(ExportHostileState, EachEndsWithItsMessageAndLeavesNothing) {
  const fs::path scan = root_ / "scan.pdf";
  testing::writeFile(scan, scanPages(20));
  const fs::path deep = root_ / "deep.pdf";
  testing::writeFile(deep, testing::deepPageTree(25'000).build());
  const fs::path hello = root_ / "hello.pdf";
  testing::writeFile(hello, "hello world\n");
  const fs::path output = root_ / "out.pdf";

  struct Case {
    std::string name;
    std::function<std::optional<std::string>()> skip;  // why the row cannot run here
    std::function<testing::ProgramResult()> run;
    std::string message;
    std::function<void()> check;  // what must hold afterwards beyond the message
  };
  std::optional<testing::ScratchMount> fullSpool;
  const Case cases[] = {
      {"a device as the output is refused and stays a device",
       [] { return ::geteuid() == 0 ? std::nullopt : std::optional<std::string>("needs root to replace /dev/null"); },
       [&] { return testing::runProgram(helper(), options(exportRequest(scan, 20, "/dev/null", false))); },
       "The PDF output \u201C/dev/null\u201D is not a regular file.",
       [] {
         struct stat info {};
         ASSERT_EQ(::lstat("/dev/null", &info), 0);
         EXPECT_TRUE(S_ISCHR(info.st_mode));
       }},
      {"a source cut short between pages is an invalid file", [] { return std::nullopt; },
       [&] {
         const fs::path cut = root_ / "cut.pdf";
         fs::copy_file(scan, cut);
         return exportTruncatedBetweenPages(cut, 20);
       },
       "PDF file invalid: " + (root_ / "cut.pdf").string() + ".", [] {}},
      {"a temporary folder without room for the spooled pages is named as the folder that is full",
       [&]() -> std::optional<std::string> {
         fullSpool.emplace(tmpRoot_ / "small", "size=48k");
         if (!fullSpool->mounted()) return "no tmpfs can be mounted here";
         return std::nullopt;
       },
       [&] {
         auto run = options(exportRequest(scan, 20, output, true));
         run.env["TMPDIR"] = (tmpRoot_ / "small").string();
         run.env["ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD"] = "1";
         return testing::runProgram(helper(), run);
       },
       "The PDF \u201C" + output.string() + "\u201D couldn't be saved because there isn't enough space in the "
       "temporary folder \u201C" + (tmpRoot_ / "small").string() + "\u201D.",
       [&] {
         EXPECT_TRUE(fs::is_empty(tmpRoot_ / "small"));
         fullSpool.reset();
         fs::remove(tmpRoot_ / "small");
       }},
      {"text named as a PDF is refused by the clipboard action", [] { return std::nullopt; },
       [&] {
         testing::RunOptions run;
         run.args = {hello.string()};
         run.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                    {"ZYV_SHARED_DEFAULTS_DIR", (root_ / "suite").string()}};
         run.timeout = std::chrono::seconds(60);
         testing::ProgramResult result = testing::runProgram(grabber(), run);
         // The action's log window is its standard error; the failure is its last line.
         const auto at = result.stderrText.rfind("*** ");
         result.stderrText = at == std::string::npos ? result.stderrText
                                                     : base::json::encode(Value{{"error", result.stderrText.substr(
                                                                                    at + 4, result.stderrText.find('\n', at) - at - 4)}});
         return result;
       },
       "PDF file invalid: " + hello.string() + ".", [] {}},
      {"a page tree 25,000 levels deep is an invalid file", [] { return std::nullopt; },
       [&] { return testing::runProgram(helper(), options(exportRequest(deep, 1, output, false))); },
       "PDF file invalid: " + deep.string() + ".", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (const auto reason = c.skip()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << *reason << "\n";
      continue;
    }
    EXPECT_EQ(failureMessage(c.run()), c.message);
    c.check();
    EXPECT_TRUE(nothingLeft());
  }
}

}  // namespace
}  // namespace zyvocr
