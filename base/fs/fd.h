// Owned file descriptors: closed exactly once, on destruction or reset.
#pragma once

#include <string>
#include <utility>

namespace zyvocr::base::fs {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes the current descriptor (errors from close are ignored: the descriptor is gone either
  // way) and takes the new one.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A name that opens the very file `fd` has open, whatever its path names now (Linux's
// /proc/self/fd/N): for readers that take a name, so that they read the file already opened and
// checked rather than what a path may name by then. Valid while the descriptor stays open.
std::string descriptorPath(int fd);
// The same name as another process of the same user opens it by (/proc/<this process>/fd/N), for
// a child that is to read the very file this process has open.
std::string descriptorPathForOtherProcesses(int fd);

}  // namespace zyvocr::base::fs
