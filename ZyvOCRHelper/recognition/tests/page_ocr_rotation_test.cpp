#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZyvOCRHelper/recognition/page_ocr.h"
#include "platform/vision/upright_image.h"

namespace zyvocr {
namespace {

using platform::vision::BitmapView;
using platform::vision::GreyImage;
using platform::vision::ImageOrientation;
using platform::vision::uprightGreyImage;

TEST(ExifOrientationAfterQuarterTurns, FollowsTheQuarterTurnTable) {
  const int afterOne[8] = {8, 5, 6, 7, 4, 1, 2, 3};
  for (int before = 1; before <= 8; ++before) {
    SCOPED_TRACE(before);
    EXPECT_EQ(exifOrientationAfterQuarterTurns(before, 0), before);
    EXPECT_EQ(exifOrientationAfterQuarterTurns(before, 1), afterOne[before - 1]);
    EXPECT_EQ(exifOrientationAfterQuarterTurns(before, 4), before) << "four turns are none";
    EXPECT_EQ(exifOrientationAfterQuarterTurns(before, -1), exifOrientationAfterQuarterTurns(before, 3));
  }
  // A photo stored sideways (6) and turned 90 is read as stored; 270 or -90 turns it half way.
  EXPECT_EQ(exifOrientationAfterQuarterTurns(6, 1), 1);
  EXPECT_EQ(exifOrientationAfterQuarterTurns(6, 3), 3);
  EXPECT_EQ(exifOrientationAfterQuarterTurns(0, 1), 8) << "an invalid orientation counts as 1";
}

// Page OCR decodes image files with their stored orientation already applied and then turns them
// by the table from orientation 1. That is only right if turning the stored pixels by the table
// from the file's own orientation shows the same picture, for every orientation and turn.
TEST(ExifOrientationAfterQuarterTurns, TurnsAlreadyOrientedPixelsLikeTheStoredOnes) {
  const std::vector<std::uint8_t> stored{1, 2, 3, 4, 5, 6};  // 3 x 2, all values distinct
  const BitmapView storedView{stored.data(), 3, 2, 3, 1};
  for (int exif = 1; exif <= 8; ++exif) {
    const GreyImage oriented = uprightGreyImage(storedView, static_cast<ImageOrientation>(exif));
    const BitmapView orientedView{oriented.pixels.data(), oriented.width, oriented.height, oriented.width, 1};
    for (int turns = 0; turns < 4; ++turns) {
      SCOPED_TRACE("exif " + std::to_string(exif) + " turns " + std::to_string(turns));
      const GreyImage viaFile =
          uprightGreyImage(storedView, static_cast<ImageOrientation>(exifOrientationAfterQuarterTurns(exif, turns)));
      const GreyImage viaDecoded =
          uprightGreyImage(orientedView, static_cast<ImageOrientation>(exifOrientationAfterQuarterTurns(1, turns)));
      EXPECT_EQ(viaFile.width, viaDecoded.width);
      EXPECT_EQ(viaFile.pixels, viaDecoded.pixels);
    }
  }
}

TEST(WholeQuarterTurns, AcceptsOnlyRotationsNearAQuarterTurn) {
  struct Case {
    double rotation;
    std::optional<int> expected;
  };
  const std::vector<Case> cases{
      {0, 0},         {90, 1},       {180, 2},         {270, 3},      {360, 0},
      {-90, 3},       {450, 1},      {-720, 0},        {359.9995, 0}, {89.9995, 1},
      {90.0005, 1},   {45, std::nullopt}, {90.01, std::nullopt}, {0.002, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    EXPECT_EQ(wholeQuarterTurns(c.rotation), c.expected);
  }
}

// Images turn counter-clockwise like the detection's candidates; PDF pages turn clockwise like
// /Rotate, so a quarter-turn correction must be mirrored or a sideways page ends upside down.
TEST(UprightRotation, MirrorsQuarterTurnsForPdfPagesOnly) {
  struct Case {
    double correction;
    double image;
    double pdf;
  };
  for (const auto& c : std::vector<Case>{{90, 90, 270}, {180, 180, 180}, {270, 270, 90}}) {
    SCOPED_TRACE(c.correction);
    EXPECT_EQ(uprightRotation(0, c.correction, false), c.image);
    EXPECT_EQ(uprightRotation(0, c.correction, true), c.pdf);
  }
  EXPECT_EQ(uprightRotation(0.0005, 90, true), 270.0005) << "the requested rotation is kept";
}

}  // namespace
}  // namespace zyvocr
