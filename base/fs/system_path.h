// The one gate between path texts and the system. The kernel reads a path only up to its first NUL
// byte, so a path text holding one would name another, shorter path ("scan.tif\0/x.png" opens
// scan.tif). Every path from outside reaches open, stat and create calls through these functions,
// which treat such a path as missing (ENOENT), so each caller answers its own not-found message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

#include "base/fs/fd.h"

namespace zyvocr::base::fs {

// True when the system would see the whole path text (it holds no NUL byte).
bool isSystemPath(std::string_view path) noexcept;

// open(2) of a checked path, close-on-exec added. An empty descriptor with errno set on failure.
UniqueFd openPath(const std::filesystem::path& path, int flags, mode_t mode = 0) noexcept;

// stat(2), or lstat(2) without following a final link, of a checked path: 0, or -1 with errno set.
int statPath(const std::filesystem::path& path, struct stat& info, bool followLinks = true) noexcept;

// An existing regular file opened once for reading; callers read it through this descriptor only.
struct RegularFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// Opens without blocking on a FIFO or a device, then checks the type on the open descriptor, so
// nothing but a regular file is ever read and no swap between check and open can slip one in.
// Throws FileError(read): ENOENT for a missing path or one with a NUL byte, EISDIR for a folder,
// EINVAL for anything else that is not a regular file (pipes, sockets, devices).
RegularFile openRegularFile(const std::filesystem::path& path);

}  // namespace zyvocr::base::fs
