/*
 * Makes a path absolute, then canonical, without throwing on filesystem errors: failing the first
 * step keeps the path as given, failing the second leaves it normalized lexically.
 */
#include "ZyvOCRHelper/pdf-writer/path_resolution.h"

#include <system_error>

namespace zyvocr::pdf_writer {

std::filesystem::path resolvedStandardPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) return absolute.lexically_normal();
  return resolved;
}

}  // namespace zyvocr::pdf_writer
