// The built zyvocr program recognising a file, piped data or a screenshot: the help text and when
// it is shown, the checks of option combinations in their order, standard-input staging, the
// verbose report, inputs that give no document and the refusal to replace an existing output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/imageio/testing/image_fixture.h"
#include "platform/vision/tests/test_images.h"
#include "tests/e2e/cli/cli_run_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::ProgramResult;

// Puts a fixed marker in place of the fifth help line (index 4) and ends each line with one
// newline, so the rest of the help can be compared as one exact string while the --cli line is
// checked separately by layout and key word.
std::string helpGoldenLine5Replaced(const std::string& help) {
  const auto lines = testing::outputLines(help);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i == 4 ? std::string("<line 5>") : lines[i]) + "\n";
  return joined;
}

TEST_F(Cli, HelpTextAndWhenItIsShown) {
  // Holds 40 lines, with the marker from helpGoldenLine5Replaced standing fifth. A change to the
  // help must be made here too, spaces included, and a line added or removed also changes the
  // count asserted further down.
  const std::string golden =
      "\n"
      "ZyvOCR CLI\n"
      "\n"
      "Inputs:\n"
      "<line 5>\n"
      "  --input, --i <file|->    OCR an image or PDF; use - to read stdin\n"
      "  --screenshot            Capture a screen region and OCR it\n"
      "  --barcode               Scan barcode/QR payloads instead of text\n"
      "\n"
      "Language:\n"
      "  --language, --lang, -l <code[,code...]>\n"
      "                          Use one or more language codes (installed Tesseract data)\n"
      "  --language-set <set>     Use auto, default, a saved set number, or codes\n"
      "  --list-languages         Print the installed Tesseract language codes\n"
      "  --list-language-sets     Print saved ZyvOCR language sets\n"
      "\n"
      "OCR engine:\n"
      "  --ocr-ai, --ai           Use the installed local OCR AI runtime\n"
      "  --apple-vision           Use Tesseract OCR (the default engine)\n"
      "  --ocr-engine <engine>    appleVision (Tesseract OCR) or localLlm\n"
      "  --markdown               Ask OCR AI to print Markdown to stdout\n"
      "  --prompt <text>          Custom OCR AI instruction for stdout text\n"
      "\n"
      "Output:\n"
      "  --output, --o <file|->   Export a searchable PDF; use - to write stdout\n"
      "  --silent                 Do not print OCR text to stdout\n"
      "  --force                  Overwrite output file\n"
      "  --verbose, --v           Print diagnostics and progress\n"
      "  --show-dock              Accepted for compatibility when launched from app bundles\n"
      "  --silence-notifications  Accepted for compatibility\n"
      "\n"
      "Examples:\n"
      "  zyvocr --screenshot\n"
      "  zyvocr --input image.jpg --language en-US,fr-FR\n"
      "  zyvocr --input scan.pdf --language-set 1 --output searchable.pdf --silent\n"
      "  zyvocr --input image.jpg --output searchable.pdf --silent\n"
      "  zyvocr --ocr-ai --input scan.pdf\n"
      "  zyvocr --ocr-ai --markdown --input scan.pdf > scan.md\n"
      "  cat scan.pdf | zyvocr --input -\n"
      "  cat scan.pdf | zyvocr --input - --output - > searchable.pdf\n";

  // A settings file that blocks whoever opens it: the help must not even look at it.
  std::filesystem::create_directories(home_ / ".config/zyvocr-electron");
  // Opening a FIFO for reading blocks until a writer appears, and none does here. A run that reads
  // settings before printing help would therefore hang and show up as a timeout rather than pass
  // unnoticed.
  ASSERT_EQ(::mkfifo((home_ / ".config/zyvocr-electron/settings.json").c_str(), 0600), 0);

  // Pairs a command line with its exit status. The printed help is the same for all of them, so
  // the status is what tells help that was asked for from help shown for want of input.
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // With nothing to do, alone or with flags that name no input, the status is 1; an explicit
  // --help or -h gives 0. The last two cases also contain combinations that are errors without -h
  // (--screenshot with --input -, and --verbose with --output -), so they show that the help
  // request is handled before the option checks.
  const std::vector<Case> cases{
      {{}, 1},
      {{"--cli", "--show-dock", "--silence-notifications"}, 1},
      {{"--input", samplePage().string(), "--help"}, 0},
      {{"--screenshot", "--input", "-", "-h"}, 0},
      {{"--cli", "-h", "--output", "-", "--verbose"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramResult r = run(c.args);
    // Stops the test at the first hang, since the status and output of a run that was cut off
    // would only add misleading failures.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.stderrText, "");
    EXPECT_EQ(helpGoldenLine5Replaced(r.stdoutText), golden);
    const auto lines = testing::outputLines(r.stdoutText);
    // Both size checks are ASSERTs because the code after them indexes lines[4] and line5[26],
    // which would be out of range on shorter output.
    ASSERT_EQ(lines.size(), 40u);
    const std::string& line5 = lines[4];
    ASSERT_GT(line5.size(), 26u);
    // "  --cli" is 7 characters and 19 spaces follow, so the description must start at index 26,
    // the column --screenshot uses: 14 characters and 12 spaces. The next check rejects a
    // description that starts later.
    EXPECT_EQ(line5.substr(0, 26), "  --cli" + std::string(19, ' '));
    EXPECT_NE(line5[26], ' ');
    EXPECT_NE(line5.find("compatib"), std::string::npos);
  }
  // It tells what runs here: Tesseract, and no Apple product (the option and value names stay).
  EXPECT_NE(golden.find("Tesseract OCR (the default engine)"), std::string::npos);
  // Searching the golden text is enough because the loop above showed the output equals it, apart
  // from line five. The search is case-sensitive and " Vision" has a leading space, so the option
  // --apple-vision and the value appleVision do not match.
  for (const char* apple : {"Apple", " Vision", "Mac"}) EXPECT_EQ(golden.find(apple), std::string::npos) << apple;
  // The listings do read the settings file, so the blocking file is a working trap.
  std::filesystem::remove(home_ / ".config/zyvocr-electron/settings.json");
}

TEST_F(Cli, NoInputWithoutScreenshotShowsTheHelp) {
  // The output of a bare run serves as the reference, so this test stays valid when the help
  // wording changes.
  const std::string help = run({}).stdoutText;
  // An input option that comes last has no value and counts as no input at all, not as an error of
  // its own. --barcode alone changes what is looked for but supplies nothing to look at.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--input"}, {"--silent", "--i"}, {"--barcode"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.stdoutText, help);
    EXPECT_EQ(r.stderrText, "");
  }
}

TEST_F(Cli, RecognisesAFileGivenInEitherFormAndTheFirstInputCounts) {
  // The copy has a space in its name and sits in the working folder, so the cases below cover a
  // relative path and an argument that must not be split.
  std::filesystem::copy_file(samplePage(), work_ / "page one.png");
  // missing.png does not exist, so that case passes only if the second --input is ignored. In the
  // fifth case --apple-vision wins over --ai and --prompt; otherwise --language would be refused
  // as it is for OCR AI. The last case shows that an unknown engine name still gives ordinary text
  // recognition instead of an error.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--input", samplePage().string()},
           {"--input=" + samplePage().string()},
           {"--i", "page one.png"},  // relative to the shell's folder
           {"--input", samplePage().string(), "--input", "missing.png"},
           {"--cli", "--apple-vision", "--ai", "--prompt", "x", "--language", "en-US", "--input", "page one.png"},
           {"--ocr-engine", "other", "--input", samplePage().string()},
       }) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutText, kSampleText);
    EXPECT_EQ(r.stderrText, "");
  }
  // Without --output there is nothing else to produce, so a silent run still has to succeed and
  // leave standard output empty.
  const ProgramResult silent = run({"--input", samplePage().string(), "--silent"});
  EXPECT_EQ(silent.exitStatus, 0);
  EXPECT_EQ(silent.stdoutText, "");
}

TEST_F(Cli, OptionCombinationsAreCheckedInOrderBeforeAnyInputIsRead) {
  const std::string sample = samplePage().string();
  // storeBuild picks the program built with the store restrictions; it defaults to false so that
  // ordinary cases can leave it out.
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool storeBuild = false;
  };
  // Some messages carry the "ERROR: " prefix and others do not. The comparison below covers the
  // whole of standard error, so the prefix, or its absence, is part of what is checked.
  const std::string row1 = "ERROR: Use either --screenshot or --input -, not both.";
  const std::string row2 = "ERROR: --verbose cannot be combined with --output - because stdout contains PDF data.";
  const std::string storeInput =
      "ERROR: The Mac App Store CLI accepts file data through stdin instead of arbitrary file paths.\n"
      "Use: cat \"input.pdf\" | \"./zyvocr\" --input -";
  const std::string storeOutput =
      "ERROR: The Mac App Store CLI writes searchable PDFs through stdout instead of arbitrary file paths.\n"
      "Use: cat \"input.pdf\" | \"./zyvocr\" --input - --output - > \"searchable.pdf\"";
  // The hint follows the source of the page: a screenshot needs no piped file, so the suggested
  // command differs from storeOutput although the first line is the same.
  const std::string storeScreenshotOutput =
      "ERROR: The Mac App Store CLI writes searchable PDFs through stdout instead of arbitrary file paths.\n"
      "Use: \"./zyvocr\" --screenshot --output - > \"searchable.pdf\"";
  const std::string row5 =
      "Language selection applies to Apple Vision text OCR only. Remove --language/--language-set or use "
      "--apple-vision.";
  const std::string row6 = "OCR AI does not support barcode scanning. Remove --ocr-ai or use --apple-vision.";
  const std::string row7 =
      "Language selection applies to text OCR only. Remove --barcode or remove --language/--language-set.";
  // Many cases break several rules at once, and the expected message shows which check comes
  // first. The first case breaks row1 and row2 and must report row1; the second breaks row2 and
  // row6 and must report row2. The store refusals come after those two and before the engine
  // checks, input before output: "--input sample --output out.pdf --barcode --ai" reports the
  // input. Then row6 goes ahead of row5 and row7. Moving a check in the program means going
  // through these pairs again.
  const std::vector<Case> cases{
      {{"--screenshot", "--input", "-", "--output", "-", "--verbose"}, row1},
      {{"--input", "-", "--output", "-", "--v", "--barcode", "--ai"}, row2},
      {{"--input", sample, "--output", "-", "--verbose"}, row2},
      {{"--screenshot", "--input=-"}, row1, true},
      {{"--input", "-", "--output=-", "--verbose"}, row2, true},
      {{"--input", sample, "--output", "out.pdf", "--barcode", "--ai"}, storeInput, true},
      {{"--screenshot", "--input", "photo.png"}, storeInput, true},
      {{"--input", "-", "--output", "out.pdf", "--ai", "--lang", "en-US"}, storeOutput, true},
      {{"--screenshot", "--o", "out.pdf"}, storeScreenshotOutput, true},
      {{"--ai", "--input", sample, "--language", "en-US", "--barcode", "--lang-set", "1"}, row6},
      {{"--markdown", "--input", sample, "--language-set", "1"}, row5},
      {{"--engine", "LOCAL-LLM", "--input", sample, "--lang=fr-FR"}, row5},
      {{"--prompt=", "--input", sample, "-l", "en-US"}, row5},
      {{"--barcode", "--ocr-engine", "ai", "--input", sample}, row6},
      {{"--barcode", "--input", sample, "--languages", "en-US"}, row7},
      {{"--barcode", "--input", sample, "--lang-set=auto"}, row7},
      // Past the checks: no OCR AI runtime is installed in the test's home.
      {{"--ocr-ai", "--input", sample},
       "OCR AI runtime is not installed. Open ZyvOCR Settings > OCR AI and download the model + runtime first."},
      // The settings: both kinds of language option, or two sets.
      {{"--input", sample, "--language", "en-US", "--language-set", "1"},
       "Use either --language or --language-set, not both."},
      {{"--input", sample, "--lang-set", "1", "--language-set", "auto"}, "Use --language-set only once."},
      {{"--input", sample, "--language", "auto,en-US"},
       "Automatic language selection cannot be combined with explicit language codes."},
  };
  // Each case must fail with status 1, its exact message and no output, because a script reading
  // standard output must not take an error for recognised text.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Standard input would be refused if it were read: the checks come first.
    const ProgramResult r =
        run(c.args, "not an image", {}, c.storeBuild ? std::optional(storeBuildProgram()) : std::nullopt);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.stderrText, c.message + "\n");
    EXPECT_EQ(r.stdoutText, "");
  }
  // One look after the loop covers all the runs, since a file staged by an earlier case would
  // still be lying there.
  EXPECT_TRUE(temporaryEntries().empty());
}

TEST_F(Cli, StandardInputIsStagedPrivatelyAndRemoved) {
  // The bytes are piped unchanged, so the text must equal what the same page gives when it is
  // named as a file.
  const std::string png = testing::readFile(samplePage());
  const ProgramResult piped = run({"--input", "-"}, png);
  EXPECT_EQ(piped.exitStatus, 0) << piped.stderrText;
  EXPECT_EQ(piped.stdoutText, kSampleText);
  EXPECT_TRUE(temporaryEntries().empty());

  // Zero bytes and bytes of an unknown kind have separate messages: the first points to a pipe
  // that delivered nothing, the second to the wrong kind of data.
  const ProgramResult empty = run({"--input", "-"}, "");
  EXPECT_EQ(empty.exitStatus, 1);
  EXPECT_EQ(empty.stderrText, "ERROR: No image or PDF data was received on stdin.\n");
  const ProgramResult text = run({"--input", "-"}, "plain text, not an image\n");
  EXPECT_EQ(text.exitStatus, 1);
  EXPECT_EQ(text.stderrText, "ERROR: stdin must contain a supported image or PDF.\n");
  // A PDF header is staged as a PDF; what is wrong with it is the document reader's to say.
  const ProgramResult brokenPdf = run({"--input", "-"}, "%PDF-1.7 and nothing else");
  EXPECT_EQ(brokenPdf.exitStatus, 1);
  // The exact message is left open; it must merely not be one of the staging errors above. The
  // status is still 1, and the check after it shows that the staged copy is removed when reading
  // fails too.
  EXPECT_FALSE(brokenPdf.stderrText.starts_with("ERROR: stdin")) << brokenPdf.stderrText;
  EXPECT_TRUE(temporaryEntries().empty());
}

TEST_F(Cli, VerboseReportThenEngineLanguagesAndDocument) {
  // Piped input is used because it makes the report name a file that the program created itself,
  // which the caller could not otherwise know.
  const ProgramResult r = run({"--v", "--input", "-"}, testing::readFile(samplePage()));
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  const auto lines = testing::outputLines(r.stdoutText);
  // Eighteen lines of report and progress (indexes 0 to 17) come before the three lines of sample
  // text (18 to 20). The count is asserted first so the fixed indexes below stay in range. Indexes
  // 1, 4 to 6 and 8 are not compared.
  ASSERT_EQ(lines.size(), 18u + 3u) << r.stdoutText;
  EXPECT_EQ(lines[0], "ZyvOCR CLI Diagnostic Report");
  EXPECT_EQ(lines[2], "Executable path: " + zyvocrProgram().string());
  EXPECT_EQ(lines[3], "Working directory: " + work_.path().string());
  EXPECT_EQ(lines[7], "Input access: readable");
  EXPECT_EQ(lines[9], "Source: file");
  // The staged copy of standard input is the input.
  ASSERT_TRUE(lines[10].starts_with("Input: " + tmp_.path().string() + "/zyvocr-")) << lines[10];
  EXPECT_TRUE(lines[10].ends_with(".png"));
  // The staged name differs between runs, so it is taken from the "Input: " line and then expected
  // again in the "Detected image" line. This ties both lines to the same file.
  const std::string staged = lines[10].substr(std::string("Input: ").size());
  EXPECT_EQ(lines[11], "Output: none");
  EXPECT_EQ(lines[12], "Silent: false");
  EXPECT_EQ(lines[13], "Engine: Tesseract");
  EXPECT_EQ(lines[14], "Languages: Automatic");
  EXPECT_TRUE(lines[15].starts_with("Language correction: "));
  EXPECT_TRUE(lines[16].starts_with("Algorithm revision: "));
  EXPECT_EQ(lines[17], "Detected image with 1 page(s): " + staged);
  EXPECT_EQ(lines[18] + "\n" + lines[19] + "\n" + lines[20] + "\n", kSampleText);
  EXPECT_TRUE(temporaryEntries().empty());

  // --silent holds back the recognised text but not the report: the same 18 lines appear with no
  // text after them. The last one announces the screenshot where the piped run named the detected
  // image.
  const ProgramResult shot = run({"--verbose", "--screenshot", "--silent", "--language", "en-US"}, {},
                                 {{"ZYV_SCREENCAPTURE_TOOL", (testing::sourceDir() / "tests/tools/fake-screencapture").string()},
                                  {"FAKE_CAPTURE_SOURCE", samplePage().string()}});
  ASSERT_EQ(shot.exitStatus, 0) << shot.stderrText;
  const auto shotLines = testing::outputLines(shot.stdoutText);
  ASSERT_EQ(shotLines.size(), 18u) << shot.stdoutText;
  EXPECT_EQ(shotLines[9], "Source: screenshot");
  EXPECT_EQ(shotLines[10], "Input: none");
  EXPECT_EQ(shotLines[11], "Output: none");
  EXPECT_EQ(shotLines[12], "Silent: true");
  EXPECT_EQ(shotLines[14], "Languages: en-US");
  EXPECT_EQ(shotLines[17], "Taking screenshot...");
}

TEST_F(Cli, ScreenshotAndBarcode) {
  // ignored.png is not created in this test, so a result equal to the sample text shows that
  // --screenshot takes precedence over a file given with --input. The store build refuses the same
  // combination.
  const ProgramResult shot =
      run({"--screenshot", "--input", "ignored.png"}, {},
          {{"ZYV_SCREENCAPTURE_TOOL", (testing::sourceDir() / "tests/tools/fake-screencapture").string()},
           {"FAKE_CAPTURE_SOURCE", samplePage().string()}});
  EXPECT_EQ(shot.exitStatus, 0) << shot.stderrText;
  EXPECT_EQ(shot.stdoutText, kSampleText);

  const auto grey = platform::vision::testing::barcodeImage(ZXing::BarcodeFormat::QRCode, "https://example.org/zyv-42",
                                                           600, 600, 100, 100, 8);
  auto bitmap = *platform::imageio::Bitmap::create(grey.width, grey.height);
  // Spreads each grey byte over three equal colour bytes and an opaque fourth one. Because the
  // three are equal, their order does not matter. The target goes through storageRow for each row,
  // so no row stride is assumed. With a width of 600, the pixel at x 2, y 1 is read from
  // pixels[602] and written from byte 8 of row 1.
  for (int y = 0; y < grey.height; ++y) {
    for (int x = 0; x < grey.width; ++x) {
      std::uint8_t* p = bitmap.storageRow(y) + static_cast<std::size_t>(x) * 4;
      p[0] = p[1] = p[2] = grey.pixels[static_cast<std::size_t>(y * grey.width + x)];
      p[3] = 255;
    }
  }
  testing::writeFile(work_ / "code.png", platform::imageio::testing::pngBytes(bitmap));
  const ProgramResult code = run({"--barcode", "--input", "code.png"});
  EXPECT_EQ(code.exitStatus, 0) << code.stderrText;
  // The payload is printed alone with a newline, without the kind of code or its position, so it
  // can be piped onwards.
  EXPECT_EQ(code.stdoutText, "https://example.org/zyv-42\n");
}

TEST_F(Cli, InputsThatGiveNoDocument) {
  std::filesystem::create_directories(work_ / "empty");
  testing::writeFile(work_ / "notes.txt", "some notes\n");
  // messageStart is a prefix. The first two entries end in a newline and so fix the whole line,
  // while the one for the missing file leaves the rest of its line open.
  struct Case {
    std::string input;
    std::string messageStart;
  };
  for (const auto& c : std::vector<Case>{
           {"empty", "No supported images or PDFs were found in this folder.\n"},
           {"notes.txt", "This file type is not supported. Choose an image or PDF.\n"},
           {"missing.pdf", "Could not access this file or folder."},
       }) {
    SCOPED_TRACE(c.input);
    const ProgramResult r = run({"--input", c.input});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_TRUE(r.stderrText.starts_with(c.messageStart)) << r.stderrText;
    // Together with the prefix check this shows that one problem gives one line, with no second
    // message after it.
    EXPECT_EQ(testing::outputLines(r.stderrText).size(), 1u);
  }
}

TEST_F(Cli, AnExistingOutputIsKeptWithoutForce) {
  // The old content is no PDF, so even a partial write or a truncation would show when it is read
  // back at the end.
  testing::writeFile(work_ / "out.pdf", "precious");
  const ProgramResult r = run({"--input", samplePage().string(), "--output", "out.pdf"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.stderrText, "ERROR: File exists. Force overwrite with --force.\n");
  // The refusal must not fall back to printing the recognised text, so standard output stays
  // empty.
  EXPECT_EQ(r.stdoutText, "");
  EXPECT_EQ(testing::readFile(work_ / "out.pdf"), "precious");
}

}  // namespace
}  // namespace zyvocr
