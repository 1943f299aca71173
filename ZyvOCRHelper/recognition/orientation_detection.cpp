/*
 * Finds whether a page preview is turned, by reading a few lines at each of four quarter turns and
 * comparing how much each reading looks like proper text. detectedPageOrientation runs the passes,
 * scoreOrientationCandidate turns the lines of one pass into a score, and decidePageOrientation
 * accepts a turn only with enough characters, score and lead. A failed pass drops out as a
 * candidate; if that is the upright one, there is nothing to compare with and no turn is reported.
 */
#include "ZyvOCRHelper/recognition/orientation_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <optional>
#include <string>

#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/recognition/text_recognition.h"
#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "platform/vision/quarter_turn_passes.h"

namespace zyvocr {

namespace {

using platform::vision::ImageOrientation;
using platform::vision::RecognitionLevel;

constexpr float kMinimumTextHeightLow = 0.008f;
constexpr float kMinimumTextHeightHigh = 0.04f;
constexpr double kConfidenceFloor = 0.2;
constexpr double kShapeDenominatorFloor = 1e-4;
constexpr double kShapeGain = 1.5;
constexpr double kShapeOffset = 1.0;
constexpr double kPositionCentre = 0.5;
constexpr double kPositionGain = 0.75;
constexpr double kPairHeightFloor = 0.01;
constexpr double kPairHeightGain = 1.5;
constexpr double kPairWeight = 1.25;
constexpr std::int64_t kMinimumCharacters = 6;
constexpr double kMinimumScore = 5.0;

// Lines read in each pass. A page's orientation shows in a few lines of its text; reading
// more only costs time, since every pass reads the same number. Reading the lines is the larger
// part of a detection's cost: four (the first, the last and two between) decide as eight did.
constexpr std::size_t kOrientationSampleLines = 4;

// Higher score wins; then more characters; on a full tie the earlier candidate.
const PageOrientationCandidate* best(const std::vector<const PageOrientationCandidate*>& candidates) {
  const PageOrientationCandidate* winner = nullptr;
  for (const auto* c : candidates) {
    if (winner == nullptr || c->score > winner->score ||
        (c->score == winner->score && c->characterCount > winner->characterCount)) {
      winner = c;
    }
  }
  return winner;
}

std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string wholeDegrees(double rotation) { return std::to_string(static_cast<long long>(rotation)); }

}  // namespace

std::int64_t orientationCharacterCount(std::string_view text) {
  std::int64_t count = 0;
  for (char32_t c : base::unicode::toCodePoints(text)) {
    if (base::unicode::isAlphanumeric(c)) ++count;
  }
  return count;
}

ImageOrientation orientationForCandidate(double rotation) {
  if (rotation == 90) return ImageOrientation::left;
  if (rotation == 180) return ImageOrientation::down;
  if (rotation == 270) return ImageOrientation::right;
  return ImageOrientation::up;
}

PageOrientationCandidate scoreOrientationCandidate(
    double rotation, const std::vector<platform::vision::RecognizedTextObservation>& observations) {
  struct Kept {
    double midY;
    double height;
    double weight;
  };
  PageOrientationCandidate candidate{rotation, 0, 0, 0};
  std::vector<Kept> kept;
  for (const auto& observation : observations) {
    const auto top = observation.topCandidates(1);
    if (top.empty()) continue;
    const std::int64_t characters = orientationCharacterCount(top.front().string);
    if (characters == 0) continue;
    const auto& box = observation.boundingBox;
    const double w = box.width;
    const double h = box.height;
    // The floor keeps a line with confidence near 0 in play, at a fifth of the weight of a certain
    // line of equal length.
    const double confidence = std::max(static_cast<double>(top.front().confidence), kConfidenceFloor);
    const double weight = confidence * static_cast<double>(characters);
    const double shape = (w - h) / std::max(w + h, kShapeDenominatorFloor) * kShapeGain + kShapeOffset;
    const double position = (box.midY() - kPositionCentre) * kPositionGain;
    candidate.score += (shape + position) * weight;
    candidate.characterCount += characters;
    candidate.observationCount += 1;
    kept.push_back({box.midY(), h, weight});
  }
  for (std::size_t i = 1; i < kept.size(); ++i) {
    const Kept& earlier = kept[i - 1];
    const Kept& later = kept[i];
    // Positive when the later line lies lower, as y grows upwards. Centres 0.8 and 0.75 with
    // heights of 0.03 give tanh(0.05 / 0.045), about 0.80; with weights 18 and 10 the pair adds
    // about 10.06, and takes away as much in the opposite order. tanh keeps a wide gap from
    // counting for more than 1.25 times the smaller weight.
    const double dy = earlier.midY - later.midY;
    const double meanHeight = std::max((earlier.height + later.height) * 0.5, kPairHeightFloor);
    candidate.score +=
        std::tanh(dy / (meanHeight * kPairHeightGain)) * std::min(earlier.weight, later.weight) * kPairWeight;
  }
  return candidate;
}

std::optional<PageOrientationDecision> decidePageOrientation(const std::vector<PageOrientationCandidate>& candidates) {
  if (candidates.empty()) return std::nullopt;
  const auto upright = std::find_if(candidates.begin(), candidates.end(),
                                    [](const PageOrientationCandidate& c) { return c.rotation == 0; });
  if (upright == candidates.end()) return std::nullopt;

  // Pointers into `candidates`, valid because the vector is not changed here; the decision takes a
  // copy of the winner.
  std::vector<const PageOrientationCandidate*> all;
  for (const auto& c : candidates) all.push_back(&c);
  const PageOrientationCandidate* winner = best(all);
  // The lead asked for grows with the upright score: at 40 it is 8, so a winner needs 48; up to
  // 12.5, and for negative scores, it stays at 2.5.
  if (winner->rotation == 0 || winner->characterCount < kMinimumCharacters || winner->score < kMinimumScore ||
      winner->score - upright->score < std::max(2.5, 0.2 * upright->score)) {
    return std::nullopt;
  }
  std::vector<const PageOrientationCandidate*> others;
  for (const auto* c : all) {
    if (c->rotation != winner->rotation) others.push_back(c);
  }
  // Upright is among the others, since the winner is not upright. Scores can be negative, hence
  // the absolute value: a second of 50 asks for a lead of 4, one of -30 for 2.4.
  if (const PageOrientationCandidate* second = best(others);
      second != nullptr && winner->score - second->score < std::max(1.5, 0.08 * std::abs(second->score))) {
    return std::nullopt;
  }
  return PageOrientationDecision{*winner, upright->score};
}

std::optional<double> detectedPageOrientation(const platform::vision::BitmapView& image,
                                              const SettingsPayload& settings,
                                              base::threadpool::ThreadPool* passThreads) {
  auto request = configureTextRequest(settings);
  // The user's settings are the base, but exact words do not matter here: the score uses the
  // number, confidence and place of the characters, not what they spell.
  request.recognitionLevel = RecognitionLevel::fast;
  request.usesLanguageCorrection = false;
  request.customWords.clear();
  // A setting of 0 becomes 0.008 and one of 0.1 becomes 0.04.
  request.minimumTextHeight =
      base::numeric::clampIgnoringNaN(settings.minimumTextHeight, kMinimumTextHeightLow, kMinimumTextHeightHigh);
  const platform::vision::QuarterTurnTextPasses passes(image, kOrientationSampleLines);
  // One pass: its candidate, or none after logging why it failed.
  auto pass = [&](double rotation) -> std::optional<PageOrientationCandidate> {
    // Caught here so that get() below does not rethrow it: leaving early would abandon tasks that
    // still refer to `pass` and the locals it uses.
    try {
      return scoreOrientationCandidate(rotation, passes.perform(request, orientationForCandidate(rotation)));
    } catch (const std::exception& error) {
      helperLog("orientation-candidate-failed", {{"rotation", rotation}, {"error", LogValue(error)}});
      return std::nullopt;
    }
  };
  std::vector<std::optional<PageOrientationCandidate>> results;
  if (passThreads != nullptr) {
    std::vector<std::future<std::optional<PageOrientationCandidate>>> running;
    // All the passes are submitted before the first wait, so they can overlap, and are collected
    // in rotation order, which best() relies on for a full tie.
    for (const double rotation : pageOrientationRotations) {
      running.push_back(passThreads->submit([&pass, rotation] { return pass(rotation); }));
    }
    for (auto& result : running) results.push_back(result.get());
  } else {
    for (const double rotation : pageOrientationRotations) results.push_back(pass(rotation));
  }
  std::vector<PageOrientationCandidate> candidates;
  for (const auto& result : results) {
    if (result) candidates.push_back(*result);
  }

  // Logged before the decision, so that pages left as they are also show their scores, for example
  // "90:score=46.48,chars=20,lines=1".
  std::vector<std::string> described;
  for (const auto& c : candidates) {
    described.push_back(wholeDegrees(c.rotation) + ":score=" + formatted("%.2f", c.score) +
                        ",chars=" + std::to_string(c.characterCount) + ",lines=" + std::to_string(c.observationCount));
  }
  helperLog("page-orientation-candidates", {{"candidates", described}});

  const auto decision = decidePageOrientation(candidates);
  if (!decision) return std::nullopt;
  std::vector<std::string> scores;
  for (const auto& c : candidates) scores.push_back(wholeDegrees(c.rotation) + ":" + formatted("%.2f", c.score));
  helperLog("page-orientation-detected", {{"rotation", decision->winner.rotation},
                                          {"score", decision->winner.score},
                                          {"characters", decision->winner.characterCount},
                                          {"observations", decision->winner.observationCount},
                                          {"baselineScore", decision->baselineScore},
                                          {"candidateScores", scores}});
  return decision->winner.rotation;
}

}  // namespace zyvocr
