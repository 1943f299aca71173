// The fuzz targets' private folder for the files they write, made on first use and removed when
// the process exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zyvocr::pdf_writer::fuzzing {

inline std::filesystem::path& scratchPath() {
  static std::filesystem::path path;
  return path;
}

inline const std::filesystem::path& scratchFolder() {
  auto& scratch = scratchPath();
  if (scratch.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyvocr-pdf-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchPath(), ignored);
    });
  }
  return scratch;
}

}  // namespace zyvocr::pdf_writer::fuzzing
