// Noticing a page read sideways, turning a raster, and putting words read on the turned raster
// back on the raster as sent.
#include "quorrel/ocr/tesseract/sideways.h"

#include <gtest/gtest.h>

namespace quorrel::ocr::tesseract {
namespace {

OcrResult word(std::string text, float x0, float y0, float x1, float y1) {
  return OcrResult{std::move(text), {x0, y0, x1, y1}, 0.9f, std::nullopt};
}

TEST(Sideways, MostLongerWordsStandingOnEnd) {
  const OcrResult standing = word("word", 0, 0, 10, 40);
  const OcrResult lying = word("word", 0, 0, 40, 10);
  const OcrResult shortStanding = word("I", 0, 0, 5, 20);
  EXPECT_TRUE(reads_sideways({standing, standing, standing}));
  EXPECT_TRUE(reads_sideways({standing, standing, lying, shortStanding}));
  EXPECT_FALSE(reads_sideways({standing, standing, lying, lying}));  // half is no majority
  EXPECT_FALSE(reads_sideways({standing, standing, shortStanding, shortStanding}));  // too few words
  EXPECT_FALSE(reads_sideways({}));
}

TEST(Sideways, RasterTurnsClockwise) {
  // 3 × 2 grey:  1 2 3
  //              4 5 6
  const std::vector<std::uint8_t> grey{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(turned_clockwise(grey, 3, 2, 1, 90), (std::vector<std::uint8_t>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(turned_clockwise(grey, 3, 2, 1, 180), (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(turned_clockwise(grey, 3, 2, 1, 270), (std::vector<std::uint8_t>{3, 6, 2, 5, 1, 4}));
  // Pixels of several bytes move whole.
  const std::vector<std::uint8_t> rgb{1, 1, 1, 2, 2, 2};  // 2 × 1
  EXPECT_EQ(turned_clockwise(rgb, 2, 1, 3, 90), rgb);
  EXPECT_EQ(turned_clockwise(rgb, 2, 1, 3, 180), (std::vector<std::uint8_t>{2, 2, 2, 1, 1, 1}));
}

TEST(Sideways, WordsGoBackAsOutlinesAlongTheirText) {
  // A 100 × 200 raster turned clockwise by 90 is 200 × 100; a word at x 10..50, y 20..30 there.
  std::vector<OcrResult> words{word("up", 10, 20, 50, 30)};
  unturn_words(words, 90, 100, 200);
  ASSERT_TRUE(words[0].polygon);
  // Its top-left corner came from (20, 190); its top edge runs upwards, towards y 150.
  const std::array<std::array<float, 2>, 4> expected{{{20, 190}, {20, 150}, {30, 150}, {30, 190}}};
  EXPECT_EQ(*words[0].polygon, expected);
  EXPECT_EQ(words[0].bbox, (std::array<float, 4>{20, 150, 30, 190}));

  std::vector<OcrResult> half{word("down", 10, 20, 50, 30)};
  unturn_words(half, 180, 100, 200);
  EXPECT_EQ(half[0].bbox, (std::array<float, 4>{50, 170, 90, 180}));
  EXPECT_EQ((*half[0].polygon)[0], (std::array<float, 2>{90, 180}));

  std::vector<OcrResult> left{word("left", 10, 20, 50, 30)};
  unturn_words(left, 270, 100, 200);
  EXPECT_EQ(left[0].bbox, (std::array<float, 4>{70, 10, 80, 50}));
  EXPECT_EQ((*left[0].polygon)[0], (std::array<float, 2>{80, 10}));
}

}  // namespace
}  // namespace quorrel::ocr::tesseract
