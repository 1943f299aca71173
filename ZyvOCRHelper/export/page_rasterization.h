// Source PDF pages turned into pixels for the export: a page rendered on white into a bounded
// raster, and the sparse overlay of a scan page. The overlay compares, at the scan image's own
// pixel size, the whole page with the scan image drawn alone (both rendered by the same engine from
// the same page, with the same transform); identical renders need no overlay, a few differing
// pixels become a transparent overlay drawn over the scan, and many make the whole render the
// replacement. Messages name the page as "page N of PATH".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/export/page_content_scan.h"
#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"
#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/geometry/geometry.h"
#include "platform/imageio/bitmap.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

// RGBA rows, top row first, alpha premultiplied and last.
struct PdfPagePixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

struct RasterizedPdfPage {
  platform::imageio::Bitmap image;
  // The output box: at the origin, the media box's size turned by the total rotation.
  base::Rect mediaBox;
};

struct SparseReplacementOverlay {
  enum class Kind {
    // Some pixels differ, at most 5%: `image` holds exactly those, every other pixel transparent.
    overlay,
    // More than 5% differ: `image` is the whole page rendered at the native size.
    losslessImage,
    notNeeded,
    // The size cannot be compared; the caller renders the page instead.
    unavailable,
  };
  Kind kind = Kind::unavailable;
  std::optional<platform::imageio::Bitmap> image;
  // The overlay's size in whole pixels.
  base::Size pixelSize;
};

// The largest comparison: two RGBA buffers of this many pixels (64 MiB each).
inline constexpr std::int64_t kSparseOverlayMaximumPixels = 16'777'216;

// Throws HelperError "Invalid raster dimensions for PDF page N of PATH." for a size the raster
// policy refuses and "Could not allocate a native-resolution image for PDF page N of PATH.". With
// `printableAnnotations` the printable annotations' appearances are drawn too (a flattened page).
RasterizedPdfPage rasterizedPdfPage(const platform::pdfkit::Page& page, const std::filesystem::path& url,
                                    std::int64_t pageIndex, double rotation, base::Size pixelSize,
                                    bool printableAnnotations = false);

// Throws HelperError "Could not create <purpose> for PDF page N of PATH.".
platform::imageio::Bitmap pdfPagePixelImage(const PdfPagePixelBuffer& buffer, const std::filesystem::path& url,
                                            std::int64_t pageIndex, const std::string& purpose);

// `pixelSize` is the scan image's own size in the page's output orientation; `imageTransform` its
// placement (FullPagePdfImage::transform), by which the image is found on the page. Throws
// HelperError.
SparseReplacementOverlay sparseReplacementOverlay(const platform::pdfkit::Page& page, const std::filesystem::path& url,
                                                  std::int64_t pageIndex, double rotation, base::Size pixelSize,
                                                  const EncodedPdfImage& sourceImage,
                                                  const AffineTransform& imageTransform);

// Where a raster of `pixelSize` fitted to the output box lies in page space; nothing when the box
// or the size cannot be aligned.
std::optional<base::Rect> sparseReplacementOverlayDestination(const base::Rect& mediaBox, base::Size pixelSize);

// The raster encoded for the output PDF under the settings' compression. Throws HelperError
// "Could not encode replacement PDF page N of PATH.".
ZyvOCRPdfRasterEncoding::Result encodedReplacementRasterImage(const platform::imageio::Bitmap& image,
                                                              const SettingsPayload& settings,
                                                              const std::filesystem::path& url, std::int64_t pageIndex);

}  // namespace zyvocr
