// The settings of one file-action invocation, read from the shared defaults suite: from the whole
// desktop settings JSON stored there, or, when that is missing or unreadable, from the legacy
// per-setting keys.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/desktop_settings_keys.h"
#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/json/json.h"
#include "platform/defaults/user_defaults.h"

namespace zyvocr {

// The helper's wrap mode: "input" keeps line breaks, "natural" joins lines with spaces.
using ZyvOCRWrapMode = WrapModePayload;

// One find-and-replace step of the desktop settings; every key optional.
struct ZyvOCRPostProcessStep {
  std::optional<bool> active;
  std::optional<std::string> input;
  std::optional<std::string> output;

  static ZyvOCRPostProcessStep fromJSON(const base::json::Value& v);
  friend bool operator==(const ZyvOCRPostProcessStep&, const ZyvOCRPostProcessStep&) = default;
};

// The desktop settings JSON as the file actions read it: the keys they use, each optional, types
// strict (integer keys take integer tokens only), null the same as absent, unknown keys ignored.
// The settings bridge reads the same keys through it.
struct ZyvOCRElectronSettings {
  std::optional<std::int64_t> settingsSchemaVersion;
  std::optional<std::int64_t> preferredRevision;
  std::optional<std::vector<std::string>> recognitionLanguages;
  std::optional<std::string> customWords;
  std::optional<bool> useLanguageCorrection;
  std::optional<double> minimumTextHeight;
  std::optional<ZyvOCRWrapMode> wrapMode;
  std::optional<double> lineSpacing;
  std::optional<bool> repairHyphenatedLineBreaks;
  std::optional<bool> normalizePunctuationSpacing;
  std::optional<bool> collapseRepeatedBlankLines;
  std::optional<bool> removeAllBlankLines;
  std::optional<bool> usePostProcessing;
  std::optional<std::vector<ZyvOCRPostProcessStep>> postProcessSteps;
  std::optional<bool> applySmartQuotes;
  std::optional<std::int64_t> maxParallelOcrPages;
  std::optional<bool> compressImages;
  std::optional<double> compressionRatio;
  std::optional<bool> flattenPdfContent;

  // What a wrapMode text other than "input" and "natural" (letter case included) does: the file
  // actions refuse the whole document; the bridge takes it as no wrap mode it can store.
  using UnknownWrapMode = DesktopSettingsDecoding::UnknownWrapMode;

  // Throws base::json::DecodingError, whose path names the key (and step) that failed.
  static ZyvOCRElectronSettings fromJSON(const base::json::Value& v, UnknownWrapMode unknown = UnknownWrapMode::fails);
  // The document in `bytes` (UTF-8, UTF-16 or UTF-32), or nothing when it does not decode.
  static std::optional<ZyvOCRElectronSettings> decode(std::string_view bytes);
};

struct ZyvOCRActionExtensionSettings {
  std::int64_t preferredRevision = 3;
  std::vector<std::string> recognitionLanguages;
  std::vector<std::string> customWords;
  bool useLanguageCorrection = false;
  // The smallest positive float, in effect no minimum (0 would mean something else to recognition).
  float minimumTextHeight = std::numeric_limits<float>::denorm_min();
  ZyvOCRWrapMode wrapMode = ZyvOCRWrapMode::input;
  double lineSpacing = 1.0;
  bool repairHyphenatedLineBreaks = false;
  bool normalizePunctuationSpacing = false;
  bool collapseRepeatedBlankLines = false;
  bool removeAllBlankLines = false;
  bool usePostProcessing = false;
  std::vector<ZyvOCRPostProcessStep> postProcessSteps;
  bool applySmartQuotes = true;
  std::int64_t maxParallelOcrPages = 4;
  bool compressImages = true;
  double compressionRatio = 0.9;
  bool flattenPdfContent = false;

  // The settings from the shared suite "M4K8PZ2R7V.Maelis-Vantor.ZyvOCR"; the defaults when it
  // cannot be opened. Never fails; maxParallelOcrPages is at least 1.
  static ZyvOCRActionExtensionSettings load();
  // The same with the suite's folder (and file access) chosen by the caller.
  static ZyvOCRActionExtensionSettings load(const platform::defaults::UserDefaults::Options& suiteOptions);

  // A custom-words text as words: split at commas and line breaks, each piece trimmed of white
  // space, empty pieces dropped; order and duplicates kept.
  static std::vector<std::string> words(std::string_view text);

  friend bool operator==(const ZyvOCRActionExtensionSettings&, const ZyvOCRActionExtensionSettings&) = default;

 private:
  void apply(const ZyvOCRElectronSettings& electron);
  void applyLegacyKeys(const platform::defaults::UserDefaults& suite);
};

}  // namespace zyvocr
