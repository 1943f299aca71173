/*
 * Checks a path text for NUL bytes before the system sees it, then opens or stats it. The
 * low-level calls report failure through errno, and the regular-file opener, built on them, turns
 * that into a thrown FileError and hands the descriptor to its caller.
 */
#include "base/fs/system_path.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/fs/file_error.h"

namespace zyvocr::base::fs {

bool isSystemPath(std::string_view path) noexcept { return path.find('\0') == std::string_view::npos; }

UniqueFd openPath(const std::filesystem::path& path, int flags, mode_t mode) noexcept {
  if (!isSystemPath(path.native())) {
    errno = ENOENT;
    return UniqueFd();
  }
  int fd = -1;
  do {
    // A signal can interrupt a slow open, so EINTR is retried and callers do not see it.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

int statPath(const std::filesystem::path& path, struct stat& info, bool followLinks) noexcept {
  if (!isSystemPath(path.native())) {
    errno = ENOENT;
    return -1;
  }
  return followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
}

RegularFile openRegularFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever. It changes nothing
  // for the regular files that pass the check below.
  UniqueFd fd = openPath(path, O_RDONLY | O_NONBLOCK);
  if (!fd) throw FileError::fromErrno(errno, path, FileAccess::read);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw FileError::fromErrno(errno, path, FileAccess::read);
  // Opening a folder read-only succeeds, so it has to be refused here; testing it first gives it
  // EISDIR instead of the general EINVAL.
  if (S_ISDIR(info.st_mode)) throw FileError::fromErrno(EISDIR, path, FileAccess::read);
  if (!S_ISREG(info.st_mode)) throw FileError::fromErrno(EINVAL, path, FileAccess::read);
  return RegularFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace zyvocr::base::fs
