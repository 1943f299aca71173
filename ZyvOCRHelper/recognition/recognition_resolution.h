// The resolution a PDF page is drawn at for recognition. The recogniser reads small text well
// only near 300 dpi, far above the display scale: a scanned page is read at its image's own
// resolution, any other page at 300 dpi, both at most 400 dpi and at most what the page's share
// of the worker pool's memory allows. Boxes are normalised, so the resolution never shows in a
// reply; the render command and the page session keep the display scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "base/geometry/geometry.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

inline constexpr double kRecognitionResolution = 300;
inline constexpr double kMaximumRecognitionResolution = 400;
// Bytes a page costs per pixel while it is read: the drawn bitmap, its grey copy and the
// recogniser's own images (the same room the worker pool's estimate allows).
inline constexpr double kRecognitionBytesPerPixel = 16;

// Dots per inch for a page of `pageSize` points: the scan's resolution when there is one (and it
// is a positive number), else 300; at most 400; and at most the density at which the page's
// pixels fit `memoryAllowance` bytes.
double recognitionResolution(std::optional<double> scanResolution, base::Size pageSize, std::uint64_t memoryAllowance);

// The memory one page may use while it is read: the worker pool's budget for this machine shared
// by `workers` pages at once.
std::uint64_t recognitionMemoryAllowance(std::int64_t workers);

// Draws an open page turned by `rotation` at its recognition resolution. `path` and `pageIndex`
// (0-based) serve the messages. Throws HelperError.
Image renderPdfPageForRecognition(const platform::pdfkit::Page& page, std::string_view path, std::int64_t pageIndex,
                                  double rotation, std::uint64_t memoryAllowance);

}  // namespace zyvocr
