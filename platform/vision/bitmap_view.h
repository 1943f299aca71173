// A plain, non-owning view of an 8-bit bitmap, so callers can hand over their own pixel buffers
// without copying them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyvocr::platform::vision {

struct BitmapView {
  // Points at the first byte of the top row. The stride may be negative for buffers stored
  // bottom row first.
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next row below it
  // 1: grey; 3: RGB; 4: RGBA with premultiplied alpha last (transparent parts read as white).
  int channels = 0;
};

}  // namespace zyvocr::platform::vision
