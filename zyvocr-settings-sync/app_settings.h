// The desktop settings JSON as the bridge reads it: every key optional, types strict (integer keys
// take integer tokens only), null the same as absent, unknown keys ignored, any wrapMode text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "extensions/shared/extension_settings.h"

namespace zyvocr::settings_sync {

// Fields in the order of the desktop settings key table; the keys the file actions read too come
// first, in the record they read them with (a wrapMode the bridge cannot store is unset there).
struct AppSettings {
  ZyvOCRElectronSettings recognition;
  std::optional<bool> showBoundingBoxes;
  std::optional<bool> showNotifications;
  std::optional<bool> showProgressbarInDock;
  std::optional<bool> showMenubarIcon;
  std::optional<std::string> menubarIconStyle;
  std::optional<bool> showDock;
  std::optional<bool> screenshotSound;
  std::optional<bool> autohideScreenshot;
  std::optional<bool> saveAllScreenshots;
  std::optional<bool> copyCumulated;
  std::optional<std::int64_t> multiScreenshotCount;
  std::optional<std::string> exportDirectory;
  std::optional<std::string> exportPrefix;
  std::optional<std::string> exportPostfix;
  std::optional<bool> automaticallyOcrFilesOnOpen;
  std::optional<bool> automaticallyOpenWindowOnCapture;
  std::optional<bool> automaticallyOpenExportedPDF;
  std::optional<bool> useAutoUrlOpen;
  std::optional<std::int64_t> fontSize;
  std::optional<std::vector<std::vector<std::string>>> languageCombos;

  // Throws base::json::DecodingError; its path names the key (and step) that failed.
  static AppSettings fromJSON(const base::json::Value& v);
};

// Decodes the bytes as the desktop settings JSON, in UTF-8, UTF-16 or UTF-32. Throws
// base::json::DecodingError.
AppSettings decodeAppSettings(std::string_view bytes);

// The decoder's description of a failure: its sentence and where it happened (a byte offset or a
// key path), never a piece of the input.
std::string describeDecodingError(const base::json::DecodingError& error);

}  // namespace zyvocr::settings_sync
