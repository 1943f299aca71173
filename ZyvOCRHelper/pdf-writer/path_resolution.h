// Path comparison for the writer's "never write over the source" rule.
#pragma once

#include <filesystem>

namespace zyvocr::pdf_writer {

// The absolute form of `path` with symbolic links resolved in the part that exists and "." and ".."
// removed lexically in the rest, so a file that does not exist yet still compares equal to the path
// it will be created at.
std::filesystem::path resolvedStandardPath(const std::filesystem::path& path);

}  // namespace zyvocr::pdf_writer
