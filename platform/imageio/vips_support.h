// The one place libvips is started and its images become our bitmaps.
#pragma once

#include <optional>

#include "platform/imageio/bitmap.h"

struct _VipsImage;

namespace zyvocr::platform::imageio::detail {

// Starts libvips once per process (operation cache off: every file is read once).
void ensureVipsStarted();

// Turns a decoded image (any band count and format libvips produces) into premultiplied RGBA.
// Consumes nothing; nothing when conversion fails or the size is not allowed.
std::optional<Bitmap> bitmapFromVips(_VipsImage* image);

// Drops libvips' pending error text (we report our own messages).
void clearVipsError();

}  // namespace zyvocr::platform::imageio::detail
