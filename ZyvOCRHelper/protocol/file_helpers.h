// File operations shared by several commands: request paths made absolute and standardised,
// the PDF-or-image decision, an image file's pixel and point sizes, and whether an image file's
// name extension matches its content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/geometry/geometry.h"
#include "platform/imageio/image_source.h"

namespace zyvocr {

// "~" expanded, made absolute against the current directory, "." and ".." resolved.
std::string normalizedURL(std::string_view path);

// With a kind: exactly "pdf". Without: the path's extension is "pdf" in any letter case.
bool isPdfDocument(const std::optional<std::string>& kind, std::string_view path);

struct ImageSourceSizes {
  base::Size pixels;
  base::Size points;
};

// Pixel and point sizes of the first image, with width and height exchanged for the EXIF
// orientations that turn the picture (5…8). A missing or unusable resolution counts as 72 dpi.
// Nothing when the pixel size cannot be read.
std::optional<ImageSourceSizes> imageSourceSizes(const platform::imageio::ImageSource& source);

// Whether the content's type conforms to the type the path's extension declares.
bool imageFilenameMatchesContent(std::string_view path, const platform::imageio::ImageSource& source);

}  // namespace zyvocr
