// PNG and JPEG encoders for our bitmaps, writing a stated density (pHYs / JFIF).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::imageio {

struct Density {
  double dpiWidth = 72;
  double dpiHeight = 72;
};

// Receives consecutive pieces of the encoded file; answers false to abort.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// Encodes as PNG (RGB when fully opaque, RGBA otherwise, straight alpha). Answers false when the
// sink refused bytes or encoding failed.
bool encodePng(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink);

// Encodes as baseline JPEG at `quality` in 0…1; transparent areas are composited onto white.
// Nothing when encoding fails or the quality is not a number.
std::optional<std::string> encodeJpeg(const Bitmap& bitmap, double quality, const std::optional<Density>& density);

}  // namespace zyvocr::platform::imageio
