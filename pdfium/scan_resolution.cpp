/*
 * Works out the density of the image that makes a page a scan. The page overload gathers the view
 * box and the images and passes them on; the span overload clips image bounds to the box, drops
 * those covering too little, and turns the pixel count of the largest one left into a resolution.
 */
#include "pdfium/scan_resolution.h"

#include <cmath>
#include <vector>

#include "base/numeric/numeric.h"

namespace quorrel::pdfium {

namespace {

// An image this much of the page at least makes the page a scan.
constexpr double kScanCoverage = 0.75;
constexpr double kPointsPerInch = 72;

zyvocr::base::Rect rect_of(const PageRect& r) {
  using zyvocr::base::numeric::shortestDecimalDouble;
  const double left = shortestDecimalDouble(r.left);
  const double bottom = shortestDecimalDouble(r.bottom);
  return {left, bottom, shortestDecimalDouble(r.right) - left, shortestDecimalDouble(r.top) - bottom};
}

}  // namespace

std::optional<double> scan_resolution(std::span<const Page::PlacedImage> images, const zyvocr::base::Rect& page_box) {
  const double pageArea = page_box.width * page_box.height;
  // Written negated so that a NaN area is refused as well as zero or a negative one.
  if (!(pageArea > 0)) return std::nullopt;
  std::optional<double> resolution;
  double largest = 0;
  for (const Page::PlacedImage& image : images) {
    const zyvocr::base::Rect bounds = rect_of(image.bounds);
    const double coveredWidth = std::fmin(bounds.maxX(), page_box.maxX()) - std::fmax(bounds.minX(), page_box.minX());
    const double coveredHeight = std::fmin(bounds.maxY(), page_box.maxY()) - std::fmax(bounds.minY(), page_box.minY());
    if (!(coveredWidth > 0) || !(coveredHeight > 0) || coveredWidth * coveredHeight < kScanCoverage * pageArea) continue;
    const double pixels = static_cast<double>(image.pixelWidth) * image.pixelHeight;
    if (!(pixels > largest)) continue;
    largest = pixels;
    // Uses the image's full bounds, not the clipped ones: 2550 by 3300 pixels over 612 by 792
    // units gives 72 * sqrt(8415000 / 484704) = 300.
    resolution = kPointsPerInch * std::sqrt(pixels / (bounds.width * bounds.height));
  }
  return resolution;
}

std::optional<double> scan_resolution(const Page& page) {
  const std::optional<PageRect> box = page.bounding_box();
  if (!box) return std::nullopt;
  const std::vector<Page::PlacedImage> images = page.top_level_images();
  return scan_resolution(images, rect_of(*box));
}

}  // namespace quorrel::pdfium
