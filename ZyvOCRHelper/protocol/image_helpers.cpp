#include "ZyvOCRHelper/protocol/image_helpers.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "base/numeric/numeric.h"
#include "platform/imageio/image_source.h"

namespace zyvocr {

using platform::imageio::Bitmap;
using platform::imageio::Context;
using platform::imageio::InterpolationQuality;

namespace {

std::optional<std::int64_t> roundedPixels(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return base::numeric::roundedSaturatingCast<std::int64_t>(v);
}

}  // namespace

double backingScaleFactor() {
  if (const char* text = std::getenv("ZYV_BACKING_SCALE"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != nullptr && *end == '\0' && std::isfinite(value) && value > 0 && value <= 16) return value;
  }
  return 2.0;
}

Image makeImage(base::Size size, const DrawingActions& actions) {
  const double scale = backingScaleFactor();
  const auto w = roundedPixels(size.width * scale);
  const auto h = roundedPixels(size.height * scale);
  if (!w || !h) return Image(size, nullptr);
  auto bitmap = Bitmap::create(*w, *h);
  if (!bitmap) return Image(size, nullptr);
  Context context(*bitmap);
  context.scaleBy(scale, scale);
  actions(context);
  return Image(size, std::make_shared<const Bitmap>(std::move(*bitmap)));
}

std::optional<Image> makeImage(base::Size pixelSize, std::optional<base::Size> logicalSize,
                               const DrawingActions& actions) {
  const auto w = roundedPixels(pixelSize.width);
  const auto h = roundedPixels(pixelSize.height);
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  auto bitmap = Bitmap::create(*w, *h);
  if (!bitmap) return std::nullopt;
  Context context(*bitmap);
  actions(context);
  const base::Size size = logicalSize.value_or(base::Size{static_cast<double>(*w), static_cast<double>(*h)});
  return Image(size, std::make_shared<const Bitmap>(std::move(*bitmap)));
}

base::Size nativePixelSize(const Image& image) {
  if (const auto& bitmap = image.bitmap()) {
    return {static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height())};
  }
  return image.size();
}

std::shared_ptr<const Bitmap> directCGImage(const Image& image) { return image.bitmap(); }

std::optional<platform::imageio::Density> densityProperties(const Image& image, const Bitmap& bitmap) {
  const base::Size size = image.size();
  if (!(size.width > 0) || !(size.height > 0)) return std::nullopt;
  const double dpiX = bitmap.width() / size.width * 72;
  const double dpiY = bitmap.height() / size.height * 72;
  if (!std::isfinite(dpiX) || !std::isfinite(dpiY)) return std::nullopt;
  return platform::imageio::Density{dpiX, dpiY};
}

Image rotated(const Image& image, double degrees) {
  if (std::fmod(degrees, 360.0) == 0) return image;
  const auto& bitmap = image.bitmap();
  if (!bitmap) return image;
  const double radians = degrees * std::numbers::pi / 180;
  double cs = std::cos(radians);
  double sn = std::sin(radians);
  // Quarter turns get exact coefficients, so sizes come out whole instead of 49.99999….
  if (std::fmod(degrees, 90.0) == 0) {
    const double quarter = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 90;
    cs = quarter == 0 ? 1 : quarter == 2 ? -1 : 0;
    sn = quarter == 1 ? 1 : quarter == 3 ? -1 : 0;
  }
  auto turn = [&](base::Size s) {
    return base::Size{std::fabs(s.width * cs - s.height * sn), std::fabs(s.width * sn + s.height * cs)};
  };
  const base::Size native = nativePixelSize(image);
  const base::Size pixels = turn(native);
  const base::Size logical = turn(image.size());
  auto result = makeImage(pixels, logical, [&](Context& context) {
    context.setInterpolationQuality(InterpolationQuality::high);
    context.translateBy(pixels.width / 2, pixels.height / 2);
    context.concatenate({cs, sn, -sn, cs, 0, 0});
    context.drawImageCopy(*bitmap, {-native.width / 2, -native.height / 2, native.width, native.height});
  });
  return result ? *result : image;
}

Image resized(const Image& image, double longEdge, bool allowUpscaling) {
  const base::Size native = nativePixelSize(image);
  const double longSide = native.width <= native.height ? native.height : native.width;
  if (!(longEdge > 0) || !(longSide > 0)) return image;
  const double target = allowUpscaling ? longEdge : std::fmin(longEdge, longSide);
  const double scale = target / longSide;
  if (std::fabs(scale - 1) <= 0.0001) return image;
  const auto& bitmap = image.bitmap();
  if (!bitmap) return image;
  const double w = native.width * scale;
  const double h = native.height * scale;
  auto result = makeImage({w, h}, std::nullopt, [&](Context& context) {
    context.setInterpolationQuality(InterpolationQuality::high);
    context.drawImageCopy(*bitmap, {0, 0, w, h});
  });
  return result ? *result : image;
}

std::optional<std::string> compressedJPEGData(const Image& image, const SettingsPayload& settings) {
  if (!settings.compressImages) return std::nullopt;
  const auto bitmap = directCGImage(image);
  if (!bitmap) return std::nullopt;
  return platform::imageio::encodeJpeg(*bitmap, settings.compressionRatio, densityProperties(image, *bitmap));
}

Image compressedIfNeeded(const Image& image, const SettingsPayload& settings) {
  auto jpeg = compressedJPEGData(image, settings);
  if (!jpeg) return image;
  const auto bitmap = directCGImage(image);
  const auto source = platform::imageio::ImageSource::fromBytes(std::move(*jpeg));
  const auto sizes = imageSourceSizes(source);
  if (!sizes) return image;
  auto decoded = source.createThumbnail(std::max(bitmap->width(), bitmap->height()));
  if (!decoded) return image;
  return Image(sizes->points, std::make_shared<const Bitmap>(std::move(*decoded)));
}

ParagraphStyle makeParagraphStyle(TextAlignment alignment) { return ParagraphStyle{alignment}; }

}  // namespace zyvocr
