// The built zyvocr program: the two listings answer before any option is checked, with the
// desktop app's settings file found through HOME and XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::ProgramResult;
using testing::ScratchDir;

std::filesystem::path zyvocr() { return testing::binaryDir() / "ZyvOCRHelper" / "zyvocr"; }
std::filesystem::path fixtureHome(const std::string& name) {
  return testing::sourceDir() / "ZyvOCRHelper/cli/tests/data" / name;
}

ProgramResult run(std::vector<std::string> args, const std::filesystem::path& home,
                  const std::filesystem::path& tessdata) {
  testing::RunOptions options;
  options.args = std::move(args);
  // All three variables are set for each run, so the tester's own settings and installed languages
  // cannot change the listing.
  options.env = {{"HOME", home.string()}, {"XDG_CONFIG_HOME", ""}, {"TESSDATA_PREFIX", tessdata.string()}};
  // A program that took these options for an ordinary run might wait for input; the limit keeps
  // the test from hanging.
  options.timeout = std::chrono::seconds(60);
  return testing::runProgram(zyvocr(), options);
}

// The whole output is compared, spacing included. It serves both for a home without settings and
// for one whose settings are rejected.
const std::string kNoSets =
    "ZyvOCR language sets\n"
    "--------------------\n"
    "auto: Automatic\n"
    "default: Automatic\n"
    "No saved language sets. Add them in ZyvOCR Settings > Advanced.\n";

TEST(CliListings, LanguageSets) {
  const ScratchDir emptyHome;
  const ScratchDir tessdata;
  const ProgramResult none = run({"--list-language-sets"}, emptyHome.path(), tessdata.path());
  EXPECT_EQ(none.exitStatus, 0);
  EXPECT_EQ(none.stdoutText, kNoSets);
  EXPECT_EQ(none.stderrText, "");

  // The saved default set appears twice: its languages on the "default" line, and again under its
  // number with "(default)" added.
  const ProgramResult saved = run({"--list-language-sets"}, fixtureHome("home-sets"), tessdata.path());
  EXPECT_EQ(saved.exitStatus, 0);
  EXPECT_EQ(saved.stdoutText,
            "ZyvOCR language sets\n"
            "--------------------\n"
            "auto: Automatic\n"
            "default: English (US) (en-US), French (fr-FR)\n"
            "1: English (US) (en-US), French (fr-FR) (default)\n"
            "2: German (de-DE)\n");

  // A first file with a wrong type is ignored without a word, and the valid second one is not read.
  const ProgramResult broken = run({"--list-language-sets"}, fixtureHome("home-broken-first"), tessdata.path());
  EXPECT_EQ(broken.exitStatus, 0);
  EXPECT_EQ(broken.stdoutText, kNoSets);
  EXPECT_EQ(broken.stderrText, "");
}

TEST(CliListings, LanguagesComeBeforeValidationAndWin) {
  const ScratchDir home;
  const ScratchDir tessdata;
  // The file names supply the listed codes: eng.traineddata becomes the row en-US, English (US),
  // eng. The scratch directory holds just these two, so the expected listing can be exact.
  testing::writeFile(tessdata / "eng.traineddata", "");
  testing::writeFile(tessdata / "fra.traineddata", "");
  const std::string listing =
      "Installed Tesseract OCR languages\n"
      "---------------------------------\n"
      "en-US\tEnglish (US)\teng\n"
      "fr-FR\tFrench\tfra\n";
  // The listing option stands first, last and after options that ask for other work, and the
  // result is the same. In the second case --list-language-sets comes earlier, yet the languages
  // are listed.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--list-languages", "--screenshot", "--input", "-"},
           {"--list-language-sets", "--output", "-", "--verbose", "--list-languages"},
           {"--cli", "--barcode", "--ai", "--list-languages"}}) {
    const ProgramResult r = run(args, home.path(), tessdata.path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.stdoutText, listing);
    EXPECT_EQ(r.stderrText, "");
  }
}

// A shortened name or one with a value attached does not list anything. It is reported as unknown
// and the run goes on to the input, where the missing file ends it with status 1.
TEST(CliListings, OnlyWholeOptionNamesList) {
  const ScratchDir home;
  struct Case {
    std::vector<std::string> args;
    std::string unknown;
  };
  // The second case expects the name without "=1", because the message leaves out the attached
  // value.
  for (const auto& c : {Case{{"--input", "missing.pdf", "--list-language-set"}, "--list-language-set"},
                        Case{{"--input", "missing.pdf", "--list-languages=1"}, "--list-languages"}}) {
    // One empty directory serves as both home and language data, since neither listing should be
    // reached.
    const ProgramResult r = run(c.args, home.path(), home.path());
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.stdoutText, "");
    // The order matters: the ignored option is reported before the file error. Only the start is
    // compared, so further text after that sentence is allowed.
    EXPECT_TRUE(r.stderrText.starts_with("Ignored unknown option: " + c.unknown + "\nCould not access this file or folder."))
        << r.stderrText;
  }
}

}  // namespace
}  // namespace zyvocr
