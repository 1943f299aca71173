#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::imageio {

Bitmap::Bitmap(int width, int height)
    : width_(width), height_(height), data_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0) {}

std::optional<Bitmap> Bitmap::create(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  if (width > kMaxBitmapPixels || height > kMaxBitmapPixels || width * height > kMaxBitmapPixels) return std::nullopt;
  return Bitmap(static_cast<int>(width), static_cast<int>(height));
}

bool Bitmap::isOpaque() const {
  for (std::size_t i = 3; i < data_.size(); i += 4) {
    if (data_[i] != 255) return false;
  }
  return true;
}

}  // namespace zyvocr::platform::imageio
