// Text recognition of one page image: the settings turned into a configured text request, the
// request performed on a page's image handler, and the recognised lines turned into
// observations with the user's find-and-replace steps applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"
#include "platform/vision/image_request_handler.h"
#include "platform/vision/text_recognition.h"

namespace zyvocr {

// The newest recognition revision known.
std::int64_t zyvLatestRecognitionRevision();

// The fixed language list of a revision; revisions other than 1 and 2 give revision 3's list.
std::vector<std::string> zyvSupportedLanguages(std::int64_t revision);

// A new request configured from the settings (not yet performed): accurate level, the settings'
// custom words, language correction and minimum text height, Chinese codes first, automatic
// language detection only without languages, and the preferred revision when every language is
// in that revision's list.
platform::vision::TextRecognitionRequest configureTextRequest(const SettingsPayload& settings);

// The most text one page may hold after find-and-replace: steps such as "e" -> "ee" repeated
// would otherwise double it each time until memory runs out.
inline constexpr std::size_t kMaxPageTextBytes = std::size_t{64} << 20;

// The settings' active find-and-replace steps with a non-empty input, applied in list order,
// literally and case-sensitively; the text unchanged when usePostProcessing is off. A step that
// would make the text longer than `budget` bytes throws HelperError naming the step and the
// limit, before anything that large is built.
std::string applyingPostProcessSteps(std::string text, const SettingsPayload& settings,
                                     std::size_t budget = kMaxPageTextBytes);

// Recognises the lines of the handler's image, in the recogniser's order, one observation each.
// `pageIndex` is only reported in the diagnostics log. Throws platform::vision::VisionError.
std::vector<ObservationPayload> recognizeText(const platform::vision::ImageRequestHandler& handler,
                                              const SettingsPayload& settings, std::optional<std::int64_t> pageIndex);

}  // namespace zyvocr
