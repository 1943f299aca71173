#include "zyvocr-settings-sync/app_settings.h"

namespace zyvocr::settings_sync {

namespace json = base::json;

namespace {

std::optional<std::int64_t> optionalInteger(const json::Object& o, std::string_view key) {
  if (const auto token = o.optional<json::IntegerToken>(key)) return token->value;
  return std::nullopt;
}

// Steps decode one by one so that a failure names the step: "postProcessSteps[2].active".
std::optional<std::vector<PostProcessStepSetting>> optionalSteps(const json::Object& o) {
  const json::Value* steps = o.find("postProcessSteps");
  if (steps == nullptr || steps->is_null()) return std::nullopt;
  if (!steps->is_array()) json::detail::throwFormat("postProcessSteps");
  std::vector<PostProcessStepSetting> out;
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const std::string where = "postProcessSteps[" + std::to_string(i) + "]";
    try {
      out.push_back(json::decode<PostProcessStepSetting>((*steps)[i], where));
    } catch (const json::DecodingError& e) {
      const std::string inner = e.path().empty() || e.path() == where ? "" : "." + e.path();
      throw json::DecodingError(e.kind(), where + inner);
    }
  }
  return out;
}

}  // namespace

PostProcessStepSetting PostProcessStepSetting::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.optional<bool>("active"), o.optional<std::string>("input"), o.optional<std::string>("output")};
}

AppSettings AppSettings::fromJSON(const json::Value& v) {
  const json::Object o(v);
  AppSettings s;
  s.settingsSchemaVersion = optionalInteger(o, "settingsSchemaVersion");
  s.preferredRevision = optionalInteger(o, "preferredRevision");
  s.recognitionLanguages = o.optional<std::vector<std::string>>("recognitionLanguages");
  s.customWords = o.optional<std::string>("customWords");
  s.useLanguageCorrection = o.optional<bool>("useLanguageCorrection");
  s.minimumTextHeight = o.optional<double>("minimumTextHeight");
  s.wrapMode = o.optional<std::string>("wrapMode");
  s.lineSpacing = o.optional<double>("lineSpacing");
  s.repairHyphenatedLineBreaks = o.optional<bool>("repairHyphenatedLineBreaks");
  s.normalizePunctuationSpacing = o.optional<bool>("normalizePunctuationSpacing");
  s.collapseRepeatedBlankLines = o.optional<bool>("collapseRepeatedBlankLines");
  s.removeAllBlankLines = o.optional<bool>("removeAllBlankLines");
  s.usePostProcessing = o.optional<bool>("usePostProcessing");
  s.postProcessSteps = optionalSteps(o);
  s.applySmartQuotes = o.optional<bool>("applySmartQuotes");
  s.maxParallelOcrPages = optionalInteger(o, "maxParallelOcrPages");
  s.compressImages = o.optional<bool>("compressImages");
  s.compressionRatio = o.optional<double>("compressionRatio");
  s.flattenPdfContent = o.optional<bool>("flattenPdfContent");
  s.showBoundingBoxes = o.optional<bool>("showBoundingBoxes");
  s.showNotifications = o.optional<bool>("showNotifications");
  s.showProgressbarInDock = o.optional<bool>("showProgressbarInDock");
  s.showMenubarIcon = o.optional<bool>("showMenubarIcon");
  s.menubarIconStyle = o.optional<std::string>("menubarIconStyle");
  s.showDock = o.optional<bool>("showDock");
  s.screenshotSound = o.optional<bool>("screenshotSound");
  s.autohideScreenshot = o.optional<bool>("autohideScreenshot");
  s.saveAllScreenshots = o.optional<bool>("saveAllScreenshots");
  s.copyCumulated = o.optional<bool>("copyCumulated");
  s.multiScreenshotCount = optionalInteger(o, "multiScreenshotCount");
  s.exportDirectory = o.optional<std::string>("exportDirectory");
  s.exportPrefix = o.optional<std::string>("exportPrefix");
  s.exportPostfix = o.optional<std::string>("exportPostfix");
  s.automaticallyOcrFilesOnOpen = o.optional<bool>("automaticallyOcrFilesOnOpen");
  s.automaticallyOpenWindowOnCapture = o.optional<bool>("automaticallyOpenWindowOnCapture");
  s.automaticallyOpenExportedPDF = o.optional<bool>("automaticallyOpenExportedPDF");
  s.useAutoUrlOpen = o.optional<bool>("useAutoUrlOpen");
  s.fontSize = optionalInteger(o, "fontSize");
  s.languageCombos = o.optional<std::vector<std::vector<std::string>>>("languageCombos");
  return s;
}

AppSettings decodeAppSettings(std::string_view bytes) {
  return json::decode<AppSettings>(json::parseDetectingEncoding(bytes));
}

std::string describeDecodingError(const json::DecodingError& error) {
  std::string where;
  if (error.byteOffset()) {
    where = "not valid JSON at byte " + std::to_string(*error.byteOffset());
  } else if (error.path().empty()) {
    where = "the top level is not an object";
  } else {
    where = "key path " + error.path();
  }
  return std::string(error.what()) + " (" + where + ")";
}

}  // namespace zyvocr::settings_sync
