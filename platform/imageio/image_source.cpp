#include "platform/imageio/image_source.h"

#include <cmath>
#include <memory>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/system_path.h"

#include "platform/imageio/vips_support.h"

namespace zyvocr::platform::imageio {

namespace {

constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;

std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

ImageSource::ImageSource(std::string bytes) : bytes_(std::move(bytes)), type_(sniffImageType(bytes_)) {}

ImageSource ImageSource::fromBytes(std::string bytes) { return ImageSource(std::move(bytes)); }

std::optional<ImageSource> ImageSource::open(const std::filesystem::path& path) {
  std::optional<base::fs::RegularFile> file;
  try {
    file.emplace(base::fs::openRegularFile(path));
  } catch (const base::fs::FileError&) {
    return std::nullopt;
  }
  if (file->size > kMaxFileBytes) return std::nullopt;
  std::string bytes;
  // A file cut short since it was opened is not read as a part.
  if (base::fs::readAt(file->fd.get(), 0, static_cast<std::size_t>(file->size), bytes) != 0 ||
      bytes.size() != file->size) {
    return std::nullopt;
  }
  return ImageSource(std::move(bytes));
}

std::optional<std::string> ImageSource::typeIdentifier() const {
  if (!type_) return std::nullopt;
  return std::string(imageio::typeIdentifier(*type_));
}

std::optional<ImageProperties> ImageSource::properties() const {
  if (!type_) return std::nullopt;
  if (auto p = readHeaderProperties(*type_, asBytes(bytes_))) return p;
  if (*type_ == ImageType::png || *type_ == ImageType::jpeg || *type_ == ImageType::tiff) return std::nullopt;
  // The other types: libvips reads the header only (pixels are decoded lazily, never here).
  const auto* vips = detail::vips();
  if (vips == nullptr) return std::nullopt;
  VipsImage* raw =
      vips->vips_image_new_from_buffer(bytes_.data(), bytes_.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (raw == nullptr) {
    vips->vips_error_clear();
    return std::nullopt;
  }
  detail::VipsPtr image(raw);
  ImageProperties p;
  p.pixelWidth = image->Xsize;
  p.pixelHeight = image->Ysize;
  int orientation = 0;
  if (vips->vips_image_get_typeof(raw, VIPS_META_ORIENTATION) != 0 &&
      vips->vips_image_get_int(raw, VIPS_META_ORIENTATION, &orientation) == 0 && orientation >= 1 && orientation <= 8) {
    p.orientation = orientation;
  }
  return p;
}

std::optional<Bitmap> ImageSource::createThumbnail(std::int64_t maxPixelSize) const {
  const auto props = properties();
  if (!props || maxPixelSize <= 0 || props->pixelWidth <= 0 || props->pixelHeight <= 0) return std::nullopt;
  // Refuse absurd sizes before decoding anything.
  if (exceedsBitmapBound(props->pixelWidth, props->pixelHeight)) return std::nullopt;
  const int target = static_cast<int>(std::min<std::int64_t>(maxPixelSize, kMaxBitmapPixels));
  const auto* vips = detail::vips();
  if (vips == nullptr) return std::nullopt;
  VipsImage* raw = nullptr;
  // The type was sniffed from the content and is one of ours, so libvips' own sniffing picks the
  // matching loader; truncated or damaged data fails instead of yielding a partial picture.
  int failed = 0;
  if (*type_ == ImageType::jpeg2000 || *type_ == ImageType::tiff) {
    // libvips' shrink-on-load takes the smallest level of a pyramid whatever the target: a
    // JPEG 2000 picture with several resolution levels (120 × 80 came back as 4 × 3), and a TIFF
    // whose later pages halve in size (its last page came back in place of the first). The first
    // image is decoded whole and then scaled.
    VipsImage* loaded = vips->vips_image_new_from_buffer(bytes_.data(), bytes_.size(), "fail_on=truncated", nullptr);
    if (loaded == nullptr) {
      failed = 1;
    } else {
      detail::VipsPtr full(loaded);
      failed = vips->vips_thumbnail_image(loaded, &raw, target, "height", target, "size", VIPS_SIZE_DOWN, nullptr);
    }
  } else {
    failed = vips->vips_thumbnail_buffer(const_cast<char*>(bytes_.data()), bytes_.size(), &raw, target, "height",
                                         target, "size", VIPS_SIZE_DOWN, "option_string", "fail_on=truncated", nullptr);
  }
  if (failed != 0) {
    vips->vips_error_clear();
    return std::nullopt;
  }
  detail::VipsPtr image(raw);
  return detail::bitmapFromVips(*vips, raw);
}

}  // namespace zyvocr::platform::imageio
