/*
 * Renders PDF pages into bitmaps and works out how a scan page differs from its scan image. Plain
 * rasters and both sides of the comparison go through the same fitting helper on a white bitmap,
 * so page and image line up pixel for pixel. The comparison yields an overlay of the differing
 * pixels, a full page image when too many differ, or the news that none do. A separate step
 * computes where the overlay lies on the page, and another encodes a bitmap under the settings'
 * compression.
 */
#include "ZyvOCRHelper/export/page_rasterization.h"

#include <cmath>
#include <cstring>

#include "ZyvOCRHelper/pdf-writer/raster_policy.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "platform/imageio/context.h"

namespace zyvocr {
namespace {

using platform::imageio::Bitmap;
using platform::imageio::Context;

// Adds no full stop, so each message here supplies its own.
std::string pageOf(std::int64_t pageIndex, const std::filesystem::path& url) {
  return std::to_string(pageIndex + 1) + " of " + url.string();
}

// An opaque white bitmap of the size, or nothing when it cannot be allocated.
std::optional<Bitmap> whiteBitmap(std::int64_t width, std::int64_t height) {
  auto bitmap = Bitmap::create(width, height);
  if (!bitmap) return std::nullopt;
  Context context(*bitmap);
  context.setFillColor(1, 1, 1, 1);
  // A page need not paint its own background, so the white has to be there before the page is
  // drawn.
  context.fill({0, 0, static_cast<double>(width), static_cast<double>(height)});
  return bitmap;
}

// Fits the turned page into the whole bitmap and hands the context to `draw`.
template <class Draw>
void drawFitted(Bitmap& bitmap, const platform::pdfkit::Page& page, double rotation, Draw&& draw) {
  Context context(bitmap);
  context.setInterpolationQuality(platform::imageio::InterpolationQuality::high);
  context.saveGState();
  // When no transform can be applied, the drawing is skipped and the bitmap stays white; the state
  // is restored either way.
  if (applyPdfPageDrawingTransform(page, {0, 0, static_cast<double>(bitmap.width()), static_cast<double>(bitmap.height())},
                                   rotation, context)) {
    draw(context);
  }
  context.restoreGState();
}

}  // namespace

RasterizedPdfPage rasterizedPdfPage(const platform::pdfkit::Page& page, const std::filesystem::path& url,
                                    std::int64_t pageIndex, double rotation, base::Size pixelSize,
                                    bool printableAnnotations) {
  // The box is in page units and does not depend on the pixel size, so limiting the pixels below
  // changes the resolution and not the size of the output page.
  const base::Rect box = transformedPdfMediaBox(page, rotation);
  // Bounded before allocation, so an oversized request does not reach the bitmap as asked. An
  // empty result means the size is unusable.
  const auto size = ZyvOCRPdfRasterPolicy::boundedPixelSize(pixelSize);
  if (!size) throw HelperError("Invalid raster dimensions for PDF page " + pageOf(pageIndex, url) + ".");
  auto bitmap = whiteBitmap(static_cast<std::int64_t>(size->width), static_cast<std::int64_t>(size->height));
  if (!bitmap) {
    throw HelperError("Could not allocate a native-resolution image for PDF page " + pageOf(pageIndex, url) + ".");
  }
  drawFitted(*bitmap, page, rotation, [&](Context& context) { drawPdfPage(page, context, url.string(), printableAnnotations); });
  return {std::move(*bitmap), box};
}

Bitmap pdfPagePixelImage(const PdfPagePixelBuffer& buffer, const std::filesystem::path& url, std::int64_t pageIndex,
                         const std::string& purpose) {
  auto bitmap = Bitmap::create(buffer.width, buffer.height);
  // The sizes must be equal before the copy: memcpy checks nothing, and a shorter buffer would be
  // read past its end.
  if (!bitmap || bitmap->bytes().size() != buffer.pixels.size()) {
    throw HelperError("Could not create " + purpose + " for PDF page " + pageOf(pageIndex, url) + ".");
  }
  std::memcpy(bitmap->bytes().data(), buffer.pixels.data(), buffer.pixels.size());
  return std::move(*bitmap);
}

// Draws the page twice, once whole and once with the scan image alone, and compares the results.
// The caller gets a default result when the size is unusable or the image is not found, and an
// exception when memory runs out.
SparseReplacementOverlay sparseReplacementOverlay(const platform::pdfkit::Page& page, const std::filesystem::path& url,
                                                  std::int64_t pageIndex, double rotation, base::Size pixelSize,
                                                  const EncodedPdfImage& /*sourceImage*/,
                                                  const AffineTransform& imageTransform) {
  // Tested before the sides are rounded and cast, because casting a NaN or an oversized double to
  // an integer is undefined. Written so that NaN, zero and negative sides all fail.
  const auto usable = [](double side) {
    return std::isfinite(side) && side > 0 && side <= static_cast<double>(kSparseOverlayMaximumPixels);
  };
  if (!usable(pixelSize.width) || !usable(pixelSize.height)) return {};
  // Rounded up so that a fractional size loses no edge: 1700.2 becomes 1701.
  const auto width = static_cast<std::int64_t>(std::ceil(pixelSize.width));
  const auto height = static_cast<std::int64_t>(std::ceil(pixelSize.height));
  // Both sides are at most 2^24, so the product cannot overflow.
  const std::int64_t pixels = width * height;
  // Each side may pass alone while the area does not: 5000 by 4000 is 20,000,000 pixels, above
  // 2^24 = 16,777,216.
  if (pixels > kSparseOverlayMaximumPixels) return {};

  auto pageRender = whiteBitmap(width, height);
  auto imageRender = whiteBitmap(width, height);
  if (!pageRender || !imageRender) {
    throw HelperError("Could not allocate a native-resolution image for PDF page " + pageOf(pageIndex, url) + ".");
  }
  drawFitted(*pageRender, page, rotation, [&](Context& context) { drawPdfPage(page, context, url.string()); });
  // The scan image drawn alone, by the same engine, from the same page and transform, so that
  // wherever the page paints nothing else the two renders are byte for byte the same.
  bool imageFound = true;
  drawFitted(*imageRender, page, rotation, [&](Context& context) {
    imageFound = drawPdfPageImageAlone(page, context, imageTransform, url.string());
  });
  // The page does not draw the image where the scan test saw it: nothing to compare.
  if (!imageFound) return {};

  // At most 5 percent of the pixels may differ: a 1000 by 1000 render allows 50,000, and the next
  // one ends the loop. Below 20 pixels the limit is 0, so a single difference is too many.
  const std::int64_t limit = static_cast<std::int64_t>(std::floor(static_cast<double>(pixels) * 0.05));
  std::int64_t differing = 0;
  bool stoppedEarly = false;
  // The image render is turned into the overlay in place, which avoids a third bitmap. Each pixel
  // must therefore be compared before it is overwritten.
  std::uint8_t* overlay = imageRender->bytes().data();
  const std::uint8_t* rendered = pageRender->bytes().data();
  for (std::int64_t i = 0; i < pixels; ++i) {
    // Relies on four bytes per pixel and no padding between rows.
    std::uint8_t* o = overlay + i * 4;
    const std::uint8_t* p = rendered + i * 4;
    if (std::memcmp(o, p, 4) == 0) {
      // All four bytes are cleared, alpha included, so the scan shows through here.
      std::memset(o, 0, 4);
      continue;
    }
    if (++differing > limit) {
      stoppedEarly = true;
      break;
    }
    o[0] = p[0];
    o[1] = p[1];
    o[2] = p[2];
    // Full opacity makes the page's pixel cover the scan completely.
    o[3] = 255;
  }
  SparseReplacementOverlay result;
  // Tested first because the image render is only partly converted after an early stop and cannot
  // be used; the untouched page render is returned instead.
  if (stoppedEarly) {
    result.kind = SparseReplacementOverlay::Kind::losslessImage;
    result.image = std::move(*pageRender);
  } else if (differing == 0) {
    // No image is attached, since the stored scan alone is enough.
    result.kind = SparseReplacementOverlay::Kind::notNeeded;
  } else {
    result.kind = SparseReplacementOverlay::Kind::overlay;
    result.image = std::move(*imageRender);
    // The rounded size is passed on, because the destination must match the bitmap that was really
    // made.
    result.pixelSize = {static_cast<double>(width), static_cast<double>(height)};
  }
  return result;
}

std::optional<base::Rect> sparseReplacementOverlayDestination(const base::Rect& mediaBox, base::Size pixelSize) {
  const double mw = mediaBox.width, mh = mediaBox.height, w = pixelSize.width, h = pixelSize.height;
  for (double v : {mw, mh, w, h}) {
    if (!std::isfinite(v) || !(v > 0)) return std::nullopt;
  }
  // Pixels per page unit. Taking the smaller ratio keeps the pixels square and makes the overlay
  // cover the whole page, centred, with any excess outside it. For a 600 by 800 page and 1201 by
  // 1600 pixels, the ratios are 2 and about 2.0017, so s is 2 and the result is 600.5 by 800 at x
  // = -0.25, y = 0.
  const double s = std::fmin(h / mh, w / mw);
  if (!std::isfinite(s) || !(s > 0)) return std::nullopt;
  return base::Rect{(mw - w / s) / 2, (mh - h / s) / 2, w / s, h / s};
}

ZyvOCRPdfRasterEncoding::Result encodedReplacementRasterImage(const Bitmap& image, const SettingsPayload& settings,
                                                              const std::filesystem::path& url, std::int64_t pageIndex) {
  ZyvOCRPdfRasterEncoding::Raster raster;
  raster.width = image.width();
  raster.height = image.height();
  // The samples are copied, so the caller's bitmap stays as it was.
  raster.samples.assign(image.bytes().begin(), image.bytes().end());
  try {
    return ZyvOCRPdfRasterEncoding::encode(raster, settings.compressImages, settings.compressionRatio);
  } catch (const std::exception&) {
    // Any standard exception from the encoder is replaced by one message that names the page; the
    // original text is not kept.
    throw HelperError("Could not encode replacement PDF page " + pageOf(pageIndex, url) + ".");
  }
}

}  // namespace zyvocr
