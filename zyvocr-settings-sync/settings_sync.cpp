#include "zyvocr-settings-sync/settings_sync.h"

#include <cerrno>

#include "base/unicode/convert.h"

namespace zyvocr::settings_sync {

namespace json = base::json;
using platform::defaults::UserDefaults;

namespace {

SyncOutcome failure(std::string_view message) { return {1, errorJSON(message)}; }

template <class T, class Set>
void setIf(const std::optional<T>& value, Set&& set) {
  if (value) set(*value);
}

}  // namespace

std::string errorJSON(std::string_view message) {
  try {
    return json::encode(json::Value{{"error", std::string(message)}});
  } catch (const json::EncodingError&) {
    return R"({"error":"Unknown settings sync error."})";
  }
}

void writeLegacyKeys(const AppSettings& s, UserDefaults& suite) {
  const ZyvOCRElectronSettings& r = s.recognition;
  auto boolean = [&suite](std::string_view key, const std::optional<bool>& value) {
    setIf(value, [&](bool v) { suite.setBool(key, v); });
  };
  auto text = [&suite](std::string_view key, const std::optional<std::string>& value) {
    setIf(value, [&](const std::string& v) { suite.setString(key, v); });
  };
  auto integer = [&suite](std::string_view key, const std::optional<std::int64_t>& value) {
    setIf(value, [&](std::int64_t v) { suite.setInteger(key, v); });
  };

  integer(settingsSchemaVersionKey, r.settingsSchemaVersion);
  setIf(r.recognitionLanguages, [&](const auto& v) { suite.setStringArray("ZYVOCR_CHOSEN_LANGUAGES", v); });
  setIf(s.languageCombos, [&](const auto& v) { suite.setStringArrayArray("ZYVOCR_LANGUAGE_COMBOS", v); });
  boolean("ZYVOCR_USE_LANGUAGE_CORRECTION", r.useLanguageCorrection);
  setIf(r.minimumTextHeight,
        [&](double v) { suite.setFloat("ZYVOCR_MINIMUM_TEXT_HEIGHT_KEY", static_cast<float>(v)); });
  text("ZYVOCR_CUSTOM_WORDS", r.customWords);
  boolean("ZYVOCR_REPAIR_HYPHENATED_LINE_BREAKS", r.repairHyphenatedLineBreaks);
  boolean("ZYVOCR_NORMALIZE_PUNCTUATION_SPACING", r.normalizePunctuationSpacing);
  boolean("ZYVOCR_COLLAPSE_REPEATED_BLANK_LINES", r.collapseRepeatedBlankLines);
  boolean("ZYVOCR_REMOVE_ALL_BLANK_LINES", r.removeAllBlankLines);
  boolean("ZYVOCR_USE_POSTPROCESSING", r.usePostProcessing);
  boolean("ZYVOCR_SMART_QUOTES", r.applySmartQuotes);
  integer("ZYVOCR_ALGORITHM_PREFERENCE", r.preferredRevision);
  setIf(r.maxParallelOcrPages,
        [&](std::int64_t v) { suite.setInteger("ZYVOCR_MAX_PARALLEL_PROCESSING_KEY", v < 2 ? 1 : v); });
  boolean("ZYVOCR_COMPRESS_IMAGES", r.compressImages);
  setIf(r.compressionRatio, [&](double v) { suite.setDouble("ZYVOCR_COMPRESSION_RATIO", v); });
  boolean("ZYVOCR_FLATTEN_PDF_CONTENT", r.flattenPdfContent);
  // A wrap mode other than "input" and "natural" is unset here: it writes nothing and leaves an
  // older value in place.
  setIf(r.wrapMode, [&](ZyvOCRWrapMode v) { suite.setInteger("ZYVOCR_WRAP_MODE", v == ZyvOCRWrapMode::natural ? 1 : 0); });
  setIf(r.lineSpacing, [&](double v) { suite.setDouble("ZYVOCR_LINE_SPACING", v); });
  boolean("ZYVOCR_SHOW_BOUNDING_BOXES", s.showBoundingBoxes);
  boolean("ZYVOCR_SHOW_NOTIFICATIONS_KEY", s.showNotifications);
  boolean("ZYVOCR_SHOW_PROGRESSBARDOCK_KEY", s.showProgressbarInDock);
  boolean("ZYVOCR_SHOW_MENUBARICON_KEY", s.showMenubarIcon);
  text("ZYVOCR_MENUBARICON_STYLE_KEY", s.menubarIconStyle);
  if (s.showDock && s.showMenubarIcon) {
    const char* placement = !*s.showDock ? "onlyMenuBar" : (*s.showMenubarIcon ? "both" : "onlyDock");
    suite.setString("ZYVOCR_SHOWIN_SETTING_KEY", placement);
  }
  boolean("ZYVOCR_SCREENSHOT_SOUND_KEY", s.screenshotSound);
  boolean("ZYVOCR_AUTOHIDE_SCREENSHOT_KEY", s.autohideScreenshot);
  boolean("ZYVOCR_SAVE_ALL_SCREENSHOTS_KEY", s.saveAllScreenshots);
  boolean("ZYVOCR_COPY_QUEUE_CUMULATED_ENABLED", s.copyCumulated);
  integer("ZYVOCR_MULTI_SCREENSHOT_COUNT_KEY", s.multiScreenshotCount);
  text("EXPORT_DIRECTORY_KEY", s.exportDirectory);
  text("EXPORT_PREFIX_KEY", s.exportPrefix);
  text("EXPORT_POSTFIX_KEY", s.exportPostfix);
  boolean("ZYVOCR_AUTOMATIC_OCR_ON_OPEN_KEY", s.automaticallyOcrFilesOnOpen);
  boolean("ZYVOCR_AUTOMATIC_OPEN_WINDOW_ON_CAPTURE_KEY", s.automaticallyOpenWindowOnCapture);
  boolean("ZYVOCR_AUTOMATIC_OPEN_PDF_ON_EXPORT_KEY", s.automaticallyOpenExportedPDF);
  boolean("ZYVOCR_USE_AUTO_QR_URL", s.useAutoUrlOpen);
  integer("ZYVOCR_FONT_SIZE_KEY", s.fontSize);
}

SyncOutcome inputTooLarge() { return failure(kInputTooLargeMessage); }

SyncOutcome runSettingsSync(std::string_view input, UserDefaults::Options suiteOptions) {
  if (input.empty()) return failure("No settings JSON was provided.");
  if (input.size() > kMaxSettingsInputBytes) return inputTooLarge();
  AppSettings settings;
  try {
    settings = decodeAppSettings(input);
  } catch (const json::DecodingError& e) {
    return failure("Could not decode settings JSON: " + describeDecodingError(e));
  }
  // After the decoding, so input the decoder rejects always gets the decoding message. A UTF-16 or
  // UTF-32 document decodes and stops here, also when its bytes happen to be valid UTF-8 (ASCII
  // text without a byte-order mark): stored, it would be text full of NUL characters.
  if (json::detectEncoding(input) != json::TextEncoding::utf8 || !base::unicode::isValidUTF8(input)) {
    return failure("Settings JSON was not valid UTF-8.");
  }

  const std::string suiteName(appGroupIdentifier);
  auto suite = UserDefaults::open(suiteName, std::move(suiteOptions));
  if (!suite) return failure("Could not open shared defaults suite " + suiteName + ".");
  suite->setString(electronSettingsJSONKey, std::string(input));
  writeLegacyKeys(settings, *suite);
  // Here the flush is the write itself: a failed one means the file actions keep reading the old
  // settings, which the desktop app must hear about.
  if (!suite->synchronize()) {
    // Stored with its legacy keys, escaped, the input can outgrow the file its readers read.
    if (suite->synchronizeError() == EFBIG) return inputTooLarge();
    return failure("Could not write shared defaults suite " + suiteName + ".");
  }
  return {};
}

}  // namespace zyvocr::settings_sync
