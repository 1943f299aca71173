/*
 * Reduces a stat result, taken from an open descriptor or from a path, to the values FileState
 * compares, so the file held open can be checked against what its name leads to now.
 */
#include "base/fs/file_state.h"

#include <sys/stat.h>

#include "base/fs/system_path.h"

namespace zyvocr::base::fs {
namespace {

FileState stateOf(const struct stat& info) {
  // The values are assigned by position, so their order must follow the declaration of FileState.
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<FileState> fileState(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return stateOf(info);
}

std::optional<FileState> pathState(const std::filesystem::path& path) {
  struct stat info {};
  if (statPath(path, info) != 0) return std::nullopt;
  return stateOf(info);
}

}  // namespace zyvocr::base::fs
