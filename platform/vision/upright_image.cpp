/*
 * Turns a borrowed bitmap into an owned grey image laid the right way up. The view is checked
 * once, before any pixel is read; then the output is walked row by row, and each upright position
 * is mapped back to the stored pixel it shows, which becomes one grey byte. Going from output to
 * source writes each output pixel exactly once, whatever the orientation.
 */
#include "platform/vision/upright_image.h"

#include <cstdlib>
#include <limits>

#include "platform/vision/vision_error.h"

namespace zyvocr::platform::vision {

namespace {

std::uint8_t greyOf(const std::uint8_t* px, int channels) {
  if (channels == 1) return px[0];
  unsigned r = px[0];
  unsigned g = px[1];
  unsigned b = px[2];
  if (channels == 4) {
    // Premultiplied: laying the pixel on white adds the uncovered part of white to each channel.
    unsigned uncovered = 255u - px[3];
    // The clamp only acts where a colour exceeds its alpha, which proper premultiplied data
    // doesn't hold: r = 200 with alpha 100 would give 355 and wrap in the byte.
    r = std::min(255u, r + uncovered);
    g = std::min(255u, g + uncovered);
    b = std::min(255u, b + uncovered);
  }
  // The weights add up to 256, so the shift divides by their sum, and 128 rounds to nearest; white
  // gives (65280 + 128) >> 8 = 255.
  return static_cast<std::uint8_t>((77u * r + 150u * g + 29u * b + 128u) >> 8);
}

void checkView(const BitmapView& view) {
  if (view.data == nullptr || view.width <= 0 || view.height <= 0) {
    throw VisionError(VisionErrorCode::invalidImage, "The image is empty.");
  }
  if (view.channels != 1 && view.channels != 3 && view.channels != 4) {
    throw VisionError(VisionErrorCode::invalidImage, "The image has an unsupported pixel format.");
  }
  const auto rowBytes = static_cast<std::ptrdiff_t>(view.width) * view.channels;
  // Compared by magnitude because a negative stride is allowed: data then points at the top row
  // and later rows lie at lower addresses.
  if (std::llabs(view.stride) < rowBytes) {
    throw VisionError(VisionErrorCode::invalidImage, "The image rows are shorter than its width.");
  }
  // Every upright image must be addressable with int coordinates and a size_t buffer.
  if (static_cast<long long>(view.width) * view.height > std::numeric_limits<int>::max()) {
    throw VisionError(VisionErrorCode::invalidImage, "The image is too large to recognise.");
  }
}

}  // namespace

GreyImage uprightGreyImage(const BitmapView& view, ImageOrientation orientation) {
  checkView(view);
  const int w = view.width;
  const int h = view.height;
  const bool swapsAxes = static_cast<int>(orientation) >= 5 && static_cast<int>(orientation) <= 8;
  GreyImage out;
  out.width = swapsAxes ? h : w;
  out.height = swapsAxes ? w : h;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));

  // For each upright pixel (X, Y), the stored pixel (x, y) it shows.
  auto source = [&](int X, int Y, int& x, int& y) {
    switch (orientation) {
      case ImageOrientation::up:
        x = X;
        y = Y;
        break;
      case ImageOrientation::upMirrored:
        x = w - 1 - X;
        y = Y;
        break;
      case ImageOrientation::down:
        x = w - 1 - X;
        y = h - 1 - Y;
        break;
      case ImageOrientation::downMirrored:
        x = X;
        y = h - 1 - Y;
        break;
      case ImageOrientation::leftMirrored:
        x = Y;
        y = X;
        break;
      case ImageOrientation::right:
        // With w = 3 and h = 2 the output is 2 by 3, and its top-left pixel shows stored (0, 1),
        // the bottom-left one.
        x = Y;
        y = h - 1 - X;
        break;
      case ImageOrientation::rightMirrored:
        x = w - 1 - Y;
        y = h - 1 - X;
        break;
      case ImageOrientation::left:
        x = w - 1 - Y;
        y = X;
        break;
      default:
        x = X;
        y = Y;
        break;
    }
  };

  std::size_t i = 0;
  for (int Y = 0; Y < out.height; ++Y) {
    for (int X = 0; X < out.width; ++X) {
      int x = 0;
      int y = 0;
      source(X, Y, x, y);
      const std::uint8_t* px =
          view.data + static_cast<std::ptrdiff_t>(y) * view.stride + static_cast<std::ptrdiff_t>(x) * view.channels;
      out.pixels[i++] = greyOf(px, view.channels);
    }
  }
  return out;
}

}  // namespace zyvocr::platform::vision
