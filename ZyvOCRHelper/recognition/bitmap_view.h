// The recogniser's view of a drawn page bitmap: no copy, rows as the bitmap stores them.
#pragma once

#include <cstddef>

#include "platform/imageio/bitmap.h"
#include "platform/vision/bitmap_view.h"

namespace zyvocr {

inline platform::vision::BitmapView recognitionView(const platform::imageio::Bitmap& bitmap) {
  return platform::vision::BitmapView{bitmap.storageRow(0), bitmap.width(), bitmap.height(),
                                      static_cast<std::ptrdiff_t>(bitmap.bytesPerRow()), 4};
}

}  // namespace zyvocr
