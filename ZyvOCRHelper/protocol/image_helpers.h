// Drawing, rotating, scaling and re-encoding images. None of these throws: a failure leaves the
// caller with the unchanged image, an absent value or no density.
//
// Every bitmap drawn here is device RGB, 8 bits per component, premultiplied alpha last, origin
// at the bottom left. Pixel sizes are rounded to the nearest whole number, halves away from zero.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/geometry/geometry.h"
#include "platform/imageio/context.h"
#include "platform/imageio/encoders.h"
#include "platform/imageio/image.h"

namespace zyvocr {

using Image = platform::imageio::Image;
using DrawingActions = std::function<void(platform::imageio::Context&)>;

// Pixels per point of focus-locked drawing: 2, or ZYV_BACKING_SCALE when it is a positive number.
double backingScaleFactor();

// Focus-locked drawing: an image of the given logical size whose bitmap has the backing scale's
// pixels per point; the actions draw in points. A size with no pixels gives an image without a
// bitmap.
Image makeImage(base::Size size, const DrawingActions& actions);

// Exact-bitmap drawing: a bitmap of pixelSize (rounded), the actions drawing in pixels; the
// logical size is logicalSize, or the rounded pixel size. Absent when a side rounds to 0 or less
// or the bitmap cannot be made.
std::optional<Image> makeImage(base::Size pixelSize, std::optional<base::Size> logicalSize,
                               const DrawingActions& actions);

// The bitmap's pixel size, or the logical size when there is no bitmap.
base::Size nativePixelSize(const Image& image);

// The image's bitmap, when it has one.
std::shared_ptr<const platform::imageio::Bitmap> directCGImage(const Image& image);

// Dots per inch of `bitmap` drawn at the image's logical size; absent for a logical side of 0 or
// less or a non-finite result.
std::optional<platform::imageio::Density> densityProperties(const Image& image, const platform::imageio::Bitmap& bitmap);

// Turned counter-clockwise by `degrees` about the centre; the same image for multiples of 360.
Image rotated(const Image& image, double degrees);

// Scaled so that the long edge is `longEdge` pixels (never enlarged unless allowUpscaling); the
// same image when there is nothing to do. The result has 72 dots per inch.
Image resized(const Image& image, double longEdge, bool allowUpscaling = true);

// The JPEG encoding compressedIfNeeded makes (at settings.compressionRatio, with the image's
// density), for writers that keep the encoded bytes; nothing when compressImages is off or the
// encoding fails.
std::optional<std::string> compressedJPEGData(const Image& image, const SettingsPayload& settings);

// Re-encoded as JPEG at settings.compressionRatio when settings.compressImages is on.
Image compressedIfNeeded(const Image& image, const SettingsPayload& settings);

enum class TextAlignment { left, center, right, justified, natural };

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::natural;
};

// A paragraph style with default values except its alignment.
ParagraphStyle makeParagraphStyle(TextAlignment alignment);

}  // namespace zyvocr
