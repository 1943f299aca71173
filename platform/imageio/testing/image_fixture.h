// Image files made in tests: a picture with an asymmetric mark, PNG and JPEG bytes with a stated
// density, and EXIF orientation blocks spliced into JPEG bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/imageio/bitmap.h"
#include "platform/imageio/encoders.h"

namespace zyvocr::platform::imageio::testing {

// White picture with a large black block in the top-left quarter and a small one in the
// bottom-left quarter (as seen, y up).
inline Bitmap markBitmap(int width, int height) {
  Bitmap b = *Bitmap::create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = (x + 0.5) / width;
      const double fy = (y + 0.5) / height;
      const bool big = fx > 0.05 && fx < 0.45 && fy > 0.55 && fy < 0.95;
      const bool small = fx > 0.05 && fx < 0.25 && fy > 0.05 && fy < 0.25;
      const std::uint8_t v = big || small ? 0 : 255;
      std::uint8_t* p = b.pixel(x, y);
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  return b;
}

inline std::string pngBytes(const Bitmap& b, std::optional<Density> density = std::nullopt) {
  std::string out;
  encodePng(b, density, [&](std::span<const std::uint8_t> bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  });
  return out;
}

// The stored picture that shows `upright` once EXIF orientation `o` is applied.
inline Bitmap storedForOrientation(const Bitmap& upright, int o) {
  const int W = upright.width();
  const int H = upright.height();
  const bool transposed = o >= 5;
  Bitmap s = *Bitmap::create(transposed ? H : W, transposed ? W : H);
  // Top-left based coordinates: displayed (x, y) comes from stored (sx, sy).
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int sx = x, sy = y;
      switch (o) {
        case 2: sx = W - 1 - x; break;
        case 3: sx = W - 1 - x; sy = H - 1 - y; break;
        case 4: sy = H - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = W - 1 - x; break;
        case 7: sx = H - 1 - y; sy = W - 1 - x; break;
        case 8: sx = H - 1 - y; sy = x; break;
        default: break;
      }
      const std::uint8_t* from = upright.storageRow(y) + static_cast<std::size_t>(x) * 4;
      std::uint8_t* to = s.storageRow(sy) + static_cast<std::size_t>(sx) * 4;
      for (int k = 0; k < 4; ++k) to[k] = from[k];
    }
  }
  return s;
}

// JPEG bytes with an EXIF block stating orientation `o` right after the start marker.
inline std::string withExifOrientation(const std::string& jpeg, int o) {
  const std::string tiff = std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) +
                           static_cast<char>(o) + std::string("\0\0\0\0\0\0", 6);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = body.size() + 2;
  const std::string segment = std::string("\xff\xe1") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) + body;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

}  // namespace zyvocr::platform::imageio::testing
