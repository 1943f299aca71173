// An image: a logical size in points and the bitmap that represents it. Copies share the bitmap,
// so an operation that has nothing to do can hand back the very same image.
#pragma once

#include <memory>

#include "base/geometry/geometry.h"
#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::imageio {

class Image {
 public:
  Image(base::Size size, std::shared_ptr<const Bitmap> bitmap) : size_(size), bitmap_(std::move(bitmap)) {}

  // Logical size in points.
  base::Size size() const { return size_; }
  // The bitmap, when the image has one.
  const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }

  // True when both share one bitmap and one logical size (the "same image").
  bool isSameImage(const Image& other) const { return bitmap_ == other.bitmap_ && size_ == other.size_; }

 private:
  base::Size size_;
  std::shared_ptr<const Bitmap> bitmap_;
};

}  // namespace zyvocr::platform::imageio
