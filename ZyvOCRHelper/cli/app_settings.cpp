/*
 * Finds the desktop app's settings.json, decodes it and turns it into a complete SettingsPayload.
 * loadCliAppSettings walks the paths of cliSettingsCandidates, built from
 * cliAppSupportDirectories, and hands the first file it can read to decodeCliAppSettings. The
 * resulting optional record goes to cliSettingsFromAppSettings, which copies cliDefaultSettings
 * and overlays the keys that are set, so an empty record gives plain defaults. The store-build
 * override is the one piece of state that can change between calls, and it affects only the order
 * of the folders.
 */
#include "ZyvOCRHelper/cli/app_settings.h"

#include <algorithm>
#include <set>

#include "ZyvOCRHelper/protocol/desktop_settings_keys.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/unicode/properties.h"

namespace zyvocr {

namespace json = base::json;
namespace fs = std::filesystem;

namespace {

// Returned by reference so that the test setter and cliIsMacAppStoreBuild work on the same object;
// it starts empty, which leaves the build option in charge.
std::optional<bool>& macAppStoreOverride() {
  static std::optional<bool> value;
  return value;
}

// A settings file is a few kilobytes; anything near this size is not one.
constexpr std::size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// Bounds written out so that -0 and values at the edge come out as the bound itself.
double clampedToUnit(double value) { return value <= 0 ? 0 : (value > 1 ? 1 : value); }

// Cuts at commas, trims each piece and drops those left empty: " alpha, ,beta," gives "alpha" and
// "beta", and blank text gives an empty list. Repeated words are kept.
std::vector<std::string> splitCustomWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    const std::string_view word = base::unicode::trim(piece, base::unicode::isWhitespaceOrNewline);
    if (!word.empty()) words.emplace_back(word);
    // Tested after the piece is stored, because the last word has no comma behind it. It must also
    // come before the next step, where npos + 1 would wrap to 0 and start the scan again.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return words;
}

}  // namespace

CliAppSettings CliAppSettings::fromJSON(const json::Value& v) {
  const json::Object o(v);
  CliAppSettings s;
  // Fields not assigned below, such as preferredRevision and customWords, can get a value only
  // through this call.
  decodeDesktopRecognitionKeys(o, s, DesktopSettingsDecoding{});
  s.tryAllFileTypes = o.optional<bool>("tryAllFileTypes");
  s.autoDetectPageOrientation = o.optional<bool>("autoDetectPageOrientation");
  s.embedMarkdownTablesInPdf = o.optional<bool>("embedMarkdownTablesInPdf");
  s.screenshotSound = o.optional<bool>("screenshotSound");
  s.languageCombos = o.optional<std::vector<std::vector<std::string>>>("languageCombos");
  s.ocrEngine = o.optional<std::string>("ocrEngine");
  s.localLlmContextSize = o.optional<std::int64_t>("localLlmContextSize");
  s.localLlmMaxTokens = o.optional<std::int64_t>("localLlmMaxTokens");
  s.localLlmTemperature = o.optional<double>("localLlmTemperature");
  s.localLlmTopP = o.optional<double>("localLlmTopP");
  s.localLlmModelFamily = o.optional<std::string>("localLlmModelFamily");
  s.localLlmModelQuantization = o.optional<std::string>("localLlmModelQuantization");
  s.localLlmGpuLayers = o.optional<std::int64_t>("localLlmGpuLayers");
  s.localLlmThreads = o.optional<std::int64_t>("localLlmThreads");
  s.localLlmThreadsBatch = o.optional<std::int64_t>("localLlmThreadsBatch");
  s.localLlmBatchSize = o.optional<std::int64_t>("localLlmBatchSize");
  s.localLlmUbatchSize = o.optional<std::int64_t>("localLlmUbatchSize");
  s.localLlmFlashAttention = o.optional<std::string>("localLlmFlashAttention");
  s.localLlmUseMmap = o.optional<bool>("localLlmUseMmap");
  s.localLlmMlock = o.optional<bool>("localLlmMlock");
  s.localLlmImageMaxEdge = o.optional<std::int64_t>("localLlmImageMaxEdge");
  s.localLlmAllowUpscaling = o.optional<bool>("localLlmAllowUpscaling");
  return s;
}

bool cliIsMacAppStoreBuild() {
  // Tests whether an override is present, not whether it is true, so a forced false also wins over
  // a build option of 1.
  if (const auto forced = macAppStoreOverride()) return *forced;
  return ZYV_MAC_APP_STORE != 0;
}

std::vector<fs::path> cliAppSupportDirectories() {
  const fs::path home = base::fs::normalizedFilePath("~");
  const fs::path applicationSupport = home / "Library/Application Support/zyvocr-electron";
  const fs::path container =
      home / "Library/Containers/Maelis-Vantor.ZyvOCR/Data/Library/Application Support/zyvocr-electron";
  std::vector<fs::path> folders{fs::path(base::fs::userConfigHome()) / "zyvocr-electron"};
  // Both builds search the same folders and differ only in which of the two under the home folder
  // comes first. That matters when both hold a settings file, since the first readable one
  // decides.
  if (cliIsMacAppStoreBuild()) {
    folders.insert(folders.end(), {container, applicationSupport});
  } else {
    folders.insert(folders.end(), {applicationSupport, container});
  }
  return cliUniqueURLs(folders);
}

std::vector<fs::path> cliUniqueURLs(const std::vector<fs::path>& urls) {
  std::vector<fs::path> unique;
  std::set<std::string> seen;
  for (const auto& url : urls) {
    // The standardised text is both the comparison key and the path returned, so callers may get a
    // different spelling from the one they passed in.
    std::string key = base::fs::standardizePath(url.string());
    // insert copies the key, which is why it can still be moved into the result afterwards.
    if (seen.insert(key).second) unique.emplace_back(std::move(key));
  }
  return unique;
}

std::vector<fs::path> cliSettingsCandidates() {
  std::vector<fs::path> candidates;
  for (const auto& folder : cliAppSupportDirectories()) candidates.push_back(folder / "settings.json");
  return candidates;
}

std::optional<CliAppSettings> decodeCliAppSettings(std::string_view bytes) {
  // Only DecodingError turns into an empty result; an exception of another type passes through to
  // the caller.
  try {
    return CliAppSettings::fromJSON(json::parse(bytes));
  } catch (const json::DecodingError&) {
    return std::nullopt;
  }
}

std::optional<CliAppSettings> loadCliAppSettings() {
  for (const auto& candidate : cliSettingsCandidates()) {
    std::string bytes;
    try {
      bytes = base::fs::readFile(candidate, kMaxSettingsFileBytes);
    } catch (const std::exception&) {
      continue;  // missing, unreadable or a folder: the next place may hold the file
    }
    // Stands outside the try block, so that the catch above skips a candidate for a failed read
    // only.
    return decodeCliAppSettings(bytes);
  }
  return std::nullopt;
}

const SettingsPayload& cliDefaultSettings() {
  // Runs once, on the first call, and later calls share the same constant object. Fields not named
  // here, such as recognitionLanguages and customWords, keep the initial values of SettingsPayload
  // itself.
  static const SettingsPayload defaults = [] {
    SettingsPayload s;
    s.preferredRevision = 3;
    s.useLanguageCorrection = false;
    s.minimumTextHeight = 0.0f;
    s.wrapMode = WrapModePayload::input;
    s.lineSpacing = 1.0;
    s.repairHyphenatedLineBreaks = false;
    s.normalizePunctuationSpacing = false;
    s.collapseRepeatedBlankLines = false;
    s.removeAllBlankLines = false;
    s.usePostProcessing = false;
    s.applySmartQuotes = true;
    s.maxParallelOcrPages = 4;
    s.autoDetectPageOrientation = false;
    s.compressImages = true;
    s.compressionRatio = 0.9;
    s.flattenPdfContent = false;
    s.embedMarkdownTablesInPdf = std::nullopt;
    s.screenshotSound = true;
    s.localLlmAllowUpscaling = std::nullopt;
    return s;
  }();
  return defaults;
}

SettingsPayload cliSettingsFromAppSettings(const std::optional<CliAppSettings>& appSettings) {
  SettingsPayload s = cliDefaultSettings();
  if (!appSettings) return s;
  const CliAppSettings& a = *appSettings;
  if (a.preferredRevision) {
    // Anything below 2, zero and negative numbers included, becomes 1. A stored 2 depends on the
    // schema version: with none or 0 it gives 3, with 1 or more it stays 2. Larger numbers pass
    // unchanged, with no upper limit here.
    const std::int64_t revision = *a.preferredRevision;
    if (revision < 2) {
      s.preferredRevision = 1;
    } else if (revision == 2) {
      // Files written before the schema was versioned stored 2 where they meant the newest.
      s.preferredRevision = a.settingsSchemaVersion.value_or(0) >= 1 ? 2 : 3;
    } else {
      s.preferredRevision = revision;
    }
  }
  if (a.recognitionLanguages) s.recognitionLanguages = *a.recognitionLanguages;
  // A key that is set but blank still replaces the default, with an empty list.
  if (a.customWords) s.customWords = splitCustomWords(*a.customWords);
  if (a.useLanguageCorrection) s.useLanguageCorrection = *a.useLanguageCorrection;
  // Clamped as a double before it is narrowed: 1.5 gives 1 and -0.2 gives 0.
  if (a.minimumTextHeight) s.minimumTextHeight = static_cast<float>(clampedToUnit(*a.minimumTextHeight));
  if (a.wrapMode) s.wrapMode = *a.wrapMode;
  // Only the lower end is bounded: 0.8 becomes 1.0, while 2.5 is kept.
  if (a.lineSpacing) s.lineSpacing = *a.lineSpacing < 1.0 ? 1.0 : *a.lineSpacing;
  if (a.repairHyphenatedLineBreaks) s.repairHyphenatedLineBreaks = *a.repairHyphenatedLineBreaks;
  if (a.normalizePunctuationSpacing) s.normalizePunctuationSpacing = *a.normalizePunctuationSpacing;
  if (a.collapseRepeatedBlankLines) s.collapseRepeatedBlankLines = *a.collapseRepeatedBlankLines;
  if (a.removeAllBlankLines) s.removeAllBlankLines = *a.removeAllBlankLines;
  if (a.usePostProcessing) s.usePostProcessing = *a.usePostProcessing;
  if (a.postProcessSteps) s.postProcessSteps = *a.postProcessSteps;
  if (a.applySmartQuotes) s.applySmartQuotes = *a.applySmartQuotes;
  // At least one page must be allowed, so 0 or -3 becomes 1. The explicit template argument is
  // needed because the literal 1 is an int and std::max would not deduce a common type.
  if (a.maxParallelOcrPages) s.maxParallelOcrPages = std::max<std::int64_t>(*a.maxParallelOcrPages, 1);
  if (a.autoDetectPageOrientation) s.autoDetectPageOrientation = *a.autoDetectPageOrientation;
  if (a.compressImages) s.compressImages = *a.compressImages;
  if (a.compressionRatio) s.compressionRatio = clampedToUnit(*a.compressionRatio);
  if (a.flattenPdfContent) s.flattenPdfContent = *a.flattenPdfContent;
  if (a.embedMarkdownTablesInPdf) s.embedMarkdownTablesInPdf = *a.embedMarkdownTablesInPdf;
  if (a.screenshotSound) s.screenshotSound = *a.screenshotSound;
  // localLlmAllowUpscaling belongs to the OCR AI settings, never to these.
  return s;
}

namespace testing {
// The value stays in force until the next call, so a test that sets it has to pass nullopt at its
// end or later tests see its folder order.
void setMacAppStoreBuildForTesting(std::optional<bool> value) { macAppStoreOverride() = value; }
}  // namespace testing

}  // namespace zyvocr
