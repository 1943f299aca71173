// The desktop commands against real tools: a real X screen (Xvfb) captured by the default adapter,
// a page imported from SANE's test scanner through the real scanimage, and the helper program's
// replies for the chooser and the e-mail composer with fake tools.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include "ZyvOCRHelper/protocol/capture.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "platform/imageio/image_source.h"
#include "platform/ui/testing/desktop_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
namespace process = base::process;
using namespace std::chrono_literals;
using platform::ui::testing::fakeTool;

const fs::path kHelper = zyvocr::testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper";

const std::string kSettings = zyvocr::testing::sampleSettingsJSON(/*screenshotSound=*/false);

std::pair<std::int64_t, std::int64_t> pixelSize(const fs::path& png) {
  const auto source = platform::imageio::ImageSource::open(png);
  if (!source || !source->properties()) return {0, 0};
  return {source->properties()->pixelWidth, source->properties()->pixelHeight};
}

// The process id written in a display's lock file, or nothing when there is no readable lock.
std::optional<pid_t> lockHolder(int number) {
  std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
  long pid = 0;
  if (!(lock >> pid) || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// An X server of its own on the first free display number from 50 on; stopped with the object.
// A display counts as taken only while the process in its lock file lives: a server killed without
// clean-up leaves its lock behind, and Xvfb itself replaces such stale locks. The server is ready
// once it holds the lock and answers a client.
class VirtualScreen {
 public:
  VirtualScreen(int width, int height) {
    for (int number = 50; number < 100 && !server_; ++number) {
      if (const auto holder = lockHolder(number); holder && processAlive(*holder)) continue;
      process::SpawnOptions options;
      options.argv = {"Xvfb", ":" + std::to_string(number), "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"};
      options.stdoutMode = process::Stream::discard;
      options.stderrMode = process::Stream::discard;
      auto child = process::Child::spawn(options);
      const std::string display = ":" + std::to_string(number);
      bool ready = false;
      for (int waited = 0; waited < 300 && !ready; ++waited) {
        const auto holder = lockHolder(number);
        if (holder && *holder != child.pid() && processAlive(*holder)) break;  // lost a race
        ready = holder == child.pid() &&
                process::executeAndWait({"xdpyinfo", "-display", display}, std::nullopt, 5s).status.success();
        if (!ready) std::this_thread::sleep_for(100ms);
      }
      if (!ready) {
        stop(child);
        continue;
      }
      server_.emplace(std::move(child));
      display_ = display;
    }
  }
  ~VirtualScreen() {
    if (server_) stop(*server_);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  const std::string& display() const { return display_; }
  explicit operator bool() const { return server_.has_value(); }

 private:
  // SIGTERM lets the server remove its lock and socket; a server that does not stop is killed.
  static void stop(process::Child& child) {
    child.signal(SIGTERM);
    process::WaitOptions wait;
    wait.timeout = 5s;
    child.communicate(wait);
  }
  std::optional<process::Child> server_;
  std::string display_;
};

TEST(DesktopCapture, TheDefaultAdapterCapturesARealScreenAtItsSize) {
  const VirtualScreen screen(320, 200);
  ASSERT_TRUE(screen) << "Xvfb did not start";
  platform::ui::testing::ScopedTemporaryFolder tmp;
  platform::ui::testing::ScopedEnvironment environment;
  environment.set("DISPLAY", screen.display());

  const platform::ui::ScreenCaptureConfiguration wholeScreen{std::nullopt, true, std::nullopt};
  const auto png = captureScreenshotURL(SettingsPayload::fromJSON(json::parse(kSettings)), wholeScreen);
  EXPECT_EQ(png.parent_path(), tmp.path());
  EXPECT_EQ(pixelSize(png), (std::pair<std::int64_t, std::int64_t>{320, 200}));
}

// The whole command through the built helper: the reply describes the captured screen as a document
// of the display's size and carries its recognised page 0.
TEST(DesktopCapture, TheCaptureCommandDescribesTheScreenAsADocument) {
  const VirtualScreen screen(320, 200);
  ASSERT_TRUE(screen) << "Xvfb did not start";
  const auto tmp = base::tempfile::TempDir::create("capture-tmp");
  testing::RunOptions options;
  options.args = {"capture"};
  options.stdinBytes = std::string(R"({"settings":)") + kSettings + "}";
  options.env = {{"DISPLAY", screen.display()},
                 {"ZYV_SCREENCAPTURE_WHOLE_SCREEN", "1"},
                 {"ZYV_SCREENCAPTURE_TOOL", std::nullopt},
                 {"TMPDIR", tmp.path().string()}};
  options.timeout = 60s;
  const auto result = testing::runProgram(kHelper, options);
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const auto reply = json::parse(result.stdoutText);
  const auto& document = reply["document"];
  EXPECT_EQ(document["kind"], "image");
  EXPECT_EQ(document["pageCount"], 1);
  EXPECT_EQ(document["width"], 320);
  EXPECT_EQ(document["height"], 200);
  const fs::path png = document["path"].get<std::string>();
  EXPECT_EQ(png.parent_path(), tmp.path());
  EXPECT_EQ(document["name"], png.filename().string());
  EXPECT_EQ(pixelSize(png), (std::pair<std::int64_t, std::int64_t>{320, 200}));
  EXPECT_EQ(reply["page"]["pageIndex"], 0);
  EXPECT_EQ(reply["page"]["rotation"], 0);
}

class DesktopCommands : public ::testing::Test {
 protected:
  DesktopCommands() : work_(base::tempfile::TempDir::create("desktop-e2e")), tmp_(base::tempfile::TempDir::create("tmp")) {}

  testing::ProgramResult run(const std::string& command, const std::string& request,
                             std::map<std::string, std::optional<std::string>> env) {
    env["TMPDIR"] = tmp_.path().string();
    testing::RunOptions options;
    options.args = {command};
    options.stdinBytes = request;
    options.env = std::move(env);
    options.timeout = 60s;
    return testing::runProgram(kHelper, options);
  }
  // A SANE configuration folder whose only backend is "test" (50 dpi pages), or none at all.
  fs::path saneConfiguration(bool withTestScanner) {
    const auto folder = work_ / (withTestScanner ? "sane-test" : "sane-none");
    fs::create_directory(folder);
    std::ofstream(folder / "dll.conf") << (withTestScanner ? "test\n" : "");
    std::ofstream(folder / "test.conf") << "number_of_devices 1\nresolution 50\n";
    return folder;
  }

  base::tempfile::TempDir work_;
  base::tempfile::TempDir tmp_;
};

TEST_F(DesktopCommands, ImportDeviceScansAPageFromSanesTestScanner) {
  const auto result = run("import-device", "", {{"SANE_CONFIG_DIR", saneConfiguration(true).string()}});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const auto reply = json::parse(result.stdoutText);
  ASSERT_EQ(reply["paths"].size(), 1U);
  const fs::path page = reply["paths"][0].get<std::string>();
  EXPECT_EQ(page.parent_path(), tmp_.path());
  EXPECT_EQ(platform::ui::testing::entries(tmp_.path()), std::vector<fs::path>{page});
  // 80 x 100 mm at 50 dpi.
  EXPECT_EQ(pixelSize(page), (std::pair<std::int64_t, std::int64_t>{157, 196}));
}

TEST_F(DesktopCommands, ImportDeviceWithoutAScannerIsCancelled) {
  const auto result = run("import-device", "", {{"SANE_CONFIG_DIR", saneConfiguration(false).string()}});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(result.stderrText, "{\"error\":\"Import was cancelled.\"}\n");
  EXPECT_TRUE(platform::ui::testing::entries(tmp_.path()).empty());
}

TEST_F(DesktopCommands, ChooseFilesAnswersWhatTheChooserReturned) {
  const auto chosen = run("choose-files", "", {{"ZYV_FILE_CHOOSER", fakeTool("fake-chooser").string()},
                                               {"FAKE_CHOOSER_OUTPUT", "/home/u/a.pdf\\n/home/u/b.png\\n"}});
  EXPECT_EQ(chosen.exitStatus, 0) << chosen.stderrText;
  EXPECT_EQ(chosen.stdoutText, "{\"paths\":[\"\\/home\\/u\\/a.pdf\",\"\\/home\\/u\\/b.png\"]}\n");

  const auto cancelled = run("choose-files", R"({"title":"Pick"})",
                             {{"ZYV_FILE_CHOOSER", fakeTool("fake-chooser").string()}, {"FAKE_CHOOSER_STATUS", "1"}});
  EXPECT_EQ(cancelled.exitStatus, 0);
  EXPECT_EQ(cancelled.stdoutText, "{\"paths\":[]}\n");
}

TEST_F(DesktopCommands, ComposeEmailEchoesTheAttachmentsOrNamesTheMissingOnes) {
  const auto log = work_ / "helper.log";
  std::ofstream(log) << "log";
  const std::map<std::string, std::optional<std::string>> env{{"ZYV_MAIL_TOOL", fakeTool("fake-mail").string()}};

  const auto sent = run("compose-email",
                        R"({"recipient":"a@example.org","subject":"s","body":"b","attachmentPaths":[")" +
                            log.string() + R"("]})",
                        env);
  EXPECT_EQ(sent.exitStatus, 0) << sent.stderrText;
  EXPECT_EQ(json::parse(sent.stdoutText)["attachmentPaths"], json::Value::array({log.string()}));

  const auto missing = run(
      "compose-email", R"({"recipient":"a@example.org","subject":"s","body":"b","attachmentPaths":["/nope/a","/nope/b"]})",
      env);
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.stdoutText, "");
  EXPECT_EQ(missing.stderrText, "{\"error\":\"Could not attach missing diagnostics files: \\/nope\\/a, \\/nope\\/b\"}\n");
}

}  // namespace
}  // namespace zyvocr
