/*
 * Checks how screenshot arguments become maim or import commands, and what a run reports on
 * success, cancel and failure. Each test builds a folder of links that acts as the whole search
 * path, so the programs installed on the machine do not affect the outcome. Configurations are
 * filled in directly, not read from the environment. The last test also runs a fake tool, steered
 * through environment variables.
 */
#include "platform/ui/screen_capture.h"

#include <gtest/gtest.h>

#include "base/tempfile/tempfile.h"
#include "platform/imageio/image_source.h"
#include "platform/ui/testing/desktop_fixture.h"

namespace zyvocr::platform::ui {
namespace {

namespace fs = std::filesystem;
using testing::fakeTool;

// A PATH folder holding the named programs (links to `target`).
base::tempfile::TempDir binFolder(const std::vector<std::string>& names, const fs::path& target) {
  auto folder = base::tempfile::TempDir::create("bin");
  // Only the link's name matters to the lookup, so one target can stand in for several programs.
  for (const auto& name : names) fs::create_symlink(target, folder / name);
  return folder;
}

TEST(ScreenCaptureAdapter, MapsScreencaptureArgumentsOntoMaimOrImport) {
  struct Case {
    const char* name;
    std::vector<std::string> installed;
    bool playSound;
    bool wholeScreen;
    std::vector<std::string> expected;  // "$" stands for the program's own path
  };
  // The first case installs both programs to prove that maim is preferred. The maim cases differ
  // in sound without any effect on the command, whereas import gains -silent when sound is off.
  const std::vector<Case> cases{
      {"maim selection", {"maim", "import"}, false, false, {"$maim", "-s", "-u", "/tmp/a.png"}},
      {"maim whole screen", {"maim"}, true, true, {"$maim", "-u", "/tmp/a.png"}},
      {"import selection, silent", {"import"}, false, false, {"$import", "-silent", "/tmp/a.png"}},
      {"import selection with sound", {"import"}, true, false, {"$import", "/tmp/a.png"}},
      {"import whole screen", {"import"}, false, true, {"$import", "-silent", "-window", "root", "/tmp/a.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target just has to be an executable file: these commands are built and compared, never
    // run.
    const auto bin = binFolder(c.installed, "/bin/true");
    const ScreenCaptureConfiguration configuration{std::nullopt, c.wholeScreen, bin.path().string()};
    auto expected = c.expected;
    // The folder's name is known only now, so "$maim" loses its first character and becomes the
    // path of maim inside bin.
    expected[0] = (bin.path() / expected[0].substr(1)).string();
    EXPECT_EQ(adapterCommand(screencaptureArguments(c.playSound, "/tmp/a.png"), configuration), expected);
  }

  // An empty folder leaves neither program to find, which must throw instead of returning an empty
  // command.
  const auto empty = binFolder({}, "/bin/true");
  EXPECT_THROW(adapterCommand(screencaptureArguments(true, "/tmp/a.png"), {std::nullopt, false, empty.path().string()}),
               base::process::SpawnError);
}

TEST(ScreenCaptureAdapter, RelativeOutputPathsBecomeAbsolute) {
  const auto bin = binFolder({"maim"}, "/bin/true");
  const auto command = adapterCommand({"-i", "-s", "shot.png"}, {std::nullopt, false, bin.path().string()});
  // The path is resolved against the current directory, so shot.png becomes that directory plus
  // /shot.png.
  EXPECT_EQ(command.back(), (fs::current_path() / "shot.png").string());
}

// The interactive selection runs "maim -s": a fake maim on the search path records what it got.
TEST(ScreenCaptureAdapter, RunsMaimForASelectionAndTreatsItsCancelAsSilent) {
  const auto bin = binFolder({"maim"}, fakeTool("fake-screencapture"));
  const auto work = base::tempfile::TempDir::create("capture");
  testing::writePng(work / "source.png", 7, 5);
  testing::ScopedEnvironment environment;
  // The fake writes its arguments to this file, outside the searched folder, so the test can read
  // them after the run.
  environment.set("FAKE_ARGS_FILE", (work / "args").string());
  environment.set("FAKE_CAPTURE_SOURCE", (work / "source.png").string());
  const ScreenCaptureConfiguration configuration{std::nullopt, false, bin.path().string()};

  const auto output = work / "shot.png";
  const auto result = runScreenCapture(screencaptureArguments(false, output.string()), configuration);
  EXPECT_TRUE(result.status.success());
  // The -i and -x that went in are gone: maim gets only its own options and the path.
  EXPECT_EQ(testing::readLines(work / "args"), (std::vector<std::string>{"-s", "-u", output.string()}));
  const auto source = imageio::ImageSource::open(output);
  ASSERT_TRUE(source && source->properties());
  // The source image is 7 pixels wide, so this width shows that the capture reached the requested
  // path.
  EXPECT_EQ(source->properties()->pixelWidth, 7);

  // This setting stays in force for the next run too, so both remaining runs fail and differ only
  // in their error text.
  environment.set("FAKE_CAPTURE_MODE", "fail");
  environment.set("FAKE_CAPTURE_ERROR", "Selection was cancelled by keystroke or right-click.\n");
  const auto cancelled = runScreenCapture(screencaptureArguments(false, output.string()), configuration);
  EXPECT_FALSE(cancelled.status.success());
  // The unsuccessful status survives while the text is dropped; the match needs only the opening
  // words of maim's message.
  EXPECT_EQ(cancelled.errorOutput, "");

  // Setting the same name again is fine: the fixture saves each earlier value and restores them in
  // reverse, ending with the original. This text lacks the cancel phrase, so it must come back
  // unchanged, line feed included.
  environment.set("FAKE_CAPTURE_ERROR", "maim: Failed to open X display\n");
  const auto failed = runScreenCapture(screencaptureArguments(false, output.string()), configuration);
  EXPECT_EQ(failed.errorOutput, "maim: Failed to open X display\n");
}

}  // namespace
}  // namespace zyvocr::platform::ui
