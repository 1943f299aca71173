#include "base/fs/fd.h"

#include <unistd.h>

namespace zyvocr::base::fs {

void UniqueFd::reset(int fd) {
  int old = std::exchange(fd_, fd);
  // Linux always releases the descriptor, even when close reports EINTR: never retry.
  if (old >= 0) ::close(old);
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string descriptorPathForOtherProcesses(int fd) {
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
}

}  // namespace zyvocr::base::fs
