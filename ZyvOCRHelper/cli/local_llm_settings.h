// The local OCR AI model: which of the two supported model families the desktop app chose, the
// fixed profile of each (file names, limits, sampling, default instruction), and the settings the
// runtime launcher and the request read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/cli/app_settings.h"
#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

enum class CliLocalLlmModelFamily { lightOnOcr2, ovisOcr2 };

// The value the settings file stores: "lightonocr2" or "ovisocr2".
std::string_view rawValue(CliLocalLlmModelFamily family);

// The family of a stored value, trimmed and compared in lower case; anything but "ovisocr2"
// (absent and empty included) is lightOnOcr2.
CliLocalLlmModelFamily cliLocalLlmModelFamily(const std::optional<std::string>& persistedValue);

struct CliLocalLlmModelProfile {
  CliLocalLlmModelFamily family = CliLocalLlmModelFamily::lightOnOcr2;
  std::string alias;  // the runtime's --alias, the request's "model", the name in messages
  std::string modelFileName;
  std::string mmprojFileName;
  std::int64_t contextSize = 0;
  std::int64_t maxTokens = 0;
  double temperature = 0;
  double topP = 0;
  std::int64_t imageMaxEdge = 0;
  std::optional<std::int64_t> imageMinTokens;
  std::int64_t imageMaxTokens = 0;
  std::optional<std::string> defaultPrompt;  // sent with each page when the user gives none
  bool stripsBoundingBoxImageTags = false;

  friend bool operator==(const CliLocalLlmModelProfile&, const CliLocalLlmModelProfile&) = default;
};

// The profile of the family the settings file names; the LightOnOCR model file follows the stored
// quantization. Cannot fail.
CliLocalLlmModelProfile cliLocalLlmModelProfile(const std::optional<CliAppSettings>& appSettings);

struct CliLocalLlmSettings {
  CliLocalLlmModelProfile model;
  std::int64_t contextSize = 0;
  std::int64_t maxTokens = 0;
  double temperature = 0;
  double topP = 0;
  std::int64_t gpuLayers = 99;
  std::int64_t threads = -1;       // -1 lets the runtime choose
  std::int64_t threadsBatch = -1;
  std::int64_t batchSize = 2048;
  std::int64_t ubatchSize = 512;
  std::string flashAttention = "auto";
  bool useMmap = true;
  bool mlock = false;
  std::int64_t imageMaxEdge = 0;
  bool allowUpscaling = false;
  std::optional<std::string> prompt;  // absent: the page image is sent alone
  bool repairHyphenatedLineBreaks = false;
  bool normalizePunctuationSpacing = false;
  bool collapseRepeatedBlankLines = false;
  bool removeAllBlankLines = false;
  bool usePostProcessing = false;
  std::vector<PostProcessStepPayload> postProcessSteps;

  // The runtime values are fixed or come from the profile (the file's localLlm* tuning keys have
  // no effect); the clean-up switches and steps come from the file. A prompt that is blank once
  // trimmed gives way to the profile's default instruction.
  CliLocalLlmSettings(CliLocalLlmModelProfile model, const std::optional<CliAppSettings>& appSettings,
                      const std::optional<std::string>& prompt);
};

}  // namespace zyvocr
