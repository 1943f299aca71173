/*
 * Tests screenshot capture at two levels. The first tests run captureScreenshotURL with a fake
 * capture tool that is steered through environment variables, and look at its arguments, the
 * resulting file and the errors. The later ones run the whole capture command, once with the
 * default steps and once with lambdas that record their calls, to pin which path and recognition
 * type travel from step to step. Variables have to be set before the tool runs.
 */
#include "ZyvOCRHelper/protocol/capture.h"

#include <gtest/gtest.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "platform/ui/testing/desktop_fixture.h"
#include "tests/support/fixtures.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using platform::ui::ScreenCaptureConfiguration;
using platform::ui::testing::fakeTool;

// Kept as text because one test splices it into request objects, while the fixture parses it into
// a record.
const std::string kSettings = zyvocr::testing::sampleSettingsJSON();

class CaptureTest : public ::testing::Test {
 protected:
  // The members below are all constructed before this body runs, which is why it can already use
  // environment_ although only work_ is initialised explicitly.
  CaptureTest() : work_(base::tempfile::TempDir::create("capture-test")) {
    platform::ui::testing::writePng(work_ / "screen.png", 40, 30);
    environment_.set("FAKE_ARGS_FILE", (work_ / "args").string());
    environment_.set("FAKE_CAPTURE_SOURCE", (work_ / "screen.png").string());
    settings_ = SettingsPayload::fromJSON(json::parse(kSettings));
  }

  // Sets the mode first, since the tool started by the capture inherits the environment as it is
  // at that moment.
  fs::path captureWith(const std::string& mode) {
    environment_.set("FAKE_CAPTURE_MODE", mode);
    return captureScreenshotURL(settings_, tool_);
  }

  base::tempfile::TempDir work_;  // before tmp_, so that it lies outside the watched folder
  platform::ui::testing::ScopedTemporaryFolder tmp_;
  platform::ui::testing::ScopedEnvironment environment_;
  ScreenCaptureConfiguration tool_{fakeTool("fake-screencapture").string(), false, std::nullopt};
  SettingsPayload settings_;
};

TEST_F(CaptureTest, PassesScreencaptureArgumentsAndKeepsTheReadablePng) {
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound);
    settings_.screenshotSound = sound;
    const auto png = captureWith("copy");

    EXPECT_EQ(png.parent_path(), tmp_.path());
    const auto name = png.filename().string();
    // The prefix has 7 characters and the suffix 4, so exactly 36 must lie between them, 47 in
    // all.
    EXPECT_TRUE(name.starts_with("zyvocr-") && name.ends_with(".png") && name.size() == 7 + 36 + 4) << name;
    // The mask drops bits outside the ordinary permissions; what remains must be exactly read and
    // write for the owner, with nothing for group or others.
    EXPECT_EQ(fs::status(png).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The target path comes last: with sound the tool gets -i -s path, without it -i -s -x path.
    std::vector<std::string> expected{"-i", "-s"};
    if (!sound) expected.emplace_back("-x");
    expected.push_back(png.string());
    EXPECT_EQ(platform::ui::testing::readLines(work_ / "args"), expected);
    EXPECT_TRUE(fs::exists(png));
    // A successful capture leaves its file to the caller, so each pass removes its own.
    fs::remove(png);
  }
}

TEST_F(CaptureTest, FailuresGiveTheirMessagesAndLeaveNoFile) {
  const std::string unreadable(kScreenCaptureUnreadableMessage);
  const std::string cancelled(kScreenCaptureCancelledMessage);
  struct Case {
    const char* mode;
    const char* errorText;  // for "fail"
    std::string expected;
  };
  // The doubled backslashes put the escapes into the variable as plain characters, to be expanded
  // by the tool. Blank or undecodable error text falls back to the cancelled message, while
  // readable text is passed on without its line end. The last three modes end without a usable
  // image and give the unreadable message.
  const std::vector<Case> cases{
      {"fail", "", cancelled},
      {"fail", " \\n\\t", cancelled},
      {"fail", "could not create image from display\\n", "could not create image from display"},
      {"fail", "\\377\\376 not UTF-8\\n", cancelled},
      {"empty", "", unreadable},
      {"remove", "", unreadable},
      {"garbage", "", unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.errorText);
    environment_.set("FAKE_CAPTURE_ERROR", c.errorText);
    try {
      captureWith(c.mode);
      ADD_FAILURE() << "no error";
    } catch (const HelperError& error) {
      EXPECT_EQ(error.message(), c.expected);
    }
    // This looks only at the watched folder; the argument file lies in work_ and does not count.
    EXPECT_TRUE(tmp_.contents().empty());
  }
}

TEST_F(CaptureTest, AToolThatCannotStartFailsWithItsLaunchError) {
  tool_.tool = (work_ / "no-such-tool").string();
  // The launch error comes through with its own type instead of being turned into a HelperError.
  EXPECT_THROW(captureWith("copy"), base::process::SpawnError);
  EXPECT_TRUE(tmp_.contents().empty());
}

// The default steps describe the captured file itself, as an image document of its size, and
// recognise that same file.
TEST_F(CaptureTest, TheDefaultStepsDescribeAndRecogniseTheCapturedPng) {
  // defaultCaptureSteps receives just the recogniser, so the fake tool is named through the
  // environment and tool_ plays no part.
  environment_.set("ZYV_SCREENCAPTURE_TOOL", fakeTool("fake-screencapture").string());
  environment_.set("FAKE_CAPTURE_MODE", "copy");
  std::vector<std::string> recognised;
  const auto steps = defaultCaptureSteps([&](const fs::path& png, const std::string& type, const SettingsPayload&) {
    recognised.push_back(png.string() + " " + type);
    return OCRPagePayload{};
  });
  const auto response = capture(CaptureRequest{std::nullopt, settings_}, steps);
  const fs::path png = response.document.path;
  EXPECT_EQ(png.parent_path(), tmp_.path());
  EXPECT_EQ(response.document.name, png.filename().string());
  EXPECT_EQ(response.document.kind, "image");
  EXPECT_EQ(response.document.pageCount, 1);
  EXPECT_EQ(response.document.width, 40);
  EXPECT_EQ(response.document.height, 30);
  // The request carries no type, yet the recogniser is given "text": that is the default.
  EXPECT_EQ(recognised, std::vector<std::string>{png.string() + " text"});
  fs::remove(png);
}

TEST_F(CaptureTest, CaptureDescribesAndRecognisesTheCapturedImageAsPageZero) {
  // No such file is needed, because the three lambdas merely record the path and never open it.
  const fs::path png = "/tmp/zyvocr-shot.png";
  std::vector<std::string> calls;
  const CaptureSteps steps{
      [&](const SettingsPayload& settings) {
        // std::to_string turns the bool into an integer, hence "sound=1" in the expected calls.
        calls.push_back("screenshot sound=" + std::to_string(settings.screenshotSound));
        return png;
      },
      [&](const fs::path& path) {
        calls.push_back("describe " + path.string());
        return DocumentMetadataPayload{"ID", path.string(), "zyvocr-shot.png", "image", 1, 40, 30};
      },
      [&](const fs::path& path, const std::string& type, const SettingsPayload&) {
        calls.push_back("recognize " + path.string() + " " + type);
        OCRPagePayload page;
        page.text = "hello";
        return page;
      }};

  const auto text = capture(CaptureRequest::fromJSON(json::parse(std::string(R"({"settings":)") + kSettings + "}")), steps);
  EXPECT_EQ(calls, (std::vector<std::string>{"screenshot sound=1", "describe /tmp/zyvocr-shot.png",
                                             "recognize /tmp/zyvocr-shot.png text"}));
  EXPECT_EQ(text.toJSON()["document"]["kind"], "image");
  EXPECT_EQ(text.toJSON()["page"]["text"], "hello");

  calls.clear();
  capture(CaptureRequest::fromJSON(json::parse(std::string(R"({"type":"barcode","settings":)") + kSettings + "}")),
          steps);
  EXPECT_EQ(calls.back(), "recognize /tmp/zyvocr-shot.png barcode");

  // Unlike type, settings has no default, so a request without it fails while decoding.
  EXPECT_THROW(CaptureRequest::fromJSON(json::parse(R"({"type":"text"})")), json::DecodingError);
}

}  // namespace
}  // namespace zyvocr
