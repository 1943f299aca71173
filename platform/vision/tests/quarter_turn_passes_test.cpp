#include "platform/vision/quarter_turn_passes.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/vision/tests/test_images.h"
#include "platform/vision/vision_error.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::vision {
namespace {

using testing::loadGrey;
using zyvocr::testing::testData;

std::vector<LayoutLine> numberedLines(int count) {
  std::vector<LayoutLine> lines;
  for (int i = 0; i < count; ++i) lines.push_back({0, i * 10, 100, i * 10 + 8});
  return lines;
}

std::vector<int> tops(const std::vector<LayoutLine>& lines) {
  std::vector<int> out;
  for (const auto& line : lines) out.push_back(line.top / 10);
  return out;
}

TEST(EvenlySampledLines, KeepsFirstLastAndEvenStepsInOrder) {
  EXPECT_EQ(tops(evenlySampledLines(numberedLines(5), 12)), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(tops(evenlySampledLines(numberedLines(10), 4)), (std::vector<int>{0, 3, 6, 9}));
  EXPECT_EQ(tops(evenlySampledLines(numberedLines(95), 12)).back(), 94);
  EXPECT_EQ(tops(evenlySampledLines(numberedLines(7), 1)), (std::vector<int>{0}));
  EXPECT_TRUE(evenlySampledLines(numberedLines(7), 0).empty());
}

TEST(HalfTurnedLine, MirrorsTheBoxThroughTheCentre) {
  EXPECT_EQ(halfTurnedLine({10, 20, 110, 40}, 200, 100), (LayoutLine{90, 60, 190, 80}));
  EXPECT_EQ(halfTurnedLine(halfTurnedLine({3, 4, 5, 6}, 50, 60), 50, 60), (LayoutLine{3, 4, 5, 6}));
}

// Upright text reads best upright: the upright pass finds confident lines, the half turn reads
// the same boxes (mirrored, in the opposite order) with less confidence, and the quarter turns,
// laid out on their own, find next to nothing. Passes run from several threads at once.
TEST(QuarterTurnTextPasses, ReadsTheSampleUnderEachTurn) {
  const auto image = loadGrey(testData("tesseract/phototest.tif"));
  const QuarterTurnTextPasses passes(image.view(), 5);
  TextRecognitionRequest request;
  request.recognitionLevel = RecognitionLevel::fast;
  request.usesLanguageCorrection = false;
  const ImageOrientation turns[] = {ImageOrientation::up, ImageOrientation::left, ImageOrientation::down,
                                    ImageOrientation::right};
  std::vector<RecognizedTextObservation> results[4];
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { results[i] = passes.perform(request, turns[i]); });
  }
  const auto& up = results[0];
  const auto& down = results[2];
  ASSERT_EQ(up.size(), 5u);
  ASSERT_FALSE(down.empty());
  EXPECT_NE(up.front().candidates[0].string.find("12 point text"), std::string::npos)
      << up.front().candidates[0].string;
  auto meanConfidence = [](const std::vector<RecognizedTextObservation>& lines) {
    double sum = 0;
    for (const auto& line : lines) sum += line.candidates[0].confidence;
    return lines.empty() ? 0.0 : sum / static_cast<double>(lines.size());
  };
  EXPECT_GT(meanConfidence(up), meanConfidence(down) + 0.2);
  // The first upright line is the last one read upside down, at the mirrored place.
  const auto& first = up.front().boundingBox;
  const auto& mirrored = down.back().boundingBox;
  EXPECT_NEAR(mirrored.x, 1 - first.maxX(), 1e-9);
  EXPECT_NEAR(mirrored.y, 1 - first.maxY(), 1e-9);
  for (int sideways : {1, 3}) {
    std::size_t characters = 0;
    for (const auto& line : results[sideways]) characters += line.candidates[0].string.size();
    EXPECT_LT(characters, 20u) << "turn " << sideways;
  }
  EXPECT_THROW(passes.perform(request, ImageOrientation::upMirrored), VisionError);
}

}  // namespace
}  // namespace zyvocr::platform::vision
