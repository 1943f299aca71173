// A text-recognition request and its results: one observation per recognised line, with its
// best candidate string and confidence, boxed in the upright image's normalised coordinates
// (0 to 1, origin bottom-left, y up).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry/geometry.h"

namespace zyvocr::platform::vision {

// Both levels read with the same model; fast skips the second pass over light-on-dark lines.
enum class RecognitionLevel { fast, accurate };

struct TextRecognitionRequest {
  // The revision used when none is set.
  static constexpr std::int64_t kDefaultRevision = 3;

  RecognitionLevel recognitionLevel = RecognitionLevel::accurate;
  // Language codes of the language table, most important first. Unused while
  // automaticallyDetectsLanguage is on, when automaticRecognitionLanguages() are read. A new
  // request holds "en-US".
  std::vector<std::string> recognitionLanguages{"en-US"};
  bool automaticallyDetectsLanguage = false;
  // Off: the recogniser reads without its word lists.
  bool usesLanguageCorrection = true;
  // Extra words for the recogniser's word list.
  std::vector<std::string> customWords;
  // Lines lower than this fraction of the image height are not reported.
  float minimumTextHeight = 0;
  // Recorded for diagnostics only: every revision reads text the same way here.
  std::optional<std::int64_t> revision;

  std::int64_t effectiveRevision() const { return revision.value_or(kDefaultRevision); }
};

struct RecognizedText {
  std::string string;
  float confidence = 0;  // 0 to 1
};

struct RecognizedTextObservation {
  base::Rect boundingBox;
  std::vector<RecognizedText> candidates;  // best first

  // At most `maxCount` candidates, best first.
  std::vector<RecognizedText> topCandidates(std::size_t maxCount) const {
    return {candidates.begin(),
            candidates.begin() + static_cast<std::ptrdiff_t>(std::min(maxCount, candidates.size()))};
  }
};

}  // namespace zyvocr::platform::vision
