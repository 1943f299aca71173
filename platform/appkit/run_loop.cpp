/*
 * Queues closures and deadlines under one mutex and drains them on whichever thread calls run().
 * The other methods change the shared state under that lock, then signal wake_ so a sleeping run()
 * looks again. Each pass of run() drops cancelled timers, then runs one task or one due timer, or
 * sleeps.
 */
#include "platform/appkit/run_loop.h"

#include <algorithm>

namespace zyvocr::platform::appkit {

void RunLoop::Timer::invalidate() {
  const std::lock_guard lock(mutex_);
  valid_ = false;
}

bool RunLoop::Timer::isValid() const {
  const std::lock_guard lock(mutex_);
  return valid_;
}

void RunLoop::post(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void RunLoop::perform(std::function<void()> task) {
  bool onLoopThread = false;
  {
    const std::lock_guard lock(mutex_);
    // Running the task at once lets code on the loop thread finish it before going on; the lock is
    // released first, so the task may call back into the loop.
    onLoopThread = runningThread_ == std::this_thread::get_id();
  }
  if (onLoopThread) {
    task();
  } else {
    post(std::move(task));
  }
}

std::shared_ptr<RunLoop::Timer> RunLoop::scheduleTimer(std::chrono::milliseconds delay, std::function<void()> action) {
  auto timer = std::make_shared<Timer>();
  {
    const std::lock_guard lock(mutex_);
    timers_.push_back({std::chrono::steady_clock::now() + delay, timer, std::move(action)});
  }
  wake_.notify_all();
  return timer;
}

void RunLoop::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

void RunLoop::run() {
  std::unique_lock lock(mutex_);
  // Clears an earlier stop(), so only one made while run() is under way ends it.
  stopped_ = false;
  runningThread_ = std::this_thread::get_id();
  // Also when a task throws: the lock is taken again before the loop forgets its thread.
  struct Leave {
    RunLoop& loop;
    std::unique_lock<std::mutex>& lock;
    ~Leave() {
      if (!lock.owns_lock()) lock.lock();
      loop.runningThread_.reset();
    }
  };
  const Leave leave{*this, lock};

  while (!stopped_) {
    std::erase_if(timers_, [](const PendingTimer& pending) { return !pending.timer->isValid(); });
    // Queued tasks go ahead of due timers: a timer fires only once the queue is empty.
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    const auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
      return a.deadline < b.deadline;
    });
    if (next == timers_.end()) {
      wake_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() < next->deadline) {
      wake_.wait_until(lock, next->deadline);
      continue;
    }
    auto fired = std::move(*next);
    timers_.erase(next);
    if (!fired.timer->isValid()) continue;
    // A timer already reads as invalid while its own action runs.
    fired.timer->invalidate();
    lock.unlock();
    fired.action();
    lock.lock();
  }
}

}  // namespace zyvocr::platform::appkit
