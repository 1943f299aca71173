// One run of the settings bridge: check the desktop settings JSON, store it whole with one legacy
// key per set setting in the shared defaults suite, and report the outcome.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/defaults/user_defaults.h"
#include "zyvocr-settings-sync/app_settings.h"

namespace zyvocr::settings_sync {

inline constexpr std::string_view appGroupIdentifier = "M4K8PZ2R7V.Maelis-Vantor.ZyvOCR";
inline constexpr std::string_view electronSettingsJSONKey = "ZYVOCR_ELECTRON_SETTINGS_JSON";
inline constexpr std::string_view settingsSchemaVersionKey = "ZYVOCR_SETTINGS_SCHEMA_VERSION";

// The most input the bridge takes: what the suite's readers read of the file it goes into.
// Larger input is refused before it is decoded, and a run whose suite file would outgrow that
// limit fails too; the suite stays as it was.
inline constexpr std::size_t kMaxSettingsInputBytes = platform::defaults::kMaxSuiteFileBytes;
inline constexpr std::string_view kInputTooLargeMessage =
    "Settings JSON is too large: the shared defaults suite holds at most 64 MiB.";

struct SyncOutcome {
  int exitStatus = 0;
  // What goes to standard error: empty on success, else one JSON object without a line break.
  std::string standardError;
};

// The outcome of input over kMaxSettingsInputBytes.
SyncOutcome inputTooLarge();

// The whole run over the bytes read from standard input. Nothing is written to the suite unless
// every check passed; a commit that fails leaves the suite file as it was and fails the run.
SyncOutcome runSettingsSync(std::string_view input, platform::defaults::UserDefaults::Options suiteOptions = {});

// Stores the legacy per-setting keys of the settings that are set.
void writeLegacyKeys(const AppSettings& settings, platform::defaults::UserDefaults& suite);

// {"error":"<message>"}, compact, "/" written as "\/", no line break.
std::string errorJSON(std::string_view message);

}  // namespace zyvocr::settings_sync
