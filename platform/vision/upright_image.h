// Image orientations (the EXIF / CGImagePropertyOrientation values 1 to 8) and the upright grey
// copy of a bitmap that both recognisers read.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vision/bitmap_view.h"

namespace zyvocr::platform::vision {

// How the stored pixels must be turned to be seen upright.
enum class ImageOrientation : int {
  up = 1,             // as stored
  upMirrored = 2,     // mirrored left to right
  down = 3,           // turned half way
  downMirrored = 4,   // mirrored top to bottom
  leftMirrored = 5,   // mirrored across the main diagonal
  right = 6,          // turn a quarter clockwise to see it upright
  rightMirrored = 7,  // mirrored across the other diagonal
  left = 8,           // turn a quarter counter-clockwise to see it upright
};

// An owned 8-bit grey image, rows top to bottom, no padding.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// The bitmap as it is seen upright, in grey, with transparent areas laid on white.
// Throws VisionError(invalidImage) for an empty view, a null pointer, an unsupported channel count
// or a stride too short for one row.
GreyImage uprightGreyImage(const BitmapView& view, ImageOrientation orientation);

}  // namespace zyvocr::platform::vision
