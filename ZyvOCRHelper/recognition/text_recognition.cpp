/*
 * Turns settings into a recognition request, runs it on a page's image handler and converts the
 * results into observations. recognizeText drives the three stages in order and logs the start,
 * end and duration of each. The find-and-replace steps run on each recognised line separately, but
 * the lines share one byte allowance for the page, which shrinks as they are added. A failed
 * recognition is logged and passed on, while a step that exceeds the allowance ends the whole page
 * with a HelperError.
 */
#include "ZyvOCRHelper/recognition/text_recognition.h"

#include <algorithm>
#include <string_view>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "platform/vision/languages.h"
#include "platform/vision/vision_error.h"

namespace zyvocr {

namespace {

using platform::vision::RecognitionLevel;
using platform::vision::TextRecognitionRequest;

// Matches by prefix and case: "zh-Hans" and "yue-Hant" count, "ZH-Hans" does not.
bool isChineseCode(std::string_view code) { return code.starts_with("zh") || code.starts_with("yue"); }

// Codes logged for the configured languages: at most the first 32.
std::vector<std::string> loggedLanguages(const std::vector<std::string>& languages) {
  const std::size_t count = std::min<std::size_t>(languages.size(), 32);
  return {languages.begin(), languages.begin() + static_cast<std::ptrdiff_t>(count)};
}

// At most 40 bytes of a step's text for a message, cut at a character boundary.
std::string clippedForMessage(const std::string& text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return text;
  // text[end] is the first byte left out. While it is a UTF-8 continuation byte the cut would
  // split a character, so it moves back: a two-byte character starting at byte 39 puts the cut at
  // 39. The size check above guarantees that byte 40 exists.
  std::size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\u2026";
}

}  // namespace

// configureTextRequest uses this as the upper bound for a preferred revision, so it must stay in
// step with the last list in zyvSupportedLanguages.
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
  // The comparison ranks only Chinese before other codes and treats the rest as equal, so a stable
  // sort is needed to keep the configured order within both groups: en-US, yue-Hant, de-DE,
  // zh-Hans becomes yue-Hant, zh-Hans, en-US, de-DE.
  std::stable_sort(languages.begin(), languages.end(),
                   [](const std::string& a, const std::string& b) { return isChineseCode(a) && !isChineseCode(b); });
  request.automaticallyDetectsLanguage = languages.empty();
  // Without configured languages the request keeps the list it was created with.
  if (!languages.empty()) request.recognitionLanguages = languages;

  const auto supported = zyvSupportedLanguages(settings.preferredRevision);
  // Codes must match exactly. An empty list counts as supported, so the preferred revision can
  // still be set then.
  const bool allSupported = std::all_of(languages.begin(), languages.end(), [&](const std::string& code) {
    return std::find(supported.begin(), supported.end(), code) != supported.end();
  });
  // The number needs its own check, because an unknown revision such as 4 is given revision 3's
  // list and en-US would pass. When either test fails the request's revision stays unset.
  if (allSupported && settings.preferredRevision <= zyvLatestRecognitionRevision()) {
    request.revision = settings.preferredRevision;
  }
  return request;
}

std::string applyingPostProcessSteps(std::string text, const SettingsPayload& settings, std::size_t budget) {
  if (!settings.usePostProcessing) return text;
  std::size_t number = 0;
  for (const auto& step : settings.postProcessSteps) {
    // Counted before the skip below, so the number in an error is the step's position in the full
    // list, inactive steps included.
    ++number;
    // An empty input would match at every position without moving forward, and the loops below
    // would never end.
    if (!step.active || step.input.empty()) continue;
    if (step.output.size() > step.input.size()) {
      // The result's length is known from the number of matches before anything is built.
      std::size_t matches = 0;
      // Moves past each whole match, just as the replacing loop does, so the count equals the
      // number of replacements.
      for (std::size_t at = text.find(step.input); at != std::string::npos;
           at = text.find(step.input, at + step.input.size())) {
        ++matches;
      }
      const std::size_t growth = step.output.size() - step.input.size();
      // Dividing the room left avoids an overflow in matches * growth, and std::min stops the
      // subtraction from wrapping when the text is already over budget. With 512 bytes, 512
      // matches and a budget of 1000, 488 / 512 is 0, so a growth of 1 is refused. Landing exactly
      // on the budget is allowed.
      if (matches > 0 && (growth > (budget - std::min(budget, text.size())) / matches)) {
        throw HelperError("Post-processing step " + std::to_string(number) + " (\u201C" +
                          clippedForMessage(step.input) + "\u201D \u2192 \u201C" + clippedForMessage(step.output) +
                          "\u201D) makes the page\u2019s text larger than the limit of " +
                          std::to_string(kMaxPageTextBytes >> 20) + " MiB.");
      }
    }
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t from = 0;
    // Searches the old text, never the new one, so "e" -> "ee" does not match its own output.
    for (std::size_t at = text.find(step.input); at != std::string::npos; at = text.find(step.input, from)) {
      replaced.append(text, from, at - from);
      replaced += step.output;
      from = at + step.input.size();
    }
    // Adds what follows the last match, or the whole text when nothing matched.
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
  // The log check avoids building the language list when nothing would be written.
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
    // Rethrows the same exception, so the caller sees its domain and code unchanged.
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
  std::size_t pageBytes = 0;  // the bound holds for the page's lines together
  for (const auto& result : results) {
    const auto candidates = result.topCandidates(1);
    // A result without a candidate still gives an observation, with empty text, so observations
    // match the results in number and order.
    std::string text = candidates.empty() ? std::string() : candidates.front().string;
    // Each line gets what earlier lines left: after 60 MiB, a growing step has 4 MiB. Steps that
    // do not grow the text are unchecked, so pageBytes may pass the limit; std::min then makes the
    // remainder 0 instead of a huge wrapped value.
    text = applyingPostProcessSteps(std::move(text), settings, kMaxPageTextBytes - std::min(pageBytes, kMaxPageTextBytes));
    // Must come before the move below, which leaves the text's size unspecified.
    pageBytes += text.size();
    observations.push_back({std::move(text), RectPayload(result.boundingBox), {}});
  }
  helperLog("vision-text-observations-completed", {{"pageIndex", pageIndex},
                                                   {"durationMs", helperElapsedMilliseconds(observationsStart)},
                                                   {"observationCount", observations.size()}});
  return observations;
}

}  // namespace zyvocr
