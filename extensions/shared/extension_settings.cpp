/*
 * Builds the settings of one run by laying stored values over the struct's defaults. Loading tries
 * the JSON document first; once that decodes, its values are applied and the legacy keys are not
 * read at all, otherwise the legacy keys are read one by one. On both paths an absent value leaves
 * the default in place. Revision, page parallelism and custom words go through the same helpers
 * either way, so the two sources follow the same rules for them.
 */
#include "extensions/shared/extension_settings.h"

#include "ZyvOCRHelper/protocol/desktop_settings_keys.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr {

namespace json = base::json;
using platform::defaults::UserDefaults;

namespace {

constexpr std::string_view kSuiteName = "M4K8PZ2R7V.Maelis-Vantor.ZyvOCR";
constexpr std::string_view kElectronSettingsJSONKey = "ZYVOCR_ELECTRON_SETTINGS_JSON";


// Revision 2 from settings written before the schema had a version meant "the latest", now 3.
std::int64_t revisionRule(std::int64_t stored, std::optional<std::int64_t> schemaVersion) {
  // A missing version counts as below 1: a stored 2 without a version gives 3, while 2 with
  // version 1 stays 2. Other revisions pass through unchecked.
  if (stored == 2 && (!schemaVersion || *schemaVersion < 1)) return 3;
  return stored;
}

// Zero, negative numbers and 1 all give 1, so there is at least one worker; 8 stays 8, as no upper
// bound is set here.
std::int64_t parallelPages(std::int64_t value) { return value < 2 ? 1 : value; }

// Only the ASCII comma splits; a full-width comma stays inside its word.
bool isWordSeparator(char32_t c) { return c == U',' || base::unicode::isNewline(c); }

}  // namespace

ZyvOCRPostProcessStep ZyvOCRPostProcessStep::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.optional<bool>("active"), o.optional<std::string>("input"), o.optional<std::string>("output")};
}

ZyvOCRElectronSettings ZyvOCRElectronSettings::fromJSON(const json::Value& v, UnknownWrapMode unknown) {
  ZyvOCRElectronSettings s;
  decodeDesktopRecognitionKeys(json::Object(v), s, {DesktopSettingsDecoding::Integers::tokensOnly, unknown});
  return s;
}

std::optional<ZyvOCRElectronSettings> ZyvOCRElectronSettings::decode(std::string_view bytes) {
  try {
    return json::decode<ZyvOCRElectronSettings>(json::parseDetectingEncoding(bytes));
  } catch (const json::DecodingError&) {
    // One key that fails to decode discards the whole document, so half-read settings are never
    // applied. Exceptions of other types pass through to the caller.
    return std::nullopt;
  }
}

ZyvOCRActionExtensionSettings ZyvOCRActionExtensionSettings::load() { return load(UserDefaults::Options{}); }

ZyvOCRActionExtensionSettings ZyvOCRActionExtensionSettings::load(const UserDefaults::Options& suiteOptions) {
  ZyvOCRActionExtensionSettings settings;
  const auto suite = UserDefaults::open(kSuiteName, suiteOptions);
  if (!suite) return settings;
  if (const auto text = suite->stringForKey(kElectronSettingsJSONKey)) {
    if (const auto electron = ZyvOCRElectronSettings::decode(*text)) {
      settings.apply(*electron);
      // Returning here keeps the sources apart: a key the document lacks keeps its default even
      // when a legacy key holds a value for it.
      return settings;
    }
  }
  settings.applyLegacyKeys(*suite);
  return settings;
}

void ZyvOCRActionExtensionSettings::apply(const ZyvOCRElectronSettings& e) {
  if (e.preferredRevision) preferredRevision = revisionRule(*e.preferredRevision, e.settingsSchemaVersion);
  // Only absence is tested, so a list that is present but empty still replaces the field.
  if (e.recognitionLanguages) recognitionLanguages = *e.recognitionLanguages;
  if (e.customWords) customWords = words(*e.customWords);
  if (e.useLanguageCorrection) useLanguageCorrection = *e.useLanguageCorrection;
  if (e.minimumTextHeight) minimumTextHeight = static_cast<float>(*e.minimumTextHeight);
  if (e.wrapMode) wrapMode = *e.wrapMode;
  if (e.lineSpacing) lineSpacing = *e.lineSpacing;
  if (e.repairHyphenatedLineBreaks) repairHyphenatedLineBreaks = *e.repairHyphenatedLineBreaks;
  if (e.normalizePunctuationSpacing) normalizePunctuationSpacing = *e.normalizePunctuationSpacing;
  if (e.collapseRepeatedBlankLines) collapseRepeatedBlankLines = *e.collapseRepeatedBlankLines;
  if (e.removeAllBlankLines) removeAllBlankLines = *e.removeAllBlankLines;
  if (e.usePostProcessing) usePostProcessing = *e.usePostProcessing;
  if (e.postProcessSteps) postProcessSteps = *e.postProcessSteps;
  if (e.applySmartQuotes) applySmartQuotes = *e.applySmartQuotes;
  if (e.maxParallelOcrPages) maxParallelOcrPages = parallelPages(*e.maxParallelOcrPages);
  if (e.compressImages) compressImages = *e.compressImages;
  if (e.compressionRatio) compressionRatio = *e.compressionRatio;
  if (e.flattenPdfContent) flattenPdfContent = *e.flattenPdfContent;
}

void ZyvOCRActionExtensionSettings::applyLegacyKeys(const UserDefaults& suite) {
  // Presence is checked before a scalar is read, so that a missing key cannot overwrite a default
  // such as applySmartQuotes, which starts as true.
  auto has = [&suite](std::string_view key) { return suite.objectForKey(key).has_value(); };
  auto boolean = [&](std::string_view key, bool& field) {
    if (has(key)) field = suite.boolForKey(key);
  };
  auto number = [&](std::string_view key, double& field) {
    if (has(key)) field = suite.doubleForKey(key);
  };

  if (auto languages = suite.stringArrayForKey("ZYVOCR_CHOSEN_LANGUAGES")) recognitionLanguages = std::move(*languages);
  if (const auto text = suite.stringForKey("ZYVOCR_CUSTOM_WORDS")) customWords = words(*text);
  boolean("ZYVOCR_USE_LANGUAGE_CORRECTION", useLanguageCorrection);
  if (has("ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY")) minimumTextHeight = suite.floatForKey("ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY");
  if (has("ZYVOCR_WRAP_MODE")) {
    // Only 1 selects natural; 0 and any other number fall back to input instead of failing.
    wrapMode = suite.integerForKey("ZYVOCR_WRAP_MODE") == 1 ? ZyvOCRWrapMode::natural : ZyvOCRWrapMode::input;
  }
  number("ZYVOCR_LINE_SPACING", lineSpacing);
  boolean("ZYVOCR_REPAIR_HYPHENATED_LINE_BREAKS", repairHyphenatedLineBreaks);
  boolean("ZYVOCR_NORMALIZE_PUNCTUATION_SPACING", normalizePunctuationSpacing);
  boolean("ZYVOCR_COLLAPSE_REPEATED_BLANK_LINES", collapseRepeatedBlankLines);
  boolean("ZYVOCR_REMOVE_ALL_BLANK_LINES", removeAllBlankLines);
  // No legacy key fills postProcessSteps, so on this path the list stays empty even with this
  // switch on.
  boolean("ZYVOCR_USE_POSTPROCESSING", usePostProcessing);
  boolean("ZYVOCR_SMART_QUOTES", applySmartQuotes);
  if (has("ZYVOCR_ALGORITHM_PREFERENCE")) {
    // Stays empty when no version is stored, which makes revisionRule turn a stored 2 into 3.
    std::optional<std::int64_t> schemaVersion;
    if (has("ZYVOCR_SETTINGS_SCHEMA_VERSION")) schemaVersion = suite.integerForKey("ZYVOCR_SETTINGS_SCHEMA_VERSION");
    preferredRevision = revisionRule(suite.integerForKey("ZYVOCR_ALGORITHM_PREFERENCE"), schemaVersion);
  }
  if (has("ZYVOCR_MAX_PARALLEL_PROCESSING_KEY")) {
    maxParallelOcrPages = parallelPages(suite.integerForKey("ZYVOCR_MAX_PARALLEL_PROCESSING_KEY"));
  }
  boolean("ZYVOCR_COMPRESS_IMAGES", compressImages);
  number("ZYVOCR_COMPRESSION_RATIO", compressionRatio);
  boolean("ZYVOCR_FLATTEN_PDF_CONTENT", flattenPdfContent);
}

std::vector<std::string> ZyvOCRActionExtensionSettings::words(std::string_view text) {
  std::vector<std::string> out;
  auto keep = [&out](std::string_view piece) {
    // Trimming comes before the empty test, so a piece of spaces alone is dropped: " foo, ,bar"
    // gives "foo" and "bar".
    piece = base::unicode::trim(piece, base::unicode::isWhitespaceOrNewline);
    if (!piece.empty()) out.emplace_back(piece);
  };
  std::size_t pieceStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Remembers the character's first byte, because decoding moves i past it. The piece ends
    // before a separator and the next starts after it, however many bytes it takes; bytes that do
    // not decode stay in their piece.
    const std::size_t at = i;
    const auto c = base::unicode::decodeUTF8(text, i);
    if (c && isWordSeparator(*c)) {
      keep(text.substr(pieceStart, at - pieceStart));
      pieceStart = i;
    }
  }
  // The last piece has no separator after it. Text without separators is kept whole here, and
  // empty text gives an empty list.
  keep(text.substr(pieceStart));
  return out;
}

}  // namespace zyvocr
