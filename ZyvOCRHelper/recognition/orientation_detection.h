// Page orientation detection: a fast text pass over a small preview for each quarter turn, each
// scored by how much confident text it finds, how wide and flat its lines are, where they sit and
// whether they run downwards; a turn is reported only when it clearly beats upright and every
// other turn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/threadpool/threadpool.h"
#include "platform/vision/bitmap_view.h"
#include "platform/vision/text_recognition.h"
#include "platform/vision/upright_image.h"

namespace zyvocr {

// Candidate rotations in degrees, in the order they are tried.
inline constexpr std::array<double, 4> pageOrientationRotations{0, 90, 180, 270};

// The long edge of the preview the detection runs on.
inline constexpr double kPageOrientationPreviewLongEdge = 1200;

struct PageOrientationCandidate {
  double rotation = 0;
  double score = 0;
  std::int64_t characterCount = 0;
  std::int64_t observationCount = 0;
  friend bool operator==(const PageOrientationCandidate&, const PageOrientationCandidate&) = default;
};

// The number of letters, marks and digits (of any script) among the text's code points.
std::int64_t orientationCharacterCount(std::string_view text);

// How the image is seen for a candidate rotation: 0 up, 90 left, 180 down, 270 right.
platform::vision::ImageOrientation orientationForCandidate(double rotation);

// Scores one pass's lines, in the recogniser's order (boxes in the turned image's normalised,
// bottom-left coordinates).
PageOrientationCandidate scoreOrientationCandidate(
    double rotation, const std::vector<platform::vision::RecognizedTextObservation>& observations);

// The candidate that clearly wins, with the upright candidate's score; none without a clear
// winner, without an upright candidate, or when upright wins.
struct PageOrientationDecision {
  PageOrientationCandidate winner;
  double baselineScore = 0;
};
std::optional<PageOrientationDecision> decidePageOrientation(const std::vector<PageOrientationCandidate>& candidates);

// The correction in degrees (90, 180 or 270) that turns the preview upright the way images turn
// (90 is a quarter turn counter-clockwise), or none. Never throws: failed passes are logged and
// left out. With `passThreads`, the four passes run on its threads (their engines stay loaded
// between pages); without, one after another on the calling thread.
std::optional<double> detectedPageOrientation(const platform::vision::BitmapView& image,
                                              const SettingsPayload& settings,
                                              base::threadpool::ThreadPool* passThreads = nullptr);

}  // namespace zyvocr
