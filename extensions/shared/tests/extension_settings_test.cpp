// Guards how a file action reads its settings: the stored desktop JSON wins whenever it decodes,
// the legacy keys stand in only when it does not, and both paths apply the same revision and
// parallelism rules.
#include "extensions/shared/extension_settings.h"

#include <bit>
#include <functional>

#include <gtest/gtest.h>

#include "extensions/shared/extension_error.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using platform::defaults::StringArrayArray;
using platform::defaults::UserDefaults;
using zyvocr::testing::ScratchDir;

// load() is given only the options, never a suite name, so this has to be the very name it opens
// itself. With another name the values set below would land in a suite it does not read.
constexpr std::string_view kSuite = "M4K8PZ2R7V.Maelis-Vantor.ZyvOCR";

// The writing side and load() both build their options here, so they look in the same folder.
// `writeBytes` stays empty.
UserDefaults::Options at(const std::filesystem::path& folder) { return {.folder = folder, .writeBytes = {}}; }

// A suite holding what `fill` sets, read back by load().
ZyvOCRActionExtensionSettings loadWith(const std::function<void(UserDefaults&)>& fill) {
  // Each call gets a folder of its own, so keys set for one table case cannot show up in the next.
  const ScratchDir dir;
  auto suite = UserDefaults::open(kSuite, at(dir.path()));
  fill(*suite);
  // The values must be written out before load() opens the suite again from the folder. This is
  // EXPECT and not ASSERT because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(suite->synchronize());
  return ZyvOCRActionExtensionSettings::load(at(dir.path()));
}

// Sets no legacy key, so a JSON text that fails to decode would give plain defaults here, not
// legacy values.
ZyvOCRActionExtensionSettings loadJSON(const std::string& json) {
  return loadWith([&](UserDefaults& s) { s.setString("ZYVOCR_ELECTRON_SETTINGS_JSON", json); });
}

TEST(ExtensionSettings, DefaultsWithoutStoredSettings) {
  const ScratchDir dir;
  const auto settings = ZyvOCRActionExtensionSettings::load(at(dir.path()));
  EXPECT_EQ(settings, ZyvOCRActionExtensionSettings{});
  // The comparison above would follow along if a default were changed in the struct. These
  // literals pin the values themselves.
  EXPECT_EQ(settings.preferredRevision, 3);
  EXPECT_TRUE(settings.applySmartQuotes);
  EXPECT_TRUE(settings.compressImages);
  EXPECT_EQ(settings.compressionRatio, 0.9);
  EXPECT_EQ(settings.maxParallelOcrPages, 4);
  EXPECT_EQ(settings.lineSpacing, 1.0);
  EXPECT_EQ(settings.wrapMode, ZyvOCRWrapMode::input);
  // Bit pattern 1 is the smallest positive float, 2 to the power of -149 or about 1.4e-45.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(settings.minimumTextHeight), 1u) << "smallest denormal, not 0 or FLT_MIN";

  // "plain" is a regular file, so a folder below it can neither exist nor be made.
  zyvocr::testing::writeFile(dir / "plain", "x");
  EXPECT_EQ(ZyvOCRActionExtensionSettings::load(at(dir / "plain" / "suite")), ZyvOCRActionExtensionSettings{})
      << "a suite that cannot be opened gives the defaults";
}

// Revision 2 counts only with a schema version of at least 1: without one, or with 0 or -4, it
// reads as 3, while 1 and 7 pass through unchanged. The page limit has a floor of 1 but no cap up
// to 9, so 0 and -3 become 1. A null or unknown field leaves the defaults alone, and a leading
// byte order mark is accepted.
TEST(ExtensionSettings, StoredJSONFieldsOverTheDefaults) {
  const struct {
    const char* json;
    // Changes only the fields the case is about. The rest stay at their defaults, and since whole
    // structs are compared, a field that moves without being named here fails the case too.
    std::function<void(ZyvOCRActionExtensionSettings&)> expect;
  } cases[] = {
      {R"({"preferredRevision":2})", [](auto& s) { s.preferredRevision = 3; }},
      {R"({"preferredRevision":2,"settingsSchemaVersion":1})", [](auto& s) { s.preferredRevision = 2; }},
      {R"({"preferredRevision":2,"settingsSchemaVersion":0})", [](auto& s) { s.preferredRevision = 3; }},
      {R"({"preferredRevision":2,"settingsSchemaVersion":-4})", [](auto& s) { s.preferredRevision = 3; }},
      {R"({"preferredRevision":1})", [](auto& s) { s.preferredRevision = 1; }},
      {R"({"preferredRevision":7})", [](auto& s) { s.preferredRevision = 7; }},
      {R"({"maxParallelOcrPages":0})", [](auto& s) { s.maxParallelOcrPages = 1; }},
      {R"({"maxParallelOcrPages":-3})", [](auto& s) { s.maxParallelOcrPages = 1; }},
      {R"({"maxParallelOcrPages":9})", [](auto& s) { s.maxParallelOcrPages = 9; }},
      {R"({"minimumTextHeight":0.03})", [](auto& s) { s.minimumTextHeight = 0.03f; }},
      {R"({"customWords":"alpha, beta\n\ngamma,"})", [](auto& s) { s.customWords = {"alpha", "beta", "gamma"}; }},
      {R"({"wrapMode":"natural","lineSpacing":1.5})",
       [](auto& s) {
         // JSON gives the wrap mode as lower-case text, while the legacy key holds an integer.
         s.wrapMode = ZyvOCRWrapMode::natural;
         s.lineSpacing = 1.5;
       }},
      {R"({"applySmartQuotes":null,"compressImages":false,"unknown":{"x":[1]}})", [](auto& s) { s.compressImages = false; }},
      {R"({"postProcessSteps":[{"active":true,"input":"a"},{}],"usePostProcessing":true})",
       [](auto& s) {
         s.usePostProcessing = true;
         // The first step has no third value in the JSON, so that one is nullopt. An empty object
         // still counts as a step, with every field at its default.
         s.postProcessSteps = {ZyvOCRPostProcessStep{true, "a", std::nullopt}, ZyvOCRPostProcessStep{}};
       }},
      {"\xEF\xBB\xBF{\"flattenPdfContent\":true}", [](auto& s) { s.flattenPdfContent = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    ZyvOCRActionExtensionSettings expected;
    c.expect(expected);
    EXPECT_EQ(loadJSON(c.json), expected);
  }
}

// Wherever the defaults test pins a value, the one stored here differs from it, such as 6 pages
// against 4, so a key that is not read shows up as a mismatch. Change it together with
// legacySettings().
void fillLegacy(UserDefaults& s) {
  s.setStringArray("ZYVOCR_CHOSEN_LANGUAGES", {"de-DE"});
  s.setString("ZYVOCR_CUSTOM_WORDS", "eins,zwei");
  s.setBool("ZYVOCR_USE_LANGUAGE_CORRECTION", true);
  s.setFloat("ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY", 0.25f);
  s.setInteger("ZYVOCR_WRAP_MODE", 1);
  s.setDouble("ZYVOCR_LINE_SPACING", 2.5);
  s.setBool("ZYVOCR_REPAIR_HYPHENATED_LINE_BREAKS", true);
  s.setBool("ZYVOCR_NORMALIZE_PUNCTUATION_SPACING", true);
  s.setBool("ZYVOCR_COLLAPSE_REPEATED_BLANK_LINES", true);
  s.setBool("ZYVOCR_REMOVE_ALL_BLANK_LINES", true);
  s.setBool("ZYVOCR_USE_POSTPROCESSING", true);
  s.setBool("ZYVOCR_SMART_QUOTES", false);
  // Revision 1 is not touched by the schema rule. A 2 stored here without a schema version would
  // come back as 3.
  s.setInteger("ZYVOCR_ALGORITHM_PREFERENCE", 1);
  s.setInteger("ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", 6);
  s.setBool("ZYVOCR_COMPRESS_IMAGES", false);
  s.setDouble("ZYVOCR_COMPRESSION_RATIO", 0.5);
  s.setBool("ZYVOCR_FLATTEN_PDF_CONTENT", true);
}

ZyvOCRActionExtensionSettings legacySettings() {
  ZyvOCRActionExtensionSettings s;
  s.recognitionLanguages = {"de-DE"};
  s.customWords = {"eins", "zwei"};
  s.useLanguageCorrection = true;
  s.minimumTextHeight = 0.25f;
  s.wrapMode = ZyvOCRWrapMode::natural;
  s.lineSpacing = 2.5;
  s.repairHyphenatedLineBreaks = true;
  s.normalizePunctuationSpacing = true;
  s.collapseRepeatedBlankLines = true;
  s.removeAllBlankLines = true;
  s.usePostProcessing = true;
  s.applySmartQuotes = false;
  s.preferredRevision = 1;
  s.maxParallelOcrPages = 6;
  s.compressImages = false;
  s.compressionRatio = 0.5;
  s.flattenPdfContent = true;
  return s;
}

// Stored JSON that does not decode, for whatever reason, hands every field to the legacy keys;
// JSON that decodes wins over them, even when it sets nothing.
TEST(ExtensionSettings, LegacyKeysOnlyWhenTheJSONDoesNotDecode) {
  EXPECT_EQ(loadWith(fillLegacy), legacySettings()) << "no JSON text";
  // The first text also holds a valid `compressImages` of true, yet the result keeps the legacy
  // false: one bad field drops the whole text, not just itself. 2.0 is refused because the page
  // limit must be written as an integer.
  for (const char* unreadable : {R"({"wrapMode":"Natural","compressImages":true})", R"({"compressImages":"yes"})",
                                 R"({"maxParallelOcrPages":2.0})", "[]", "not json", ""}) {
    SCOPED_TRACE(unreadable);
    EXPECT_EQ(loadWith([&](UserDefaults& s) {
                fillLegacy(s);
                s.setString("ZYVOCR_ELECTRON_SETTINGS_JSON", unreadable);
              }),
              legacySettings());
  }
  // An empty object decodes, so the result is the defaults and none of the legacy values set just
  // before.
  EXPECT_EQ(loadWith([](UserDefaults& s) {
              fillLegacy(s);
              s.setString("ZYVOCR_ELECTRON_SETTINGS_JSON", "{}");
            }),
            ZyvOCRActionExtensionSettings{});
  EXPECT_EQ(loadWith([](UserDefaults& s) {
              fillLegacy(s);
              s.setInteger("ZYVOCR_ELECTRON_SETTINGS_JSON", 5);
            }),
            legacySettings())
      << "a number under the JSON key is no settings text";
}

// Each case sets just the keys it needs. An empty `expect` means the stored value is ignored and
// the default holds, as for wrap mode 2. Reading is looser than in JSON: the text "YES" counts as
// true, and a double is narrowed to float.
TEST(ExtensionSettings, LegacyKeyRules) {
  const struct {
    const char* note;
    std::function<void(UserDefaults&)> fill;
    std::function<void(ZyvOCRActionExtensionSettings&)> expect;
  } cases[] = {
      {"revision 2 without schema", [](auto& s) { s.setInteger("ZYVOCR_ALGORITHM_PREFERENCE", 2); },
       [](auto& s) { s.preferredRevision = 3; }},
      {"revision 2 with schema 1",
       [](auto& s) {
         s.setInteger("ZYVOCR_ALGORITHM_PREFERENCE", 2);
         s.setInteger("ZYVOCR_SETTINGS_SCHEMA_VERSION", 1);
       },
       [](auto& s) { s.preferredRevision = 2; }},
      {"revision 2 with schema 0",
       [](auto& s) {
         s.setInteger("ZYVOCR_ALGORITHM_PREFERENCE", 2);
         s.setInteger("ZYVOCR_SETTINGS_SCHEMA_VERSION", 0);
       },
       [](auto& s) { s.preferredRevision = 3; }},
      {"parallel -5", [](auto& s) { s.setInteger("ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", -5); },
       [](auto& s) { s.maxParallelOcrPages = 1; }},
      {"wrap mode other integer", [](auto& s) { s.setInteger("ZYVOCR_WRAP_MODE", 2); }, [](auto&) {}},
      {"languages not all strings", [](auto& s) { s.setStringArrayArray("ZYVOCR_CHOSEN_LANGUAGES", StringArrayArray{{"en"}}); },
       [](auto&) {}},
      {"languages as text", [](auto& s) { s.setString("ZYVOCR_CHOSEN_LANGUAGES", "en-US"); }, [](auto&) {}},
      {"boolean stored as text", [](auto& s) { s.setString("ZYVOCR_FLATTEN_PDF_CONTENT", "YES"); },
       [](auto& s) { s.flattenPdfContent = true; }},
      {"height stored as double narrows", [](auto& s) { s.setDouble("ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY", 0.1); },
       [](auto& s) { s.minimumTextHeight = 0.1f; }},
      {"absent key keeps its default (smart quotes on)", [](auto& s) { s.setBool("ZYVOCR_SHOW_BOUNDING_BOXES", true); },
       [](auto&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ZyvOCRActionExtensionSettings expected;
    c.expect(expected);
    EXPECT_EQ(loadWith(c.fill), expected);
  }
}

// Commas and line breaks split, including U+0085, U+2028, U+2029, vertical tab and form feed.
// Blanks around a word go, the no-break space too, and empty pieces are dropped, but inner blanks
// and duplicates stay. The literal is broken after \x0b because a hex escape would otherwise
// swallow the "f" of "five".
TEST(ExtensionSettings, WordsFromText) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"alpha, beta\r\n  gamma ,, delta", {"alpha", "beta", "gamma", "delta"}},
      {"one\u2028two\u0085three\u2029four\x0b" "five\x0c" "six", {"one", "two", "three", "four", "five", "six"}},
      {"\u00a0dup\t, dup ", {"dup", "dup"}},
      {"two words", {"two words"}},
      {" , \n ", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ZyvOCRActionExtensionSettings::words(c.text), c.words);
  }
}

TEST(ExtensionSettings, ErrorCarriesItsMessage) {
  const ZyvOCRExtensionError error("Could not read image /tmp/a.png.");
  EXPECT_EQ(error.errorDescription(), "Could not read image /tmp/a.png.");
  // what() returns a C string, so STREQ is needed to compare the characters and not the pointers.
  EXPECT_STREQ(error.what(), "Could not read image /tmp/a.png.");
}

}  // namespace
}  // namespace zyvocr
