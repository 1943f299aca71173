#include "platform/vision/barcode_reader.h"

#include <algorithm>
#include <cstddef>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace zyvocr::platform::vision {

namespace {

// Passes for linear symbols stop here even on a page that keeps yielding them.
constexpr int kMaxLinearSymbols = 64;
// Pixels darker than this count as ink when a found symbol is grown to its full extent.
constexpr std::uint8_t kInkLevel = 128;
// White margin added around a whitened symbol, in pixels.
constexpr int kMaskMargin = 2;

struct PixelBox {
  int minX, minY, maxX, maxY;  // inclusive
};

PixelBox boxOf(const ZXing::Result& result) {
  const auto& corners = result.position();
  PixelBox box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const auto& p : corners) {
    box.minX = std::min(box.minX, p.x);
    box.maxX = std::max(box.maxX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxY = std::max(box.maxY, p.y);
  }
  return box;
}

PixelBox clamped(PixelBox box, const GreyImage& image) {
  box.minX = std::clamp(box.minX, 0, image.width - 1);
  box.maxX = std::clamp(box.maxX, 0, image.width - 1);
  box.minY = std::clamp(box.minY, 0, image.height - 1);
  box.maxY = std::clamp(box.maxY, 0, image.height - 1);
  return box;
}

bool rowHasInk(const GreyImage& image, int y, int minX, int maxX) {
  for (int x = minX; x <= maxX; ++x) {
    if (image.at(x, y) < kInkLevel) return true;
  }
  return false;
}

bool columnHasInk(const GreyImage& image, int x, int minY, int maxY) {
  for (int y = minY; y <= maxY; ++y) {
    if (image.at(x, y) < kInkLevel) return true;
  }
  return false;
}

// A linear symbol is reported where its scan lines crossed it, often a thin strip: the box grows
// while the next row or column along each edge still holds ink, so it covers the whole symbol.
PixelBox grownToInk(PixelBox box, const GreyImage& image) {
  for (bool grew = true; grew;) {
    grew = false;
    if (box.minY > 0 && rowHasInk(image, box.minY - 1, box.minX, box.maxX)) --box.minY, grew = true;
    if (box.maxY + 1 < image.height && rowHasInk(image, box.maxY + 1, box.minX, box.maxX)) ++box.maxY, grew = true;
    if (box.minX > 0 && columnHasInk(image, box.minX - 1, box.minY, box.maxY)) --box.minX, grew = true;
    if (box.maxX + 1 < image.width && columnHasInk(image, box.maxX + 1, box.minY, box.maxY)) ++box.maxX, grew = true;
  }
  return box;
}

// Whitens the box with a margin; false when it was white already (nothing would change).
bool whitened(GreyImage& image, PixelBox box) {
  box = clamped({box.minX - kMaskMargin, box.minY - kMaskMargin, box.maxX + kMaskMargin, box.maxY + kMaskMargin}, image);
  bool changed = false;
  for (int y = box.minY; y <= box.maxY; ++y) {
    auto* row = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    for (int x = box.minX; x <= box.maxX; ++x) {
      if (row[x] != 255) {
        row[x] = 255;
        changed = true;
      }
    }
  }
  return changed;
}

ZXing::DecodeHints hintsFor(ZXing::BarcodeFormats formats, int maxSymbols) {
  ZXing::DecodeHints hints;
  hints.setFormats(formats);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  hints.setMaxNumberOfSymbols(static_cast<std::uint8_t>(maxSymbols));
  return hints;
}

ZXing::Results read(const GreyImage& image, const ZXing::DecodeHints& hints) {
  const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
  return ZXing::ReadBarcodes(view, hints);
}

BarcodeObservation observation(const ZXing::Result& result, const GreyImage& image) {
  const PixelBox box = boxOf(result);
  const double W = image.width;
  const double H = image.height;
  // Corner points are pixel centres; the box covers the pixels, so it reaches one pixel further.
  BarcodeObservation barcode;
  barcode.boundingBox = {box.minX / W, 1.0 - (box.maxY + 1) / H, (box.maxX + 1 - box.minX) / W,
                         (box.maxY + 1 - box.minY) / H};
  barcode.payload = result.text();
  barcode.symbology = ZXing::ToString(result.format());
  return barcode;
}

}  // namespace

std::vector<BarcodeObservation> detectBarcodes(const GreyImage& image) {
  std::vector<BarcodeObservation> out;
  if (image.width <= 0 || image.height <= 0) return out;

  for (const auto& result : read(image, hintsFor(ZXing::BarcodeFormat::MatrixCodes, 255))) {
    if (result.isValid()) out.push_back(observation(result, image));
  }

  GreyImage remaining = image;
  const ZXing::DecodeHints linear = hintsFor(ZXing::BarcodeFormat::LinearCodes, 1);
  for (int pass = 0; pass < kMaxLinearSymbols; ++pass) {
    const ZXing::Results results = read(remaining, linear);
    const auto found = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.isValid(); });
    if (found == results.end()) break;
    out.push_back(observation(*found, image));
    // A symbol that cannot be whitened further would be found again on every pass.
    if (!whitened(remaining, grownToInk(clamped(boxOf(*found), remaining), remaining))) break;
  }
  return out;
}

}  // namespace zyvocr::platform::vision
