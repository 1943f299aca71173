// The state by which a file's content is judged unchanged: the same file (device and inode), the
// same size and the same modification time. A reader that holds a file open for a long run
// compares it now and then, so that a file rewritten or cut short in place, or replaced under its
// name, is noticed rather than read half old and half new.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zyvocr::base::fs {

struct FileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  bool operator==(const FileState&) const = default;
};

// The state of an open file; nothing when it cannot be read.
std::optional<FileState> fileState(int fd);
// The state of what the path names now (links followed); nothing when it names nothing readable.
std::optional<FileState> pathState(const std::filesystem::path& path);

}  // namespace zyvocr::base::fs
