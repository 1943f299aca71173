// The desktop settings file as the command line reads it: where it is looked for, which file
// decides, what makes a file unusable, and the settings it gives.
#include "ZyvOCRHelper/cli/app_settings.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;

// Both folders are relative to HOME, so the expectations below put "/home/u/" in front of them.
const std::string kApplicationSupport = "Library/Application Support/zyvocr-electron";
const std::string kContainer =
    "Library/Containers/Maelis-Vantor.ZyvOCR/Data/Library/Application Support/zyvocr-electron";

// The returned folder stands in for HOME, so its contents must be laid out like a home folder,
// with the settings file under one of the searched subfolders.
fs::path fixtureHome(const std::string& name) { return testing::sourceDir() / "ZyvOCRHelper/cli/tests/data" / name; }

// Fixes the build kind for one test, whichever way this build was configured.
class StoreBuild {
 public:
  // The override is shared state outside this object, so the object must stay alive for as long as
  // the code under test asks for the build kind.
  explicit StoreBuild(bool on) { testing::setMacAppStoreBuildForTesting(on); }
  // Clears the override instead of putting an earlier one back. When two of these overlap, the end
  // of the inner one also drops the outer one's value.
  ~StoreBuild() { testing::setMacAppStoreBuildForTesting(std::nullopt); }
};

// Checks the search order for both build kinds. The environment is replaced in inner scopes, so
// that one set of variables ends before the next begins.
TEST(CliAppSettings, CandidatesInSearchOrder) {
  using Paths = std::vector<fs::path>;
  const StoreBuild normal(false);
  {
    // HOME is deliberately untidy: "/home/u/./x/.." has to come out as "/home/u" in the three
    // expected paths.
    testing::ScopedEnv env({{"HOME", "/home/u/./x/.."}, {"XDG_CONFIG_HOME", std::nullopt}});
    EXPECT_EQ(cliSettingsCandidates(), (Paths{"/home/u/.config/zyvocr-electron/settings.json",
                                              "/home/u/" + kApplicationSupport + "/settings.json",
                                              "/home/u/" + kContainer + "/settings.json"}));
  }
  // Only an absolute XDG_CONFIG_HOME counts; a folder that is also one of the home folders is
  // searched once, at its first place.
  for (const auto& [xdg, first] : std::vector<std::pair<std::string, std::string>>{
           {"", "/home/u/.config/zyvocr-electron"},
           {"relative/config", "/home/u/.config/zyvocr-electron"},
           {"/etc/xdg/", "/etc/xdg/zyvocr-electron"}}) {
    testing::ScopedEnv env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", xdg}});
    // The empty and the relative value both fall back to .config under HOME. The trailing slash of
    // "/etc/xdg/" must not show in the result.
    EXPECT_EQ(cliAppSupportDirectories().front(), first) << "XDG_CONFIG_HOME=" << xdg;
    EXPECT_EQ(cliAppSupportDirectories().size(), 3u);
  }
  {
    // Here the XDG folder and the Application Support folder are the same path, so three places
    // shrink to two and the container comes last.
    testing::ScopedEnv env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/home/u/Library/Application Support"}});
    EXPECT_EQ(cliAppSupportDirectories(), (Paths{"/home/u/" + kApplicationSupport, "/home/u/" + kContainer}));
  }
  // Replaces the value set by the first StoreBuild, which is still in scope. Compared with the
  // normal build, the container and Application Support change places, while the .config folder
  // stays first.
  const StoreBuild store(true);
  testing::ScopedEnv env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", std::nullopt}});
  EXPECT_EQ(cliSettingsCandidates(), (Paths{"/home/u/.config/zyvocr-electron/settings.json",
                                            "/home/u/" + kContainer + "/settings.json",
                                            "/home/u/" + kApplicationSupport + "/settings.json"}));
}

TEST(CliAppSettings, UniqueURLsAreStandardisedAndKeepFirstOrder) {
  // "/a/./b", "/a/b/" and "/a/c/../b" all reduce to "/a/b", and "/x//" reduces to "/x". Five
  // inputs leave two paths, in the order of their first appearance.
  EXPECT_EQ(cliUniqueURLs({"/a/./b", "/x", "/a/b/", "/a/c/../b", "/x//"}), (std::vector<fs::path>{"/a/b", "/x"}));
  EXPECT_EQ(cliUniqueURLs({}), std::vector<fs::path>{});
}

// The fixture files carry different revision numbers, so the revision that comes back tells which
// file was read.
TEST(CliAppSettings, FirstReadableFileDecides) {
  struct Case {
    std::string home;
    std::optional<std::string> xdg;  // nullopt: unset, so ~/.config is searched
    bool store;
    std::optional<std::int64_t> revision;  // of the file read; nullopt: no record
  };
  // An absolute path, so it takes the place of ~/.config in the search. With no settings file
  // there, the search moves on to the folders under Library.
  const std::string nowhere = "/nonexistent-config";
  const Case cases[] = {
      {"home-both", std::nullopt, false, 5},   // the XDG folder comes first
      {"home-both", nowhere, false, 1},        // then Application Support
      {"home-both", nowhere, true, 4},         // the container first in the store build
      {"home-folder-first", nowhere, false, 4},  // a folder named settings.json is passed over
      // A wrong type in a key nothing reads spoils the first file, and the valid second file is
      // not tried.
      {"home-broken-first", std::nullopt, false, std::nullopt},
      {"home-broken-first", std::nullopt, true, std::nullopt},
      {"no-such-home", nowhere, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home + (c.store ? " (store build)" : ""));
    // The environment and the build kind must both be set before the load, since they decide where
    // it looks.
    testing::ScopedEnv env({{"HOME", fixtureHome(c.home).string()}, {"XDG_CONFIG_HOME", c.xdg}});
    const StoreBuild store(c.store);
    const auto settings = loadCliAppSettings();
    // Stops this test on a mismatch. A case with no revision passes only when the load returns
    // nothing, not when it returns settings that lack a revision.
    ASSERT_EQ(settings.has_value(), c.revision.has_value());
    if (settings) {
      EXPECT_EQ(settings->preferredRevision, c.revision);
    }
  }
}

// Decoding gives a whole record or nothing, so one bad value also discards the good ones beside
// it.
TEST(CliAppSettings, AnyMalformedValueSpoilsTheWholeFile) {
  // The inputs cover broken JSON, a top level that is not an object, and values of the wrong kind.
  // Types are not converted: 1 is no boolean and "8" is no number. "Input" fails because wrapMode
  // is case-sensitive, 2.5 is not integral, and 1e30 is beyond a 64-bit integer. Custom words must
  // be one string, not a list. Null is refused inside the step and language lists, although it is
  // accepted as the value of a key.
  const char* broken[] = {
      "",
      "not json",
      "{\"preferredRevision\": 3,}",
      "[]",
      "null",
      "\"settings\"",
      "{\"wrapMode\": \"wrapped\"}",
      "{\"wrapMode\": \"Input\"}",
      "{\"postProcessSteps\": [{\"input\": \"a\", \"output\": \"b\"}]}",
      "{\"postProcessSteps\": [{\"active\": true, \"input\": \"a\"}]}",
      "{\"postProcessSteps\": [null]}",
      "{\"localLlmThreads\": \"8\"}",
      "{\"localLlmUseMmap\": 1}",
      "{\"localLlmTopP\": \"0.9\"}",
      "{\"ocrEngine\": 3}",
      "{\"preferredRevision\": 2.5}",
      "{\"preferredRevision\": 1e30}",
      "{\"tryAllFileTypes\": \"true\"}",
      "{\"customWords\": [\"alpha\"]}",
      "{\"recognitionLanguages\": \"en-US\"}",
      "{\"recognitionLanguages\": [\"en-US\", null]}",
      "{\"languageCombos\": [[\"en-US\", 1]]}",
      "{\"languageCombos\": [\"en-US\"]}",
  };
  for (const char* bytes : broken) {
    EXPECT_FALSE(decodeCliAppSettings(bytes).has_value()) << bytes;
  }
  // Null is "not set", unknown keys are ignored, and an integral number written as 2.0 is an integer.
  const auto lenient = decodeCliAppSettings(
      "{\"wrapMode\": null, \"postProcessSteps\": null, \"futureKey\": [1, {}], \"preferredRevision\": 2.0}");
  // Must be an ASSERT, because the next lines dereference the optional, which is undefined when it
  // is empty.
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(lenient->wrapMode, std::nullopt);
  EXPECT_EQ(lenient->preferredRevision, 2);
}

TEST(CliAppSettings, DefaultsWithoutAFileOrWithAnEmptyOne) {
  // Compares the encoded text, so this pins the key names, their alphabetical order and the number
  // format: lineSpacing is written as 1, not 1.0. embedMarkdownTablesInPdf has no key here,
  // although the payload has such a field. A new default or field that is encoded has to be added
  // to this text.
  EXPECT_EQ(base::json::encode(cliDefaultSettings().toJSON()),
            "{\"applySmartQuotes\":true,\"autoDetectPageOrientation\":false,\"collapseRepeatedBlankLines\":false,"
            "\"compressImages\":true,\"compressionRatio\":0.9,\"customWords\":[],\"flattenPdfContent\":false,"
            "\"lineSpacing\":1,\"maxParallelOcrPages\":4,\"minimumTextHeight\":0,\"normalizePunctuationSpacing\":false,"
            "\"postProcessSteps\":[],\"preferredRevision\":3,\"recognitionLanguages\":[],"
            "\"removeAllBlankLines\":false,\"repairHyphenatedLineBreaks\":false,\"screenshotSound\":true,"
            "\"useLanguageCorrection\":false,\"usePostProcessing\":false,\"wrapMode\":\"input\"}");
  EXPECT_EQ(cliSettingsFromAppSettings(std::nullopt), cliDefaultSettings());
  EXPECT_EQ(cliSettingsFromAppSettings(decodeCliAppSettings("{}")), cliDefaultSettings());
}

// Each case names just the difference from the defaults, yet the whole payload is compared, so a
// key that disturbs some other setting also fails.
TEST(CliAppSettings, MappingClampsAndReplacesOutOfRangeValues) {
  struct Case {
    const char* json;
    // The lambdas below take auto&, and storing them in this type fixes the parameter to
    // SettingsPayload.
    std::function<void(SettingsPayload&)> expectedChange;  // applied to the defaults
  };
  // Revision 2 becomes 3 when settingsSchemaVersion is absent or 0, but stays 2 at version 1.
  // Revisions 0 and -7 rise to 1, while 4 is kept. Text height and compression ratio are held
  // within 0 to 1, so 5 gives 1 and -0.2 gives 0. Line spacing and parallel pages have a lower
  // limit of 1, and 7.5 and 64 pass unchanged. Custom words are split at commas, trimmed, and
  // dropped when empty: "alpha, , beta ,," leaves two words. The localLlm keys change nothing in
  // this payload.
  const Case cases[] = {
      {"{\"preferredRevision\": 2}", [](auto& s) { s.preferredRevision = 3; }},
      {"{\"preferredRevision\": 2, \"settingsSchemaVersion\": 0}", [](auto& s) { s.preferredRevision = 3; }},
      {"{\"preferredRevision\": 2, \"settingsSchemaVersion\": 1}", [](auto& s) { s.preferredRevision = 2; }},
      {"{\"preferredRevision\": 1}", [](auto& s) { s.preferredRevision = 1; }},
      {"{\"preferredRevision\": 0}", [](auto& s) { s.preferredRevision = 1; }},
      {"{\"preferredRevision\": -7}", [](auto& s) { s.preferredRevision = 1; }},
      {"{\"preferredRevision\": 4}", [](auto& s) { s.preferredRevision = 4; }},
      {"{\"minimumTextHeight\": 5}", [](auto& s) { s.minimumTextHeight = 1.0f; }},
      {"{\"minimumTextHeight\": -1}", [](auto& s) { s.minimumTextHeight = 0.0f; }},
      {"{\"minimumTextHeight\": 0.1}", [](auto& s) { s.minimumTextHeight = 0.1f; }},
      {"{\"lineSpacing\": 0.5}", [](auto& s) { s.lineSpacing = 1.0; }},
      {"{\"lineSpacing\": 7.5}", [](auto& s) { s.lineSpacing = 7.5; }},
      {"{\"maxParallelOcrPages\": 0}", [](auto& s) { s.maxParallelOcrPages = 1; }},
      {"{\"maxParallelOcrPages\": 64}", [](auto& s) { s.maxParallelOcrPages = 64; }},
      {"{\"compressionRatio\": 1.5}", [](auto& s) { s.compressionRatio = 1.0; }},
      {"{\"compressionRatio\": -0.2}", [](auto& s) { s.compressionRatio = 0.0; }},
      {"{\"compressionRatio\": 0.35}", [](auto& s) { s.compressionRatio = 0.35; }},
      {"{\"customWords\": \"alpha, , beta ,,\"}", [](auto& s) { s.customWords = {"alpha", "beta"}; }},
      {"{\"customWords\": \"\\n gamma\\t,delta epsilon\"}", [](auto& s) { s.customWords = {"gamma", "delta epsilon"}; }},
      {"{\"customWords\": \"\"}", [](auto&) {}},
      {"{\"localLlmAllowUpscaling\": true, \"localLlmContextSize\": 4096}", [](auto&) {}},
      {"{\"recognitionLanguages\": [\"fr-FR\", \"xx\"], \"useLanguageCorrection\": true, \"wrapMode\": \"natural\"}",
       [](auto& s) {
         // "xx" comes through as written: the mapping copies language codes without checking them
         // against the supported ones.
         s.recognitionLanguages = {"fr-FR", "xx"};
         s.useLanguageCorrection = true;
         s.wrapMode = WrapModePayload::natural;
       }},
      {"{\"repairHyphenatedLineBreaks\": true, \"normalizePunctuationSpacing\": true, "
       "\"collapseRepeatedBlankLines\": true, \"removeAllBlankLines\": true, \"applySmartQuotes\": false, "
       "\"autoDetectPageOrientation\": true, \"compressImages\": false, \"flattenPdfContent\": true, "
       "\"embedMarkdownTablesInPdf\": false, \"screenshotSound\": false}",
       [](auto& s) {
         // These switches start as false, so the case proves that true is carried over. The ones
         // set to false further down prove the opposite direction.
         s.repairHyphenatedLineBreaks = s.normalizePunctuationSpacing = s.collapseRepeatedBlankLines = true;
         s.removeAllBlankLines = true;
         s.applySmartQuotes = false;
         s.autoDetectPageOrientation = true;
         s.compressImages = false;
         s.flattenPdfContent = true;
         s.embedMarkdownTablesInPdf = false;
         s.screenshotSound = false;
       }},
      {"{\"usePostProcessing\": true, \"postProcessSteps\": [{\"id\": \"s1\", \"active\": false, \"input\": \"teh\", "
       "\"output\": \"the\"}]}",
       [](auto& s) {
         s.usePostProcessing = true;
         // A step with active false is kept in the list with its flag, not filtered out by the
         // mapping. The fields are in the order id, active, input, output.
         s.postProcessSteps = {{"s1", false, "teh", "the"}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto appSettings = decodeCliAppSettings(c.json);
    ASSERT_TRUE(appSettings.has_value());
    // Built anew for each case, so one case's change cannot leak into the next expectation.
    SettingsPayload expected = cliDefaultSettings();
    c.expectedChange(expected);
    EXPECT_EQ(cliSettingsFromAppSettings(appSettings), expected);
  }
}

}  // namespace
}  // namespace zyvocr
