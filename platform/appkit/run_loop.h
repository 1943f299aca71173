// A small event loop for the thread that runs a modal command: tasks posted from any thread,
// one-shot timers, and a stop that takes effect after the task being run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zyvocr::platform::appkit {

class RunLoop {
 public:
  // A one-shot timer; invalidate() keeps it from firing (from any thread).
  class Timer {
   public:
    void invalidate();
    bool isValid() const;

   private:
    friend class RunLoop;
    mutable std::mutex mutex_;
    bool valid_ = true;
  };

  // Runs the task on the loop's thread, in posting order. Thread-safe.
  void post(std::function<void()> task);
  // Runs the task now when called on the thread running the loop, else posts it.
  void perform(std::function<void()> task);
  // Calls the action on the loop's thread once the delay has passed, unless invalidated first.
  std::shared_ptr<Timer> scheduleTimer(std::chrono::milliseconds delay, std::function<void()> action);

  // Runs tasks and timers on the calling thread until stop(). Exceptions from tasks propagate.
  void run();
  // Thread-safe; run() returns once the current task has finished.
  void stop();

 private:
  struct PendingTimer {
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<Timer> timer;
    std::function<void()> action;
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<PendingTimer> timers_;
  bool stopped_ = false;
  std::optional<std::thread::id> runningThread_;
};

}  // namespace zyvocr::platform::appkit
