// The desktop app's settings file as the command line reads it: where it is looked for, the record
// it holds, and the recognition settings it gives. The file is only ever read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

// The desktop app's settings. Every key is optional: missing and null both mean "not set", unknown
// keys are ignored, and a value of the wrong JSON type in any key (read or not) makes the whole
// record undecodable.
struct CliAppSettings {
  std::optional<std::int64_t> settingsSchemaVersion;
  std::optional<bool> tryAllFileTypes;
  std::optional<std::int64_t> preferredRevision;
  std::optional<std::vector<std::string>> recognitionLanguages;
  std::optional<std::string> customWords;  // words separated by commas
  std::optional<bool> useLanguageCorrection;
  std::optional<double> minimumTextHeight;
  std::optional<WrapModePayload> wrapMode;
  std::optional<double> lineSpacing;
  std::optional<bool> repairHyphenatedLineBreaks;
  std::optional<bool> normalizePunctuationSpacing;
  std::optional<bool> collapseRepeatedBlankLines;
  std::optional<bool> removeAllBlankLines;
  std::optional<bool> applySmartQuotes;
  std::optional<std::int64_t> maxParallelOcrPages;
  std::optional<bool> autoDetectPageOrientation;
  std::optional<bool> compressImages;
  std::optional<double> compressionRatio;
  std::optional<bool> flattenPdfContent;
  std::optional<bool> embedMarkdownTablesInPdf;
  std::optional<bool> screenshotSound;
  std::optional<std::vector<std::vector<std::string>>> languageCombos;  // the saved language sets
  std::optional<std::string> ocrEngine;
  std::optional<bool> usePostProcessing;
  std::optional<std::vector<PostProcessStepPayload>> postProcessSteps;
  std::optional<std::int64_t> localLlmContextSize;
  std::optional<std::int64_t> localLlmMaxTokens;
  std::optional<double> localLlmTemperature;
  std::optional<double> localLlmTopP;
  std::optional<std::string> localLlmModelFamily;
  std::optional<std::string> localLlmModelQuantization;
  std::optional<std::int64_t> localLlmGpuLayers;
  std::optional<std::int64_t> localLlmThreads;
  std::optional<std::int64_t> localLlmThreadsBatch;
  std::optional<std::int64_t> localLlmBatchSize;
  std::optional<std::int64_t> localLlmUbatchSize;
  std::optional<std::string> localLlmFlashAttention;
  std::optional<bool> localLlmUseMmap;
  std::optional<bool> localLlmMlock;
  std::optional<std::int64_t> localLlmImageMaxEdge;
  std::optional<bool> localLlmAllowUpscaling;

  // Throws base::json::DecodingError.
  static CliAppSettings fromJSON(const base::json::Value& v);
  friend bool operator==(const CliAppSettings&, const CliAppSettings&) = default;
};

// True in the store-distribution build (the ZYV_MAC_APP_STORE build option).
bool cliIsMacAppStoreBuild();

// The folders where the desktop app may keep its data, in search order: $XDG_CONFIG_HOME (or
// ~/.config when that is unset or not absolute) + "zyvocr-electron", then the two folders under the
// home folder, the app container's first in the store build.
std::vector<std::filesystem::path> cliAppSupportDirectories();

// The paths standardised, each once, in their first order.
std::vector<std::filesystem::path> cliUniqueURLs(const std::vector<std::filesystem::path>& urls);

// "settings.json" in each folder of cliAppSupportDirectories(), in the same order.
std::vector<std::filesystem::path> cliSettingsCandidates();

// The record of the file's bytes, or nothing when they are not a valid record.
std::optional<CliAppSettings> decodeCliAppSettings(std::string_view bytes);

// The first candidate that can be read decides: its record, or nothing when it cannot be decoded
// (later candidates are not tried). Nothing when no candidate can be read. Never reports anything.
std::optional<CliAppSettings> loadCliAppSettings();

// The built-in recognition settings used when there is no settings file.
const SettingsPayload& cliDefaultSettings();

// The recognition settings of the file, each unset key taking the default; out-of-range values
// are clamped. Cannot fail.
SettingsPayload cliSettingsFromAppSettings(const std::optional<CliAppSettings>& appSettings);

namespace testing {
// Makes cliIsMacAppStoreBuild() answer `value` (nullopt: the build option again).
void setMacAppStoreBuildForTesting(std::optional<bool> value);
}  // namespace testing

}  // namespace zyvocr
