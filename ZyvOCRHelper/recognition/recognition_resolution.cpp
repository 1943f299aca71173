/*
 * Chooses how densely a PDF page is drawn for recognition, then draws it. The wanted density is
 * capped first by a fixed maximum and then by the page's share of memory, so a very large page
 * gets fewer dots per inch instead of more memory.
 */
#include "ZyvOCRHelper/recognition/recognition_resolution.h"

#include <algorithm>
#include <cmath>

#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/recognition/ocr_workers.h"

namespace zyvocr {

namespace {

constexpr double kPointsPerInch = 72;

}  // namespace

double recognitionResolution(std::optional<double> scanResolution, base::Size pageSize, std::uint64_t memoryAllowance) {
  double resolution = scanResolution && std::isfinite(*scanResolution) && *scanResolution > 0 ? *scanResolution
                                                                                               : kRecognitionResolution;
  resolution = std::fmin(resolution, kMaximumRecognitionResolution);
  const double area = pageSize.width * pageSize.height;  // square points
  if (std::isfinite(area) && area > 0) {
    const double pixels = static_cast<double>(memoryAllowance) / kRecognitionBytesPerPixel;
    // Pixels grow with the square of the density, hence the root. A page of 612 by 792 points
    // needs 134,640,000 bytes at 300 dpi; an allowance of a quarter of that, 33,660,000, gives 150
    // dpi.
    resolution = std::fmin(resolution, kPointsPerInch * std::sqrt(pixels / area));
  }
  return resolution;
}

std::uint64_t recognitionMemoryAllowance(std::int64_t workers) {
  // Zero or negative counts become 1, which avoids a division by zero and a huge unsigned divisor.
  return ocrMemoryBudget(physicalMemoryBytes()) / static_cast<std::uint64_t>(std::max<std::int64_t>(workers, 1));
}

Image renderPdfPageForRecognition(const platform::pdfkit::Page& page, std::string_view path, std::int64_t pageIndex,
                                  double rotation, std::uint64_t memoryAllowance) {
  const base::Rect box = transformedPdfMediaBox(page, rotation);
  const double resolution = recognitionResolution(page.scanResolution(), box.size(), memoryAllowance);
  const double longEdge = std::fmax(box.width, box.height) * resolution / kPointsPerInch;
  // At least one pixel: a page too small to be read still renders and reads as nothing.
  return renderPdfPage(page, path, pageIndex, rotation, std::isfinite(longEdge) ? std::fmax(longEdge, 1.0) : 1.0);
}

}  // namespace zyvocr
