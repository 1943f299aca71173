// An image source opened on a file: its content type (sniffed, never guessed from the name), the
// properties of its first image read from the file header, and decoding with the stored
// orientation applied (premultiplied thumbnails) or as stored (straight RGB or RGBA). Only the
// allow-listed raster types are ever decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imageio/bitmap.h"
#include "platform/imageio/image_type.h"

namespace zyvocr::platform::imageio {

// Properties of the first image, as stored (before orientation is applied).
struct ImageProperties {
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  std::optional<double> dpiWidth;   // dots per inch, when the file states a resolution
  std::optional<double> dpiHeight;
  std::optional<int> orientation;   // EXIF/TIFF orientation 1…8, when stated
};

// Reads the header of PNG, JPEG or TIFF bytes (our own parsers: size, pHYs/JFIF/EXIF/TIFF
// resolution and orientation). Nothing when the header is not readable.
std::optional<ImageProperties> readHeaderProperties(ImageType type, std::span<const std::uint8_t> bytes);

// Whether a PNG's chunks all lie inside its bytes up to its IEND chunk: the decoder does not
// always notice image data cut short.
bool pngReachesEnd(std::span<const std::uint8_t> bytes);

// Image 0 decoded with its pixels as stored (no orientation applied): 8 bits a sample, rows top
// first, 3 samples a pixel (RGB) or 4 (RGBA, alpha not premultiplied) when the image has alpha.
// Images with alpha: grey-alpha and RGBA of any depth, PNG palettes with transparency, every GIF,
// WebP and TIFF when their data says so. A JPEG never has alpha; one of two components is read as
// grey from its first.
struct StoredPixels {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<std::uint8_t> samples;
};

// Why image data could not be decoded: the decoder's own words, or ours for a content type we do
// not read and for a size beyond kMaxBitmapPixels (refused before any pixel is allocated).
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ImageSource {
 public:
  // Nothing when the file cannot be read (missing, a folder, unreadable, or larger than 1 GiB).
  static std::optional<ImageSource> open(const std::filesystem::path& path);
  // A source over bytes already in memory.
  static ImageSource fromBytes(std::string bytes);

  std::optional<ImageType> type() const { return type_; }
  // The file's bytes as read.
  std::string_view bytes() const { return bytes_; }
  // The content's type identifier; nothing when the content is not an allowed image type.
  std::optional<std::string> typeIdentifier() const;
  // Properties of image 0; nothing when the content is not an image we read.
  std::optional<ImageProperties> properties() const;

  // Decodes image 0 with its orientation applied, scaled down (never up) so that its long edge is
  // at most maxPixelSize. Nothing when the data cannot be decoded completely or is too large.
  std::optional<Bitmap> createThumbnail(std::int64_t maxPixelSize) const;

  // Decodes image 0 completely, as stored (see StoredPixels). Throws DecodeError.
  StoredPixels decodeAsStored() const;

 private:
  explicit ImageSource(std::string bytes);
  std::string bytes_;
  std::optional<ImageType> type_;
};

}  // namespace zyvocr::platform::imageio
