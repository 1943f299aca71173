// Guards what the bridge stores for the file actions: the text exactly as received, the legacy
// keys with their encodings (and only for settings that are set), and failures that leave the
// suite untouched with one exact JSON error object.
#include "zyvocr-settings-sync/settings_sync.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/fs/fs.h"
#include "tests/support/testdata.h"

namespace zyvocr::settings_sync {
namespace {

using platform::defaults::DefaultsValue;
using platform::defaults::StringArray;
using platform::defaults::UserDefaults;
using zyvocr::testing::readFile;
using zyvocr::testing::ScratchDir;

UserDefaults::Options at(const std::filesystem::path& folder) { return {.folder = folder, .writeBytes = {}}; }

UserDefaults reopen(const std::filesystem::path& folder) { return *UserDefaults::open(appGroupIdentifier, at(folder)); }

SyncOutcome run(const ScratchDir& dir, std::string_view input) { return runSettingsSync(input, at(dir.path())); }

// Runs that must succeed: each row's input and the legacy keys it must (or must not) write.
TEST(SettingsSync, LegacyKeysFollowTheirEncodings) {
  struct Case {
    const char* input;
    const char* key;
    std::optional<DefaultsValue> expected;  // nullopt: the key is not written
  };
  const Case cases[] = {
      {R"({"showDock":true})", "ZYVOCR_SHOWIN_SETTING_KEY", std::nullopt},
      {R"({"showMenubarIcon":false})", "ZYVOCR_SHOWIN_SETTING_KEY", std::nullopt},
      {R"({"showDock":false,"showMenubarIcon":false})", "ZYVOCR_SHOWIN_SETTING_KEY", std::string("onlyMenuBar")},
      {R"({"showDock":false,"showMenubarIcon":true})", "ZYVOCR_SHOWIN_SETTING_KEY", std::string("onlyMenuBar")},
      {R"({"showDock":true,"showMenubarIcon":false})", "ZYVOCR_SHOWIN_SETTING_KEY", std::string("onlyDock")},
      {R"({"showDock":true,"showMenubarIcon":true})", "ZYVOCR_SHOWIN_SETTING_KEY", std::string("both")},
      {R"({"wrapMode":"input"})", "ZYVOCR_WRAP_MODE", std::int64_t{0}},
      {R"({"wrapMode":"natural"})", "ZYVOCR_WRAP_MODE", std::int64_t{1}},
      {R"({"wrapMode":"Natural"})", "ZYVOCR_WRAP_MODE", std::nullopt},
      {R"({"maxParallelOcrPages":-1})", "ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", std::int64_t{1}},
      {R"({"maxParallelOcrPages":0})", "ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", std::int64_t{1}},
      {R"({"maxParallelOcrPages":2})", "ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", std::int64_t{2}},
      {R"({"maxParallelOcrPages":16})", "ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", std::int64_t{16}},
      {R"({"minimumTextHeight":0.03})", "ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY", 0.03f},
      {R"({"minimumTextHeight":1})", "ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY", 1.0f},
      {R"({"compressionRatio":0.75})", "ZYVOCR_COMPRESSION_RATIO", 0.75},
      {R"({"lineSpacing":2})", "ZYVOCR_LINE_SPACING", 2.0},
      {R"({"preferredRevision":2})", "ZYVOCR_ALGORITHM_PREFERENCE", std::int64_t{2}},
      {R"({"customWords":"alpha, beta\n"})", "ZYVOCR_CUSTOM_WORDS", std::string("alpha, beta\n")},
      {R"({"compressImages":null})", "ZYVOCR_COMPRESS_IMAGES", std::nullopt},
      {R"({"recognitionLanguages":[]})", "ZYVOCR_CHOSEN_LANGUAGES", StringArray{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ScratchDir dir;
    const auto outcome = run(dir, c.input);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_EQ(outcome.standardError, "");
    const auto suite = reopen(dir.path());
    EXPECT_EQ(suite.stringForKey(electronSettingsJSONKey), c.input);
    EXPECT_EQ(suite.objectForKey(c.key), c.expected);
  }
}

TEST(SettingsSync, EmptyObjectWritesOnlyTheText) {
  const ScratchDir dir;
  ASSERT_EQ(run(dir, "{}").exitStatus, 0);
  const auto text = readFile(reopen(dir.path()).filePath());
  EXPECT_EQ(text, R"({"format":1,"values":{"ZYVOCR_ELECTRON_SETTINGS_JSON":{"type":"string","value":"{}"}}})");
}

// Later runs replace the text but never remove a legacy key: one whose source the new JSON leaves
// unset keeps its old value, and a wrap mode the bridge cannot encode leaves the old one too.
TEST(SettingsSync, LaterRunsReplaceTheTextAndKeepOlderKeys) {
  const ScratchDir dir;
  ASSERT_EQ(run(dir, R"({"customWords":"alpha","wrapMode":"natural","postProcessSteps":[]})").exitStatus, 0);
  const std::string second =
      R"({"wrapMode":"NATURAL","postProcessSteps":[{"active":true,"input":"a","output":"b","id":"x"}]})";
  ASSERT_EQ(run(dir, second).exitStatus, 0);
  const auto suite = reopen(dir.path());
  EXPECT_EQ(suite.stringForKey(electronSettingsJSONKey), second);
  EXPECT_EQ(suite.stringForKey("ZYVOCR_CUSTOM_WORDS"), "alpha");
  EXPECT_EQ(suite.objectForKey("ZYVOCR_WRAP_MODE"), DefaultsValue(std::int64_t{1}));
  // Find-and-replace steps have no key of their own: only the text and the two others are there.
  const auto text = readFile(suite.filePath());
  EXPECT_EQ(text.find("POST"), std::string::npos);
  EXPECT_EQ(text.find("STEP"), std::string::npos);
}

// Every failure leaves the suite file as it was and reports one exact message.
TEST(SettingsSync, FailuresLeaveTheSuiteAlone) {
  const std::string decode = "Could not decode settings JSON: The data couldn\u2019t be read because it isn\u2019t in the correct format.";
  const std::string missing = "Could not decode settings JSON: The data couldn\u2019t be read because it is missing.";
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"", "No settings JSON was provided."},
      {" \n\t", decode + " (not valid JSON at byte 4)"},
      {"[]", decode + " (the top level is not an object)"},
      {"null", missing + " (the top level is not an object)"},
      {R"({"compressImages":"yes"})", decode + " (key path compressImages)"},
      {R"({"preferredRevision":2.0})", decode + " (key path preferredRevision)"},
      {R"({"wrapMode":5})", decode + " (key path wrapMode)"},
      {R"({"fontSize":1e1})", decode + " (key path fontSize)"},
      {R"({"minimumTextHeight":1e400})", decode + " (not valid JSON at byte 26)"},
      {R"({"recognitionLanguages":["en",1]})", decode + " (key path recognitionLanguages)"},
      {R"({"languageCombos":[["en"],"fr"]})", decode + " (key path languageCombos)"},
      {R"({"postProcessSteps":[{},{"active":"yes"}]})", decode + " (key path postProcessSteps[1].active)"},
      {R"({"postProcessSteps":[null]})", missing + " (key path postProcessSteps[0])"},
      {R"({"customWords":"secret words",})", decode + " (not valid JSON at byte 31)"},
      {std::string("{\"a\":\"\xff\"}"), decode + " (not valid JSON at byte 7)"},
      {std::string("\xFF\xFE{\0}\0", 6), "Settings JSON was not valid UTF-8."},
      {std::string("{\0}\0", 4), "Settings JSON was not valid UTF-8."},
      {std::string("\0\0\0{\0\0\0}", 8), "Settings JSON was not valid UTF-8."},
      {std::string("{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}\0", 18), "Settings JSON was not valid UTF-8."},
      // Over the suite's read limit, and under it but stored (twice, each "/" as "\/") over it.
      {std::string(kMaxSettingsInputBytes + 1, ' '), std::string(kInputTooLargeMessage)},
      {R"({"customWords":")" + std::string(std::size_t{20} << 20, '/') + R"("})", std::string(kInputTooLargeMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " " + std::to_string(c.input.size()));
    const ScratchDir dir;
    ASSERT_EQ(run(dir, R"({"customWords":"old"})").exitStatus, 0);
    const auto file = reopen(dir.path()).filePath();
    const std::string before = readFile(file);
    const auto outcome = run(dir, c.input);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.standardError, errorJSON(c.message));
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(outcome.standardError.find("secret"), std::string::npos) << "input text is never echoed";
  }
}

TEST(SettingsSync, SuiteThatCannotBeOpened) {
  const ScratchDir dir;
  zyvocr::testing::writeFile(dir / "file", "x");
  const auto outcome = runSettingsSync("{}", at(dir / "file" / "suite"));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.standardError,
            R"({"error":"Could not open shared defaults suite M4K8PZ2R7V.Maelis-Vantor.ZyvOCR."})");
}

// A commit that fails (here the disk fills up half-way) is a failure, not a silent success, and
// the file actions keep the whole old file.
TEST(SettingsSync, FailedWriteIsReported) {
  const ScratchDir dir;
  ASSERT_EQ(run(dir, R"({"customWords":"old"})").exitStatus, 0);
  const auto file = reopen(dir.path()).filePath();
  const std::string before = readFile(file);
  auto options = at(dir.path());
  options.writeBytes = [](int fd, std::string_view bytes) {
    (void)base::fs::writeAll(fd, bytes.substr(0, bytes.size() / 2));
    return ENOSPC;
  };
  const auto outcome = runSettingsSync(R"({"customWords":"new"})", options);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.standardError,
            R"({"error":"Could not write shared defaults suite M4K8PZ2R7V.Maelis-Vantor.ZyvOCR."})");
  EXPECT_EQ(readFile(file), before);
}

TEST(SettingsSync, ErrorObjectIsCompactAndEscaped) {
  EXPECT_EQ(errorJSON("say \"hi\" \\ to /tmp"), R"({"error":"say \"hi\" \\ to \/tmp"})");
  EXPECT_EQ(errorJSON("line\nbreak"), R"({"error":"line\nbreak"})");
}

}  // namespace
}  // namespace zyvocr::settings_sync
