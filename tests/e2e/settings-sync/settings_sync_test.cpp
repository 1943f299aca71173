// The settings bridge as the desktop app runs it, and the file actions reading what it stored:
// a complete settings document, the failures the app can meet, and bridge runs racing readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

#include "extensions/shared/extension_settings.h"
#include "platform/defaults/defaults.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::defaults::DefaultsValue;
using platform::defaults::StringArray;
using platform::defaults::StringArrayArray;
using platform::defaults::UserDefaults;
using zyvocr::testing::readFile;
using zyvocr::testing::runProgram;
using zyvocr::testing::RunOptions;
using zyvocr::testing::ScratchDir;

const fs::path kBridge = zyvocr::testing::binaryDir() / "zyvocr-settings-sync" / "zyvocr-settings-sync";
// Also the base name of the suite's file and part of the bridge's error messages, so the expected
// texts below change with it.
constexpr std::string_view kSuite = "M4K8PZ2R7V.Maelis-Vantor.ZyvOCR";

// The raw file text, not a parsed form, since one test compares the stored text with it byte for
// byte.
std::string completeSettings() {
  return readFile(zyvocr::testing::sourceDir() / "tests" / "e2e" / "settings-sync" / "complete-settings.json");
}

// Runs the bridge as a child process with the settings on standard input. The environment variable
// points it at the test's own folder.
zyvocr::testing::ProgramResult runBridge(const fs::path& folder, std::string input) {
  RunOptions options;
  options.stdinBytes = std::move(input);
  options.env["ZYV_SHARED_DEFAULTS_DIR"] = folder.string();
  options.timeout = std::chrono::seconds(60);
  return runProgram(kBridge, options);
}

// Dereferences the result of open without a check, so call it only once a bridge run has stored
// the suite in this folder.
UserDefaults openSuite(const fs::path& folder) { return *UserDefaults::open(kSuite, {.folder = folder, .writeBytes = {}}); }

fs::path suiteFile(const fs::path& folder) { return folder / (std::string(kSuite) + ".json"); }

TEST(SettingsSyncProgram, CompleteSettingsReachTheSuite) {
  const ScratchDir scratch;
  // Nothing here creates this subfolder, so the run has to make it before it can store the file.
  const auto folder = scratch / "suites";
  const std::string input = completeSettings();
  const auto result = runBridge(folder, input);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(result.stderrText, "");

  struct stat info {};
  ASSERT_EQ(::stat(suiteFile(folder).c_str(), &info), 0);
  // The mask keeps the permission bits plus set-user-ID, set-group-ID and sticky, and drops the
  // file type. Equality with 0600 therefore means owner read and write and nothing else.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  const auto suite = openSuite(folder);
  EXPECT_EQ(suite.stringForKey("ZYVOCR_ELECTRON_SETTINGS_JSON"), input) << "the text byte for byte";
  // Each row spells out the type of its value: std::int64_t{1} beside true, 0.03f beside 0.65.
  // Keep the casts and the f suffix when editing, as they are part of what is expected.
  const std::pair<const char*, DefaultsValue> legacy[] = {
      {"ZYVOCR_SETTINGS_SCHEMA_VERSION", std::int64_t{1}},
      {"ZYVOCR_CHOSEN_LANGUAGES", StringArray{"de-DE", "en-US"}},
      {"ZYVOCR_LANGUAGE_COMBOS", StringArrayArray{{"de-DE", "en-US"}, {"fr-FR"}}},
      {"ZYVOCR_USE_LANGUAGE_CORRECTION", true},
      {"ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY", 0.03f},
      {"ZYVOCR_CUSTOM_WORDS", std::string("Zo\u00eb, ZyvOCR\nMaelis")},
      {"ZYVOCR_REPAIR_HYPHENATED_LINE_BREAKS", true},
      {"ZYVOCR_NORMALIZE_PUNCTUATION_SPACING", false},
      {"ZYVOCR_COLLAPSE_REPEATED_BLANK_LINES", true},
      {"ZYVOCR_REMOVE_ALL_BLANK_LINES", false},
      {"ZYVOCR_USE_POSTPROCESSING", true},
      {"ZYVOCR_SMART_QUOTES", false},
      {"ZYVOCR_ALGORITHM_PREFERENCE", std::int64_t{2}},
      {"ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", std::int64_t{1}},
      {"ZYVOCR_COMPRESS_IMAGES", false},
      {"ZYVOCR_COMPRESSION_RATIO", 0.65},
      {"ZYVOCR_FLATTEN_PDF_CONTENT", true},
      {"ZYVOCR_WRAP_MODE", std::int64_t{1}},
      {"ZYVOCR_LINE_SPACING", 1.25},
      {"ZYVOCR_SHOW_BOUNDING_BOXES", true},
      {"ZYVOCR_SHOW_NOTIFICATIONS_KEY", false},
      {"ZYVOCR_SHOW_PROGRESSBARDOCK_KEY", true},
      {"ZYVOCR_SHOW_MENUBARICON_KEY", false},
      {"ZYVOCR_MENUBARICON_STYLE_KEY", std::string("monochrome")},
      {"ZYVOCR_SHOWIN_SETTING_KEY", std::string("onlyDock")},
      {"ZYVOCR_SCREENSHOT_SOUND_KEY", false},
      {"ZYVOCR_AUTOHIDE_SCREENSHOT_KEY", true},
      {"ZYVOCR_SAVE_ALL_SCREENSHOTS_KEY", false},
      {"ZYVOCR_COPY_QUEUE_CUMULATED_ENABLED", true},
      {"ZYVOCR_MULTI_SCREENSHOT_COUNT_KEY", std::int64_t{3}},
      {"EXPORT_DIRECTORY_KEY", std::string("/home/zo\u00eb/Documents/OCR")},
      {"EXPORT_PREFIX_KEY", std::string("scan\u2013")},
      {"EXPORT_POSTFIX_KEY", std::string("_ocr")},
      {"ZYVOCR_AUTOMATIC_OCR_ON_OPEN_KEY", true},
      {"ZYVOCR_AUTOMATIC_OPEN_WINDOW_ON_CAPTURE_KEY", false},
      {"ZYVOCR_AUTOMATIC_OPEN_PDF_ON_EXPORT_KEY", true},
      {"ZYVOCR_USE_AUTO_QR_URL", false},
      {"ZYVOCR_FONT_SIZE_KEY", std::int64_t{14}},
  };
  for (const auto& [key, value] : legacy) {
    SCOPED_TRACE(key);
    EXPECT_EQ(suite.objectForKey(key), value);
  }
  // Decodes the whole file to catch keys the loop above does not ask for: 38 table rows plus the
  // JSON text make 39.
  const auto stored = platform::defaults::decodeSuiteFile(readFile(suiteFile(folder)));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size(), std::size(legacy) + 1) << "no key beyond the text and the legacy table";
}

// Points this process, not a child, at a suite folder for one scope. The destructor removes the
// variable and does not bring back an earlier value, so scopes must not be nested.
class ScopedSuiteFolder {
 public:
  explicit ScopedSuiteFolder(const fs::path& folder) { ::setenv("ZYV_SHARED_DEFAULTS_DIR", folder.c_str(), 1); }
  ~ScopedSuiteFolder() { ::unsetenv("ZYV_SHARED_DEFAULTS_DIR"); }
  ScopedSuiteFolder(const ScopedSuiteFolder&) = delete;
  ScopedSuiteFolder& operator=(const ScopedSuiteFolder&) = delete;
};

TEST(SettingsSyncProgram, FileActionsLoadWhatTheBridgeStored) {
  const ScratchDir scratch;
  ASSERT_EQ(runBridge(scratch.path(), completeSettings()).exitStatus, 0);
  // Has to stay alive until load() at the end of the test, which is called without a folder.
  const ScopedSuiteFolder env(scratch.path());
  ZyvOCRActionExtensionSettings expected;
  expected.preferredRevision = 2;
  expected.recognitionLanguages = {"de-DE", "en-US"};
  expected.customWords = {"Zo\u00eb", "ZyvOCR", "Maelis"};
  expected.useLanguageCorrection = true;
  expected.minimumTextHeight = 0.03f;
  expected.wrapMode = ZyvOCRWrapMode::natural;
  expected.lineSpacing = 1.25;
  expected.repairHyphenatedLineBreaks = true;
  expected.collapseRepeatedBlankLines = true;
  expected.usePostProcessing = true;
  expected.postProcessSteps = {{true, "teh", "the"}, {false, "//", std::nullopt}};
  expected.applySmartQuotes = false;
  expected.maxParallelOcrPages = 1;
  expected.compressImages = false;
  expected.compressionRatio = 0.65;
  expected.flattenPdfContent = true;
  EXPECT_EQ(ZyvOCRActionExtensionSettings::load(), expected);
}

// Needs iconv at the given path. The result holds a zero byte for every ASCII character, so it has
// to travel as a std::string with its length, never as a C string.
std::string utf16LittleEndian(const std::string& utf8) {
  const auto result = runProgram("/usr/bin/iconv", {"-f", "UTF-8", "-t", "UTF-16LE"}, utf8);
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  return result.stdoutText;
}

TEST(SettingsSyncProgram, FailuresExitOneWithOneErrorObject) {
  const std::string decode =
      "Could not decode settings JSON: The data couldn\u2019t be read because it isn\u2019t in the correct format.";
  const ScratchDir scratch;
  const auto folder = scratch / "suites";
  // A good run comes first, so that there is a stored file which each failing run must leave as it
  // was.
  ASSERT_EQ(runBridge(folder, completeSettings()).exitStatus, 0);
  const std::string before = readFile(suiteFile(folder));
  // A regular file, so no folder can be created beneath it.
  zyvocr::testing::writeFile(scratch / "plain", "x");
  // A FIFO where the suite file belongs: opening it to read would wait for a writer for ever.
  fs::create_directories(scratch / "fifo");
  ASSERT_EQ(::mkfifo(suiteFile(scratch / "fifo").c_str(), 0600), 0);
  // Over the suite's read limit: refused before it is decoded, however large it grows.
  std::string huge = R"({"recognitionLanguages":[)";
  while (huge.size() <= (std::size_t{65} << 20)) huge += R"("en-US","fr-FR","de-DE","it-IT",)";
  huge += R"("en-US"]})";

  // Each case has its own target folder, since two of them need a suite that cannot be opened. The
  // white-space input is two bytes long and its message names byte 3, so positions count from 1
  // and the end of the text counts as one.
  const struct {
    const char* note;
    std::string input;
    fs::path folder;
    std::string message;
  } cases[] = {
      {"empty", "", folder, "No settings JSON was provided."},
      {"white space", " \n", folder, decode + " (not valid JSON at byte 3)"},
      {"array", "[]", folder, decode + " (the top level is not an object)"},
      {"string for a boolean", R"({"compressImages":"yes"})", folder, decode + " (key path compressImages)"},
      {"UTF-16LE", utf16LittleEndian(completeSettings()), folder, "Settings JSON was not valid UTF-8."},
      {"folder under a file", "{}", scratch / "plain" / "suites",
       "Could not open shared defaults suite M4K8PZ2R7V.Maelis-Vantor.ZyvOCR."},
      {"suite file is a FIFO", "{}", scratch / "fifo",
       "Could not open shared defaults suite M4K8PZ2R7V.Maelis-Vantor.ZyvOCR."},
      {"65 MiB", huge, folder, "Settings JSON is too large: the shared defaults suite holds at most 64 MiB."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const auto result = runBridge(c.folder, c.input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.stdoutText, "");
    // The message is pasted in without escaping, so an expected text with a quote or backslash
    // would need escaping here first. Nothing may follow the object, not even a line feed.
    EXPECT_EQ(result.stderrText, R"({"error":")" + c.message + R"("})");
    // Reads the good suite in every case, also in those that aim the bridge at another folder.
    EXPECT_EQ(readFile(suiteFile(folder)), before);
  }
}

// Bridge runs racing each other and the file actions: every read sees one whole file, holding one
// of the texts written, never a torn or empty one.
TEST(SettingsSyncProgram, ConcurrentRunsAndReaders) {
  const ScratchDir scratch;
  const auto folder = scratch.path();
  // Large texts make each write take long enough for readers to meet it.
  const std::string padding(256 * 1024, 'p');
  // The run number is in the custom words, which ties a stored text to its writer. "run 3" has no
  // comma or line feed, so it loads as a single word.
  auto settingsFor = [&](int run) {
    return R"({"customWords":"run )" + std::to_string(run) + R"(","padding":")" + padding + R"("})";
  };
  // Stores a first text before any thread starts, so even the earliest reader finds a file.
  ASSERT_EQ(runBridge(folder, settingsFor(0)).exitStatus, 0);

  // Set to the full count before the writers start; counting up from zero could let a reader leave
  // too soon.
  std::atomic<int> running = 10;
  std::atomic<int> reads = 0;
  std::vector<std::thread> threads;
  // Slot 0 stays unused so that runs 1 to 10 index directly. Each writer touches only its own
  // slot, so no lock is needed, and -1 marks a run that never reported.
  std::vector<int> exitStatus(11, -1);
  for (int run = 1; run <= 10; ++run) {
    // The run number is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, run] {
      exitStatus[static_cast<std::size_t>(run)] = runBridge(folder, settingsFor(run)).exitStatus;
      --running;
    });
  }
  for (int reader = 0; reader < 10; ++reader) {
    threads.emplace_back([&] {
      // Reads before testing the counter, so each reader loads at least once even if all bridge
      // runs have already ended.
      do {
        // Passes the folder directly, which keeps the process environment untouched while threads
        // run.
        const auto settings = ZyvOCRActionExtensionSettings::load({.folder = folder, .writeBytes = {}});
        // A failed ASSERT leaves only this lambda: the reader ends without counting the read, and
        // the other threads go on.
        ASSERT_EQ(settings.customWords.size(), 1u) << "the stored text was not read whole";
        // rfind from position 0 is a prefix test. The number is left open because any run may have
        // written last.
        EXPECT_EQ(settings.customWords[0].rfind("run ", 0), 0u);
        ++reads;
      } while (running > 0);
    });
  }
  // The joins come before the plain ints in exitStatus are read, which makes the writers' results
  // visible here.
  for (auto& thread : threads) thread.join();
  for (int run = 1; run <= 10; ++run) EXPECT_EQ(exitStatus[static_cast<std::size_t>(run)], 0) << run;
  // Ten readers with at least one read each.
  EXPECT_GE(reads.load(), 10);
  const auto final = openSuite(folder).stringForKey("ZYVOCR_ELECTRON_SETTINGS_JSON");
  ASSERT_TRUE(final.has_value());
  // Which run wins is not fixed, only that the first text has been replaced.
  EXPECT_NE(*final, settingsFor(0));
}

}  // namespace
}  // namespace zyvocr
