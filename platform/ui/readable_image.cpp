#include "platform/ui/readable_image.h"

#include <algorithm>
#include <system_error>

#include "platform/imageio/image_source.h"

namespace zyvocr::platform::ui {

bool loadsAsImage(const std::filesystem::path& path) {
  try {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0) return false;
    const auto source = imageio::ImageSource::open(path);
    if (!source) return false;
    const auto properties = source->properties();
    if (!properties || properties->pixelWidth <= 0 || properties->pixelHeight <= 0) return false;
    // A header alone is not enough: a truncated file must not pass as a capture or a scan.
    return source->createThumbnail(std::max(properties->pixelWidth, properties->pixelHeight)).has_value();
  } catch (...) {
    return false;
  }
}

}  // namespace zyvocr::platform::ui
