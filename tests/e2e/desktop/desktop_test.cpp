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
#include "tests/support/virtual_screen.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
namespace process = base::process;
using namespace std::chrono_literals;
using platform::ui::testing::fakeTool;

const fs::path kHelper = zyvocr::testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper";

// Shared by the in-process capture, which parses it, and by the helper request, which embeds it as
// text. It must therefore remain a complete JSON object.
const std::string kSettings = zyvocr::testing::sampleSettingsJSON(/*screenshotSound=*/false);

// Gives {0, 0} when the file cannot be opened or has no properties, so a bad image fails the size
// comparison instead of dereferencing an empty result.
std::pair<std::int64_t, std::int64_t> pixelSize(const fs::path& png) {
  const auto source = platform::imageio::ImageSource::open(png);
  if (!source || !source->properties()) return {0, 0};
  return {source->properties()->pixelWidth, source->properties()->pixelHeight};
}

using testing::VirtualScreen;

TEST(DesktopCapture, TheDefaultAdapterCapturesARealScreenAtItsSize) {
  const VirtualScreen screen(320, 200);
  ASSERT_TRUE(screen) << "Xvfb did not start";
  platform::ui::testing::ScopedTemporaryFolder tmp;
  platform::ui::testing::ScopedEnvironment environment;
  // The capture runs inside the test process here, so DISPLAY has to be set in its own environment
  // before the call; the helper test below passes it to the child instead.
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
  // The settings are already JSON text, so wrapping them in an object by hand yields the whole
  // request.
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
  // The path comes from the reply and the file is then opened, so the width and height stated in
  // the reply are checked against the actual image as well as the screen.
  const fs::path png = document["path"].get<std::string>();
  EXPECT_EQ(png.parent_path(), tmp.path());
  EXPECT_EQ(document["name"], png.filename().string());
  EXPECT_EQ(pixelSize(png), (std::pair<std::int64_t, std::int64_t>{320, 200}));
  EXPECT_EQ(reply["page"]["pageIndex"], 0);
  EXPECT_EQ(reply["page"]["rotation"], 0);
}

// Runs one helper command per call with a temporary folder of its own. Inputs go in work_ and the
// command's files in tmp_, so whatever a test finds in tmp_ was left there by the command.
class DesktopCommands : public ::testing::Test {
 protected:
  DesktopCommands() : work_(base::tempfile::TempDir::create("desktop-e2e")), tmp_(base::tempfile::TempDir::create("tmp")) {}

  testing::ProgramResult run(const std::string& command, const std::string& request,
                             std::map<std::string, std::optional<std::string>> env) {
    // Set after the caller's variables arrive, so it replaces a TMPDIR given by a test and the
    // checks on tmp_ hold for each command run this way.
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
    // SANE loads the backends named in dll.conf, so an empty file leaves it without a scanner
    // whatever hardware the machine has. test.conf is written in both cases but matters only when
    // the test backend is listed.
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
  // Comparing the whole folder listing shows that no intermediate scan file stays beside the
  // imported page.
  EXPECT_EQ(platform::ui::testing::entries(tmp_.path()), std::vector<fs::path>{page});
  // 80 x 100 mm at 50 dpi.
  EXPECT_EQ(pixelSize(page), (std::pair<std::int64_t, std::int64_t>{157, 196}));
}

TEST_F(DesktopCommands, ImportDeviceWithoutAScannerIsCancelled) {
  const auto result = run("import-device", "", {{"SANE_CONFIG_DIR", saneConfiguration(false).string()}});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.stdoutText, "");
  // Finding no scanner is reported as a cancelled import, with status 1 and a JSON error on
  // standard error, while standard output stays empty for whoever parses it.
  EXPECT_EQ(result.stderrText, "{\"error\":\"Import was cancelled.\"}\n");
  EXPECT_TRUE(platform::ui::testing::entries(tmp_.path()).empty());
}

TEST_F(DesktopCommands, ChooseFilesAnswersWhatTheChooserReturned) {
  // The doubled backslashes put a literal backslash and n in the variable, not line breaks; the
  // reply shows that they end up separating two paths.
  const auto chosen = run("choose-files", "", {{"ZYV_FILE_CHOOSER", fakeTool("fake-chooser").string()},
                                               {"FAKE_CHOOSER_OUTPUT", "/home/u/a.pdf\\n/home/u/b.png\\n"}});
  EXPECT_EQ(chosen.exitStatus, 0) << chosen.stderrText;
  // Compared as raw text, so the escaped slashes and the final newline are part of the expected
  // reply.
  EXPECT_EQ(chosen.stdoutText, "{\"paths\":[\"\\/home\\/u\\/a.pdf\",\"\\/home\\/u\\/b.png\"]}\n");

  // A chooser that ends with status 1 counts as choosing nothing: the command succeeds with an
  // empty list, unlike import-device, where cancelling is an error. This request has a title while
  // the one above is empty, and both are accepted.
  const auto cancelled = run("choose-files", R"({"title":"Pick"})",
                             {{"ZYV_FILE_CHOOSER", fakeTool("fake-chooser").string()}, {"FAKE_CHOOSER_STATUS", "1"}});
  EXPECT_EQ(cancelled.exitStatus, 0);
  EXPECT_EQ(cancelled.stdoutText, "{\"paths\":[]}\n");
}

TEST_F(DesktopCommands, ComposeEmailEchoesTheAttachmentsOrNamesTheMissingOnes) {
  const auto log = work_ / "helper.log";
  // The attachment has to exist on disk, as the command refuses paths it cannot find.
  std::ofstream(log) << "log";
  const std::map<std::string, std::optional<std::string>> env{{"ZYV_MAIL_TOOL", fakeTool("fake-mail").string()}};

  const auto sent = run("compose-email",
                        R"({"recipient":"a@example.org","subject":"s","body":"b","attachmentPaths":[")" +
                            log.string() + R"("]})",
                        env);
  EXPECT_EQ(sent.exitStatus, 0) << sent.stderrText;
  // The reply is parsed before comparing, so the escaping of slashes in the temporary path does
  // not matter here.
  EXPECT_EQ(json::parse(sent.stdoutText)["attachmentPaths"], json::Value::array({log.string()}));

  const auto missing = run(
      "compose-email", R"({"recipient":"a@example.org","subject":"s","body":"b","attachmentPaths":["/nope/a","/nope/b"]})",
      env);
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.stdoutText, "");
  // Both missing files are named in request order in one message, so the user need not correct
  // them one at a time.
  EXPECT_EQ(missing.stderrText, "{\"error\":\"Could not attach missing diagnostics files: \\/nope\\/a, \\/nope\\/b\"}\n");
}

}  // namespace
}  // namespace zyvocr
