/*
 * Checks that an import ends exactly once, with whichever outcome comes first, and that scanning
 * through an external program leaves a file behind only on success. A presenter reports to its
 * ContinuityImportController through finish or windowWillClose, and run returns the result. The
 * scanner tests replace the real program with a fake one steered by environment variables, and
 * watch a temporary folder of their own for leftovers.
 */
#include "ZyvOCRHelper/protocol/import_device.h"

#include <gtest/gtest.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "platform/imageio/image_source.h"
#include "platform/ui/testing/desktop_fixture.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ui::testing::fakeTool;

// An exception_ptr cannot be inspected directly, so the error is thrown again and caught to reach
// its text.
std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The outcome as text: the paths joined by ",", or "error: <message>".
std::string outcomeText(const ImportOutcome& outcome) {
  if (!outcome.succeeded()) return "error: " + messageOf(outcome.error);
  std::string text;
  for (const auto& path : outcome.paths) text += (text.empty() ? "" : ",") + path;
  return text;
}

TEST(ContinuityImportController, TheFirstOutcomeFinishesTheImport) {
  using Presenter = ContinuityImportController::Presenter;
  const auto failed = std::make_exception_ptr(std::runtime_error("The data could not be stored."));
  struct Case {
    const char* name;
    Presenter presenter;
    std::string expected;
  };
  // Where two calls follow each other, the second must change nothing: a delivery after the window
  // closed stays cancelled. A presenter that returns without reporting counts as cancelled, and an
  // exception it throws becomes the error of the import.
  const std::vector<Case> cases{
      {"delivery", [](auto& c) { c.finish(ImportOutcome::success({"/tmp/a.png"})); }, "/tmp/a.png"},
      {"delivery, then close",
       [](auto& c) {
         c.finish(ImportOutcome::success({"/tmp/a.png", "/tmp/b.pdf"}));
         c.windowWillClose();
       },
       "/tmp/a.png,/tmp/b.pdf"},
      {"close, then delivery",
       [](auto& c) {
         c.windowWillClose();
         c.finish(ImportOutcome::success({"/tmp/a.png"}));
       },
       "error: Import was cancelled."},
      {"failure, then delivery",
       [&](auto& c) {
         c.finish(ImportOutcome::failure(failed));
         c.finish(ImportOutcome::success({"/tmp/a.png"}));
       },
       "error: The data could not be stored."},
      {"nothing at all", [](auto&) {}, "error: Import was cancelled."},
      {"presenter fails", [](auto&) { throw std::runtime_error("No window."); }, "error: No window."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own controller, because the first outcome is final for the one that
    // received it.
    ContinuityImportController controller(c.presenter);
    EXPECT_EQ(outcomeText(controller.run()), c.expected);
  }
}

class ScannerImportTest : public ::testing::Test {
 protected:
  ScannerImportTest() : work_(base::tempfile::TempDir::create("scanner")) {
    platform::ui::testing::writePng(work_ / "page.png", 17, 23);
    environment_.set("FAKE_ARGS_FILE", (work_ / "args").string());
    environment_.set("FAKE_SCAN_SOURCE", (work_ / "page.png").string());
    // The variable receives a backslash followed by the letter n between the two devices, not a
    // real line break.
    environment_.set("FAKE_SCANNER_DEVICES", "fake:0\\nfake:1");
    configuration_.program = fakeTool("fake-scanimage").string();
    // Long enough for the fake scanner on a loaded machine; the case that waits it out sets its own.
    configuration_.scanTimeout = 20s;
  }
  // Runs one import in the given mode of the fake scanner. Thrown errors are put into the same
  // "error: " form that outcomeText uses, so success and failure can be compared as plain strings.
  // The configuration is read on each call, so tests change its fields beforehand.
  std::string import(const std::string& mode) {
    environment_.set("FAKE_SCAN_MODE", mode);
    ContinuityImportController controller(scannerImportPresenter(configuration_));
    try {
      return outcomeText(ImportOutcome::success(importDevice(controller).paths));
    } catch (const std::exception& error) {
      return std::string("error: ") + error.what();
    }
  }

  // The input page and the recorded arguments live here, apart from tmp_, so that the contents of
  // tmp_ show only what an import left.
  base::tempfile::TempDir work_;
  platform::ui::testing::ScopedTemporaryFolder tmp_;
  platform::ui::testing::ScopedEnvironment environment_;
  platform::ui::ScannerConfiguration configuration_;
};

TEST_F(ScannerImportTest, ScansThePageFromTheFirstDeviceIntoAFileThatStays) {
  // Time enough for a loaded machine: a scan that times out here is not what this test is about.
  configuration_.scanTimeout = 30s;
  // If the import failed, this holds the error text, and the comparison with the folder's contents
  // then fails and shows it.
  const auto path = fs::path(import("copy"));
  EXPECT_EQ(tmp_.contents(), std::vector<fs::path>{path});
  EXPECT_TRUE(path.filename().string().starts_with("zyvocr-"));
  EXPECT_EQ(path.extension(), ".png");
  const auto source = platform::imageio::ImageSource::open(path);
  // Stops the test before the lines below use a source or properties that are not there.
  ASSERT_TRUE(source && source->properties());
  EXPECT_EQ(source->properties()->pixelHeight, 23);
  const auto args = platform::ui::testing::readLines(work_ / "args");
  ASSERT_EQ(args.size(), 3U);
  EXPECT_EQ(args[0], "--device-name=fake:0");
  EXPECT_EQ(args[1], "--format=png");

  fs::remove(path);
  // The leading hyphen checks that the device is joined to its option in one argument; passed
  // separately, it could be taken for an option itself.
  configuration_.device = "-chosen:2";
  const std::string chosen = import("copy");
  const auto chosenArgs = platform::ui::testing::readLines(work_ / "args");
  ASSERT_FALSE(chosenArgs.empty()) << chosen;
  EXPECT_EQ(chosenArgs[0], "--device-name=-chosen:2");
}

TEST_F(ScannerImportTest, EveryOtherOutcomeLeavesNothingBehind) {
  struct Case {
    const char* name;
    const char* devices;
    const char* mode;
    std::string expected;
    // Rows that leave this out get 20 seconds; only the hanging scan sets a short limit, since it
    // has to run into it.
    std::chrono::milliseconds timeout = 20s;
  };
  environment_.set("FAKE_SCAN_ERROR", "scanimage: sane_start: Document feeder out of documents\\n");
  // Having no scanner reads as a cancelled import, whereas a scanner that fails has its own
  // message passed on, without the line ending. Output that is no image and a scan past its time
  // limit each have a fixed message.
  const std::vector<Case> cases{
      {"no scanner in reach", "", "copy", "error: Import was cancelled."},
      {"scanner fails", "fake:0", "fail", "error: scanimage: sane_start: Document feeder out of documents"},
      {"not an image", "fake:0", "garbage", "error: The scanner did not deliver a readable image."},
      {"too slow", "fake:0", "hang", "error: The scanner did not finish in time.", 200ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    environment_.set("FAKE_SCANNER_DEVICES", c.devices);
    configuration_.scanTimeout = c.timeout;
    EXPECT_EQ(import(c.mode), c.expected);
    // Holds for the garbage and hanging modes too, so a file begun by a failed scan must be gone
    // by the time the import returns.
    EXPECT_TRUE(tmp_.contents().empty());
  }

  // A program that does not exist is treated like having no scanner, not as an error of its own.
  configuration_.program = (work_ / "no-such-scanimage").string();
  EXPECT_EQ(import("copy"), "error: Import was cancelled.");
}

}  // namespace
}  // namespace zyvocr
