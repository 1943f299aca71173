// The pixel density of a scanned page's image: what a page that is a scan is best drawn at for
// recognition, shared by the helper's recognition and the parser's OCR.
#pragma once

#include <optional>
#include <span>

#include "base/geometry/geometry.h"
#include "pdfium/page.h"

namespace quorrel::pdfium {

// Pixels per inch (per 72 units of page space) of the image that the page's own content draws
// over at least three quarters of `page_box` (the visible page in page space), the largest in
// pixels when several do; measured over the image's area, so that an image placed turned or
// skewed gets its own density. Nothing when no image covers that much, or the box has no area.
std::optional<double> scan_resolution(std::span<const Page::PlacedImage> images, const zyvocr::base::Rect& page_box);

// The same over the page's view box (PDFium's crop box within its media box). Nothing when
// PDFium gives no view box. Call under the PDFium lock.
std::optional<double> scan_resolution(const Page& page);

}  // namespace quorrel::pdfium
