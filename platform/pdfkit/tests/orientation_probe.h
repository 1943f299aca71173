// Which quarter of a bitmap holds the large and the small block of the orientation mark.
#pragma once

#include <string>

#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::testing {

// Quarters in the picture as seen: TL, TR, BL, BR (y grows upwards in our bitmaps).
inline double quarterDarkness(const imageio::Bitmap& b, bool top, bool right) {
  const int x0 = right ? b.width() / 2 : 0;
  const int y0 = top ? b.height() / 2 : 0;
  double sum = 0;
  int n = 0;
  for (int y = y0; y < y0 + b.height() / 2; ++y) {
    for (int x = x0; x < x0 + b.width() / 2; ++x) {
      const auto* p = b.pixel(x, y);
      sum += 1.0 - (p[0] + p[1] + p[2]) / (3.0 * 255.0);
      ++n;
    }
  }
  return n == 0 ? 0 : sum / n;
}

// "big@TL small@BL" style description of where the mark's blocks are.
inline std::string markLayout(const imageio::Bitmap& b) {
  const char* names[4] = {"TL", "TR", "BL", "BR"};
  double d[4] = {quarterDarkness(b, true, false), quarterDarkness(b, true, true), quarterDarkness(b, false, false),
                 quarterDarkness(b, false, true)};
  int big = 0, small = -1;
  for (int i = 1; i < 4; ++i) if (d[i] > d[big]) big = i;
  for (int i = 0; i < 4; ++i) {
    if (i == big || d[i] < 0.05) continue;
    if (small < 0 || d[i] > d[small]) small = i;
  }
  return std::string("big@") + names[big] + " small@" + (small < 0 ? "none" : names[small]);
}

}  // namespace zyvocr::platform::testing
