/*
 * Turns JSON bytes into AppSettings and puts a failure into words. decodeAppSettings parses the
 * bytes and has AppSettings::fromJSON read the value key by key; a failure on the way throws
 * DecodingError, which describeDecodingError turns into one line of text.
 */
#include "zyvocr-settings-sync/app_settings.h"

namespace zyvocr::settings_sync {

namespace json = base::json;

AppSettings AppSettings::fromJSON(const json::Value& v) {
  const json::Object o(v);
  AppSettings s;
  // Gets the whole value, not a nested object: its keys sit beside the ones below. A wrapMode text
  // it does not know leaves that field empty, but a wrapMode of another type, such as 5, still
  // fails.
  s.recognition = ZyvOCRElectronSettings::fromJSON(v, ZyvOCRElectronSettings::UnknownWrapMode::unset);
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
  s.multiScreenshotCount = o.optionalIntegerToken("multiScreenshotCount");
  s.exportDirectory = o.optional<std::string>("exportDirectory");
  s.exportPrefix = o.optional<std::string>("exportPrefix");
  s.exportPostfix = o.optional<std::string>("exportPostfix");
  s.automaticallyOcrFilesOnOpen = o.optional<bool>("automaticallyOcrFilesOnOpen");
  s.automaticallyOpenWindowOnCapture = o.optional<bool>("automaticallyOpenWindowOnCapture");
  s.automaticallyOpenExportedPDF = o.optional<bool>("automaticallyOpenExportedPDF");
  s.useAutoUrlOpen = o.optional<bool>("useAutoUrlOpen");
  // Looks at how the number is written: 10 passes, while 1e1 fails although it is equal.
  s.fontSize = o.optionalIntegerToken("fontSize");
  s.languageCombos = o.optional<std::vector<std::vector<std::string>>>("languageCombos");
  return s;
}

AppSettings decodeAppSettings(std::string_view bytes) {
  return json::decode<AppSettings>(json::parseDetectingEncoding(bytes));
}

std::string describeDecodingError(const json::DecodingError& error) {
  std::string where;
  // The offset is tested before the path, which tells input that does not parse from valid JSON
  // such as [] or null.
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
