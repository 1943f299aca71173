// `Cancellation`: tells the recognitions of one parse to stop. A recognition checks it between
// steps, waits on it instead of sleeping, and can watch its file descriptor while it waits for the
// network, so a cancelled parse leaves no remote call or back-off running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "base/fs/fd.h"

namespace quorrel::ocr {

class Cancellation {
 public:
  // Throws std::system_error when no event descriptor can be made.
  Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // Cancels with `reason`, the failure text the stopped recognitions report. The first reason
  // stays; later calls change nothing.
  void cancel(std::string reason) const;

  // The reason once cancelled.
  std::optional<std::string> reason() const;
  bool cancelled() const { return reason().has_value(); }

  // Waits `delay`, or less when cancelled meanwhile; answers whether it was cancelled.
  bool wait_for(std::chrono::milliseconds delay) const;

  // A descriptor that becomes readable once cancelled (never read from, so it stays readable).
  int wake_fd() const { return fd_.get(); }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::optional<std::string> reason_;
  zyvocr::base::fs::UniqueFd fd_;
};

}  // namespace quorrel::ocr
