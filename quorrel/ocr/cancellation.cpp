/*
 * Keeps one cancel reason under a mutex and announces it in two ways: an eventfd for pollers and a
 * condition variable for wait_for. The reason is stored before either signal, so a woken thread
 * finds it set.
 */
#include "quorrel/ocr/cancellation.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quorrel::ocr {

Cancellation::Cancellation() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void Cancellation::cancel(std::string reason) const {
  {
    std::lock_guard lock(mutex_);
    if (reason_) return;
    reason_ = std::move(reason);
  }
  const std::uint64_t one = 1;
  // A full counter is readable already; nothing else can fail on an open eventfd.
  [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
  changed_.notify_all();
}

std::optional<std::string> Cancellation::reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

bool Cancellation::wait_for(std::chrono::milliseconds delay) const {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wake-ups and a cancel that came before the wait.
  return changed_.wait_for(lock, delay, [this] { return reason_.has_value(); });
}

}  // namespace quorrel::ocr
