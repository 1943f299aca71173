/*
 * Tests the file chooser command from its JSON request to its answer, using a fake chooser program
 * in place of the real dialog. Environment variables tell the fake what to print and which status
 * to exit with, and it records its arguments in a file that the tests read back. Together the
 * cases separate three results: chosen paths, an empty answer for a cancel, and an OpenPanelError.
 */
#include "ZyvOCRHelper/protocol/choose_files.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/desktop_fixture.h"

namespace zyvocr {
namespace {

namespace json = base::json;
namespace appkit = platform::appkit;
using platform::ui::testing::fakeTool;

class ChooseFilesTest : public ::testing::Test {
 protected:
  ChooseFilesTest() : work_(base::tempfile::TempDir::create("chooser")) {
    environment_.set("FAKE_ARGS_FILE", (work_ / "args").string());
  }
  // Decoding comes first, so a malformed request throws before a chooser is started.
  ChooseFilesResponse choose(const char* request) {
    return chooseFiles(ChooseFilesRequest::fromJSON(json::parse(request)), {fakeTool("fake-chooser").string()});
  }
  // Gives one entry per line of the argument file, so it is meaningful only after choose() has
  // run.
  std::vector<std::string> arguments() const { return platform::ui::testing::readLines(work_ / "args"); }

  base::tempfile::TempDir work_;
  platform::ui::testing::ScopedEnvironment environment_;
};

TEST_F(ChooseFilesTest, RequestDefaultsAndFlagsBecomeChooserArguments) {
  struct Case {
    const char* request;
    const char* title;
    bool multiple;
  };
  // zenity offers files or folders, never both: folders allowed alongside files still offer files.
  const std::vector<Case> cases{
      {"{}", "Choose files", true},
      {R"({"title":null,"allowsDirectories":null,"allowsMultipleSelection":null})", "Choose files", true},
      {R"({"title":"Import","allowsDirectories":false,"allowsMultipleSelection":false})", "Import", false},
      {R"({"allowsMultipleSelection":true,"allowsDirectories":true})", "Choose files", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    choose(c.request);
    const auto args = arguments();
    // The assertion is fatal because the checks below index the list and use its last element.
    ASSERT_GE(args.size(), 3U);
    EXPECT_EQ(args[0], "--file-selection");
    EXPECT_EQ(args[1], std::string("--title=") + c.title);
    // Counting also catches a flag that is passed twice.
    EXPECT_EQ(std::count(args.begin(), args.end(), "--multiple"), c.multiple ? 1 : 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--directory"), 0);
    // The bracket pairs make the pattern match either case: *.[pP][dD][fF] accepts both a.pdf and
    // A.PDF.
    ASSERT_TRUE(args.back().starts_with("--file-filter=PDFs and images | *.[pP][dD][fF] ")) << args.back();
    EXPECT_NE(args.back().find(" *.[jJ][pP][gG]"), std::string::npos);
  }
  // A null flag falls back to its default, as the second case shows, but one of the wrong type is
  // an error.
  EXPECT_THROW(ChooseFilesRequest::fromJSON(json::parse(R"({"allowsDirectories":"yes"})")), json::DecodingError);
}

TEST_F(ChooseFilesTest, AnswersTheChosenPathsOrNothingOnCancel) {
  struct Case {
    const char* output;
    const char* status;
    std::vector<std::string> expected;
  };
  // Paths are split at line ends alone, so the bar and the space in the second path survive.
  // Statuses 1 and 5 both give an empty list, and in the last case the printed path is dropped.
  const std::vector<Case> cases{
      {"/home/u/a.pdf\\n/home/u/scans|2024/b c.png\\n", "0", {"/home/u/a.pdf", "/home/u/scans|2024/b c.png"}},
      {"/home/u/only.tiff\\n", "0", {"/home/u/only.tiff"}},
      {"", "1", {}},
      {"/ignored\\n", "5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    environment_.set("FAKE_CHOOSER_OUTPUT", c.output);
    environment_.set("FAKE_CHOOSER_STATUS", c.status);
    EXPECT_EQ(choose("{}").paths, c.expected);
  }
}

TEST_F(ChooseFilesTest, AChooserThatCannotBeShownIsAnErrorNotACancel) {
  struct Case {
    const char* stderrText;
    const char* status;
    const char* expected;
  };
  // Status 1 with no error text is a cancel, so in the first case the text about the display is
  // what makes it an error. Otherwise the message quotes the error text without its line end, or
  // the exit code when there is none.
  const std::vector<Case> cases{
      {"(zenity:1): Gtk-WARNING **: cannot open display: \\n", "1",
       "The file chooser could not be shown because no display is available."},
      {"zenity: broken\\n", "255", "The file chooser failed: zenity: broken"},
      {"", "3", "The file chooser failed: exit code 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    environment_.set("FAKE_CHOOSER_ERROR", c.stderrText);
    environment_.set("FAKE_CHOOSER_STATUS", c.status);
    try {
      choose("{}");
      ADD_FAILURE() << "no error";
    } catch (const appkit::OpenPanelError& error) {
      EXPECT_STREQ(error.what(), c.expected);
    }
  }
  try {
    chooseFiles({}, {(work_ / "no-such-chooser").string()});
    ADD_FAILURE() << "no error";
  } catch (const appkit::OpenPanelError& error) {
    // Only the beginning is compared, leaving the stated reason for the failed launch open.
    EXPECT_TRUE(std::string(error.what()).starts_with("The file chooser could not be shown: ")) << error.what();
  }
}

}  // namespace
}  // namespace zyvocr
