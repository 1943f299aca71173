// Whether a file that a tool left behind really holds an image we can decode.
#pragma once

#include <filesystem>

namespace zyvocr::platform::ui {

// True when the file exists, is not empty, and decodes completely as one of the allowed raster
// types. Never throws.
bool loadsAsImage(const std::filesystem::path& path);

}  // namespace zyvocr::platform::ui
