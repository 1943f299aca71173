// The rotation arithmetic of page OCR: quarter turns of image files and the direction in which a
// detected correction turns a page.
#include <array>
#include <cmath>

#include "ZyvOCRHelper/recognition/page_ocr.h"

namespace zyvocr {

namespace {

// Where each orientation 1…8 goes after one more quarter turn counter-clockwise.
constexpr std::array<int, 8> kAfterOneQuarterTurn{8, 5, 6, 7, 4, 1, 2, 3};

// How close a rotation must lie to a whole number of quarter turns to count as one.
constexpr double kQuarterTurnTolerance = 0.001;

}  // namespace

int exifOrientationAfterQuarterTurns(int orientation, std::int64_t turns) {
  int current = orientation >= 1 && orientation <= 8 ? orientation : 1;
  const std::int64_t count = ((turns % 4) + 4) % 4;
  for (std::int64_t i = 0; i < count; ++i) current = kAfterOneQuarterTurn[static_cast<std::size_t>(current - 1)];
  return current;
}

std::optional<int> wholeQuarterTurns(double rotation) {
  if (!std::isfinite(rotation)) return std::nullopt;
  const double normalized = std::fmod(std::fmod(rotation, 360.0) + 360.0, 360.0);
  const double quarters = std::round(normalized / 90.0);  // 0…4
  if (std::abs(normalized - quarters * 90.0) >= kQuarterTurnTolerance) return std::nullopt;
  return static_cast<int>(quarters) % 4;
}

double uprightRotation(double requestedRotation, double correction, bool isPdf) {
  if (!isPdf) return requestedRotation + correction;
  return requestedRotation + std::fmod(360.0 - correction, 360.0);
}

}  // namespace zyvocr
