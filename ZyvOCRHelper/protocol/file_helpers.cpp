/*
 * Answers stateless questions about paths and image sources: the standard form of a path, PDF or
 * not, the size of a picture, and whether name and content agree.
 */
#include "ZyvOCRHelper/protocol/file_helpers.h"

#include <cmath>

#include "base/fs/path.h"

namespace zyvocr {

std::string normalizedURL(std::string_view path) { return base::fs::normalizedFilePath(path); }

// A given kind overrides the name: kind "image" with the path "a.pdf" is not a PDF.
bool isPdfDocument(const std::optional<std::string>& kind, std::string_view path) {
  if (kind) return *kind == "pdf";
  return base::fs::pathExtensionLowercased(path) == "pdf";
}

std::optional<ImageSourceSizes> imageSourceSizes(const platform::imageio::ImageSource& source) {
  const auto properties = source.properties();
  if (!properties) return std::nullopt;
  const auto pixelWidth = static_cast<double>(properties->pixelWidth);
  const auto pixelHeight = static_cast<double>(properties->pixelHeight);
  // The negated comparisons reject NaN as well as zero and negative sizes.
  if (!(pixelWidth > 0) || !(pixelHeight > 0) || !std::isfinite(pixelWidth) || !std::isfinite(pixelHeight)) {
    return std::nullopt;
  }
  const bool transposed = properties->orientation && *properties->orientation >= 5 && *properties->orientation <= 8;
  auto usable = [](const std::optional<double>& dpi) {
    return dpi && std::isfinite(*dpi) && *dpi > 0 ? *dpi : 72.0;
  };
  // Each resolution belongs to a stored axis, so points are computed before any exchange. 3000 x
  // 2000 pixels at 300 and 150 dpi give 720 x 960 points; orientation 6 then reports 960 x 720.
  const double pointsWidth = pixelWidth * 72 / usable(properties->dpiWidth);
  const double pointsHeight = pixelHeight * 72 / usable(properties->dpiHeight);
  if (transposed) return ImageSourceSizes{{pixelHeight, pixelWidth}, {pointsHeight, pointsWidth}};
  return ImageSourceSizes{{pixelWidth, pixelHeight}, {pointsWidth, pointsHeight}};
}

// An unknown type on either side counts as no match.
bool imageFilenameMatchesContent(std::string_view path, const platform::imageio::ImageSource& source) {
  const auto extensionType = platform::imageio::typeIdentifierForExtension(base::fs::pathExtension(path));
  if (!extensionType) return false;
  const auto contentType = source.typeIdentifier();
  if (!contentType) return false;
  return platform::imageio::conformsTo(*contentType, *extensionType);
}

}  // namespace zyvocr
