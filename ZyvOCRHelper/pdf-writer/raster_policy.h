// How many pixels a page raster may have: the render scale of a PDF page (from the scale its own
// scanned image was stored at, or a fallback) and the pixel size that results, bounded so that no
// raster exceeds 16384 pixels on a side or 16,777,216 pixels in all. Every unusable input gives
// nothing; the caller decides how to fall back.
#pragma once

#include <cstdint>
#include <optional>

#include "base/geometry/geometry.h"

namespace zyvocr::ZyvOCRPdfRasterPolicy {

// The largest RGBA buffer (4 bytes a pixel) the encoder builds: 16,777,216 pixels.
inline constexpr std::int64_t maximumRGBABytes = 67'108'864;
inline constexpr std::int64_t maximumPixels = maximumRGBABytes / 4;
// The longest side of any page raster, in pixels.
inline constexpr std::int64_t maximumDimension = 16384;
// The largest render scale, in pixels per PDF point.
inline constexpr double maximumScale = 4.0;

// Pixels per point for a page of `pageSize` points; `sourceScale`, when given, must be usable (it
// does not fall back).
std::optional<double> scale(base::Size pageSize, std::optional<double> sourceScale, double fallbackScale = 2);
// The raster size at that scale, recomputed from it.
std::optional<base::Size> pixelSize(base::Size pageSize, std::optional<double> sourceScale, double fallbackScale = 2);
// A wanted (possibly fractional) pixel size scaled down into the bounds, in whole pixels.
std::optional<base::Size> boundedPixelSize(base::Size wanted);

}  // namespace zyvocr::ZyvOCRPdfRasterPolicy
