// Tesseract engines kept per thread: an engine is loaded for a set of trained data, a dictionary
// switch and a list of user words, and reused by later requests of the same thread.
#pragma once

#include <string>
#include <vector>

#include "platform/vision/quarter_turn_passes.h"
#include "platform/vision/text_recognition.h"
#include "platform/vision/upright_image.h"

namespace zyvocr::platform::vision {

// What an engine is loaded with; engines are reused only for an equal configuration.
struct EngineConfiguration {
  std::string trainedData;  // "+"-joined trained-data names, e.g. "chi_sim+eng"
  bool languageCorrection = true;
  std::vector<std::string> customWords;
  friend bool operator==(const EngineConfiguration&, const EngineConfiguration&) = default;
};

// The engine configuration a request needs. Throws VisionError for a language the table does not
// know or whose trained data is not installed.
EngineConfiguration engineConfigurationFor(const TextRecognitionRequest& request);

// Recognises the text lines of `image` with this thread's engine for `configuration`.
// Throws VisionError.
std::vector<RecognizedTextObservation> recognizeLines(const GreyImage& image, const EngineConfiguration& configuration,
                                                      RecognitionLevel level, float minimumTextHeight);

// The text lines the layout analysis finds in `image`, in reading order, without reading them.
// Throws VisionError.
std::vector<LayoutLine> layoutLines(const GreyImage& image, const EngineConfiguration& configuration);

// Reads each of `lines` of `image` as one line on its own, in the given order: the line's box is
// kept, the text and confidence are the recogniser's. Lines without text and lines lower than
// `minimumTextHeight` (a fraction of the image height) are left out. Never reads light-on-dark
// text a second time. Throws VisionError.
std::vector<RecognizedTextObservation> recognizeLineSample(const GreyImage& image, const std::vector<LayoutLine>& lines,
                                                           const EngineConfiguration& configuration,
                                                           float minimumTextHeight);

}  // namespace zyvocr::platform::vision
