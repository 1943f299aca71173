#include "ZyvOCRHelper/recognition/text_recognition.h"

#include <algorithm>
#include <string_view>

#include "ZyvOCRHelper/protocol/helper_log.h"
#include "platform/vision/languages.h"
#include "platform/vision/vision_error.h"

namespace zyvocr {

namespace {

using platform::vision::RecognitionLevel;
using platform::vision::TextRecognitionRequest;

bool isChineseCode(std::string_view code) { return code.starts_with("zh") || code.starts_with("yue"); }

// Codes logged for the configured languages: at most the first 32.
std::vector<std::string> loggedLanguages(const std::vector<std::string>& languages) {
  const std::size_t count = std::min<std::size_t>(languages.size(), 32);
  return {languages.begin(), languages.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace

std::int64_t zyvLatestRecognitionRevision() { return 3; }

std::vector<std::string> zyvSupportedLanguages(std::int64_t revision) {
  if (revision == 1) return {"en-US"};
  if (revision == 2) return {"en-US", "zh-Hans", "zh-Hant", "pt-BR", "fr-FR", "it-IT", "de-DE", "es-ES"};
  return {"en-US", "zh-Hans",  "zh-Hant",  "pt-BR", "fr-FR", "it-IT", "de-DE",
          "es-ES", "yue-Hans", "yue-Hant", "ja-JP", "ko-KR", "uk-UA", "ru-RU"};
}

TextRecognitionRequest configureTextRequest(const SettingsPayload& settings) {
  TextRecognitionRequest request;
  request.customWords = settings.customWords;
  request.recognitionLevel = RecognitionLevel::accurate;
  request.usesLanguageCorrection = settings.useLanguageCorrection;
  request.minimumTextHeight = settings.minimumTextHeight;

  std::vector<std::string> languages = settings.recognitionLanguages;
  std::stable_sort(languages.begin(), languages.end(),
                   [](const std::string& a, const std::string& b) { return isChineseCode(a) && !isChineseCode(b); });
  request.automaticallyDetectsLanguage = languages.empty();
  if (!languages.empty()) request.recognitionLanguages = languages;

  const auto supported = zyvSupportedLanguages(settings.preferredRevision);
  const bool allSupported = std::all_of(languages.begin(), languages.end(), [&](const std::string& code) {
    return std::find(supported.begin(), supported.end(), code) != supported.end();
  });
  if (allSupported && settings.preferredRevision <= zyvLatestRecognitionRevision()) {
    request.revision = settings.preferredRevision;
  }
  return request;
}

std::string applyingPostProcessSteps(std::string text, const SettingsPayload& settings) {
  if (!settings.usePostProcessing) return text;
  for (const auto& step : settings.postProcessSteps) {
    if (!step.active || step.input.empty()) continue;
    std::string replaced;
    std::size_t from = 0;
    for (std::size_t at = text.find(step.input); at != std::string::npos; at = text.find(step.input, from)) {
      replaced.append(text, from, at - from);
      replaced += step.output;
      from = at + step.input.size();
    }
    replaced.append(text, from, std::string::npos);
    text = std::move(replaced);
  }
  return text;
}

std::vector<ObservationPayload> recognizeText(const platform::vision::ImageRequestHandler& handler,
                                              const SettingsPayload& settings, std::optional<std::int64_t> pageIndex) {
  const double configureStart = helperUptimeSeconds();
  helperLog("vision-text-configure-started", {{"pageIndex", pageIndex}});
  const TextRecognitionRequest request = configureTextRequest(settings);
  helperLog("vision-text-configure-completed", {{"pageIndex", pageIndex},
                                                {"durationMs", helperElapsedMilliseconds(configureStart)},
                                                {"revision", request.effectiveRevision()},
                                                {"recognitionLevel", "accurate"},
                                                {"recognitionLanguages", loggedLanguages(request.recognitionLanguages)},
                                                {"automaticallyDetectsLanguage", request.automaticallyDetectsLanguage},
                                                {"useLanguageCorrection", request.usesLanguageCorrection},
                                                {"minimumTextHeight", static_cast<double>(request.minimumTextHeight)},
                                                {"customWordCount", request.customWords.size()}});
  if (request.automaticallyDetectsLanguage && helperLogEnabled()) {
    // The recogniser cannot detect a language; these are the ones it reads instead.
    helperLog("vision-text-automatic-languages",
              {{"pageIndex", pageIndex}, {"languages", platform::vision::automaticRecognitionLanguages()}});
  }

  const double performStart = helperUptimeSeconds();
  helperLog("vision-text-perform-started", {{"pageIndex", pageIndex}, {"revision", request.effectiveRevision()}});
  std::vector<platform::vision::RecognizedTextObservation> results;
  try {
    results = handler.perform(request);
  } catch (const platform::vision::VisionError& error) {
    helperLog("vision-text-perform-failed", {{"pageIndex", pageIndex},
                                             {"durationMs", helperElapsedMilliseconds(performStart)},
                                             {"errorDomain", error.domain()},
                                             {"errorCode", error.code()}});
    throw;
  }
  helperLog("vision-text-perform-completed", {{"pageIndex", pageIndex},
                                              {"durationMs", helperElapsedMilliseconds(performStart)},
                                              {"observationCount", results.size()}});

  const double observationsStart = helperUptimeSeconds();
  helperLog("vision-text-observations-started",
            {{"pageIndex", pageIndex}, {"usePostProcessing", settings.usePostProcessing}});
  std::vector<ObservationPayload> observations;
  observations.reserve(results.size());
  for (const auto& result : results) {
    const auto candidates = result.topCandidates(1);
    std::string text = candidates.empty() ? std::string() : candidates.front().string;
    observations.push_back({applyingPostProcessSteps(std::move(text), settings), RectPayload(result.boundingBox), {}});
  }
  helperLog("vision-text-observations-completed", {{"pageIndex", pageIndex},
                                                   {"durationMs", helperElapsedMilliseconds(observationsStart)},
                                                   {"observationCount", observations.size()}});
  return observations;
}

}  // namespace zyvocr
