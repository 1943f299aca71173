/*
 * Checks how a page's orientation is found by comparing how well its text reads at each turn.
 * Recognised lines are scored into one candidate per rotation, and the decision names a winner
 * only when it clearly beats both the upright page and the runner-up. The scoring and decision
 * tests use hand-made values, and the last tests run the whole detection on bitmaps. An empty
 * decision means the page stays as it is; an upright page gives that and not a rotation of 0.
 */
#include "ZyvOCRHelper/recognition/orientation_detection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/vision/tests/test_images.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using platform::vision::RecognizedTextObservation;
using zyvocr::testing::testData;

// Rows pass a character count only where it matters: 6 is enough to win and 5 is not.
PageOrientationCandidate candidate(double rotation, double score, std::int64_t characters = 50) {
  return {rotation, score, characters, 5};
}

TEST(DecidePageOrientation, ReportsOnlyAClearWinnerOverUprightAndTheRest) {
  struct Case {
    const char* name;
    std::vector<PageOrientationCandidate> candidates;
    std::optional<double> expected;
  };
  // A score of 5 can win and 4.99 cannot. Against an upright score of 20 the lead must reach 4, so
  // 23 fails and 24.5 passes. Against the runner-up it must reach both 1.5 and 0.08 of that
  // score's magnitude: 60 over 56 leads by 4 but needs 4.48. Without the magnitude, a runner-up of
  // -40 would ask for a negative lead.
  const std::vector<Case> cases{
      {"clear quarter turn", {candidate(0, 10), candidate(90, 30, 6), candidate(180, -5), candidate(270, 8)}, 90},
      {"lead over upright below 0.2 x upright", {candidate(0, 20), candidate(90, 23)}, std::nullopt},
      {"lead over upright of 0.2 x upright", {candidate(0, 20), candidate(90, 24.5)}, 90},
      {"lead over the second best below 1.5", {candidate(0, 1), candidate(90, 6), candidate(270, 5)}, std::nullopt},
      {"lead over the second best below 0.08 x its magnitude",
       {candidate(0, -30), candidate(90, 60), candidate(180, 56)},
       std::nullopt},
      {"a negative second best counts by magnitude", {candidate(0, -40), candidate(90, 5), candidate(180, -45)}, 90},
      {"too few characters", {candidate(0, 0), candidate(180, 100, 5)}, std::nullopt},
      {"score below the minimum", {candidate(0, -10), candidate(270, 4.99)}, std::nullopt},
      {"upright wins", {candidate(0, 40), candidate(90, 10)}, std::nullopt},
      {"no upright candidate", {candidate(90, 100), candidate(180, 0), candidate(270, 0)}, std::nullopt},
      {"no candidates", {}, std::nullopt},
      {"equal scores: more characters wins, then leads by nothing",
       {candidate(0, 0), candidate(90, 20, 10), candidate(180, 20, 12)},
       std::nullopt},
      {"half turn", {candidate(0, 2), candidate(90, -3), candidate(180, 40), candidate(270, 1)}, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decision = decidePageOrientation(c.candidates);
    // Stops the test on a mismatch, because the block below reads *c.expected whenever there is a
    // decision, which is undefined for an empty optional.
    ASSERT_EQ(decision.has_value(), c.expected.has_value());
    if (decision) {
      EXPECT_EQ(decision->winner.rotation, *c.expected);
      // The baseline is the upright score, and front() holds it because the rows that expect a
      // winner list rotation 0 first.
      EXPECT_EQ(decision->baselineScore, c.candidates.front().score);
    }
  }
}

RecognizedTextObservation observation(std::string text, float confidence, base::Rect box) {
  return {box, {{std::move(text), confidence}}};
}

TEST(ScoreOrientationCandidate, WeighsShapePositionAndDownwardPairs) {
  // Boxes are x, y, width, height with y growing upwards, so "Hello" lies above "World1" and the
  // list runs down the page.
  const std::vector<RecognizedTextObservation> lines{
      observation("Hello", 0.9f, {0.1, 0.7, 0.5, 0.1}),
      RecognizedTextObservation{{0.0, 0.0, 1.0, 1.0}, {}},  // no candidate: skipped
      observation("-- .", 0.9f, {0.0, 0.0, 0.1, 0.9}),      // no letters or digits: skipped
      observation("World1", 0.1f, {0.1, 0.5, 0.4, 0.1}),    // confidence raised to 0.2
  };
  const auto scored = scoreOrientationCandidate(90, lines);
  // A line earns (shape + 1 + position) x confidence x characters, with shape 1.5 x (width -
  // height) / (width + height) and position 0.75 x (middle - 0.5). "Hello" gives (1.0 + 1.0 +
  // 0.1875) x 4.5, about 9.84. The float is widened because a plain 0.9 would move the result by
  // about 2.6e-7, beyond the tolerance.
  const double first = (0.4 / 0.6 * 1.5 + 1.0 + (0.75 - 0.5) * 0.75) * (static_cast<double>(0.9f) * 5);
  const double second = (0.3 / 0.5 * 1.5 + 1.0 + (0.55 - 0.5) * 0.75) * (0.2 * 6);
  const double pair = std::tanh(0.2 / (0.1 * 1.5)) * (0.2 * 6) * 1.25;
  EXPECT_NEAR(scored.score, first + second + pair, 1e-9);
  EXPECT_EQ(scored.rotation, 90);
  EXPECT_EQ(scored.characterCount, 11);
  EXPECT_EQ(scored.observationCount, 2);

  // Lines that climb lower the score.
  const std::vector<RecognizedTextObservation> reversed{lines[3], lines[0]};
  // The single-line sums are the same in either order, so a total below them shows that the pair
  // term turned negative and that list order matters.
  EXPECT_LT(scoreOrientationCandidate(0, reversed).score, first + second);
  EXPECT_EQ(scoreOrientationCandidate(0, {}), (PageOrientationCandidate{0, 0, 0, 0}));
}

TEST(OrientationCharacterCount, CountsLettersMarksAndDigitsOfAnyScript) {
  // Code points are counted, not visible characters, so a letter with a combining accent makes 2.
  // The one-half sign counts as a number; spaces, punctuation and symbols do not count.
  EXPECT_EQ(orientationCharacterCount("Ab1 \u00BD!?"), 4);
  EXPECT_EQ(orientationCharacterCount("e\u0301"), 2);
  EXPECT_EQ(orientationCharacterCount("\u4E2D\u6587 \u0661\u0662"), 4);
  EXPECT_EQ(orientationCharacterCount("\u2764 -- ..."), 0);
}

TEST(DetectedPageOrientation, TurnsSidewaysAndUpsideDownPagesUpright) {
  SettingsPayload settings;
  settings.preferredRevision = 3;
  settings.recognitionLanguages = {"en-US"};
  settings.useLanguageCorrection = true;
  settings.autoDetectPageOrientation = true;
  struct Case {
    const char* file;
    std::optional<double> expected;
  };
  for (const Case& c :
       {Case{"tesseract/phototest.tif", std::nullopt}, Case{"tesseract/phototest-rotated-R.png", 90},
        Case{"tesseract/phototest-rotated-L.png", 270}, Case{"tesseract/phototest-rotated-180.png", 180}}) {
    SCOPED_TRACE(c.file);
    const auto image = platform::vision::testing::loadGrey(testData(c.file));
    EXPECT_EQ(detectedPageOrientation(image.view(), settings), c.expected);
  }
}

TEST(DetectedPageOrientation, AnUnreadableImageDecidesNothing) {
  EXPECT_EQ(detectedPageOrientation(platform::vision::BitmapView{}, SettingsPayload{}), std::nullopt);
}

}  // namespace
}  // namespace zyvocr
