// Running work on a few threads: concurrentFor (N items on K threads, joined, first exception
// rethrown) and a small fixed-size pool for submitted tasks. Nothing global.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace zyvocr::base::threadpool {

// Runs body(i) for every i in [0, count) on min(threads, count) threads (at least one; with one
// thread the caller's thread does the work) and returns when all are done. After the first
// exception no new items start; that exception is rethrown once every thread has stopped.
void concurrentFor(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& body);

// Fixed-size pool. The destructor finishes the queued tasks and joins the threads.
class ThreadPool {
 public:
  explicit ThreadPool(std::size_t threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  std::size_t size() const { return workers_.size(); }

  // Queues a task; the future carries its result or exception.
  template <typename F>
  auto submit(F&& task) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<F>(task));
    std::future<R> future = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return future;
  }

 private:
  void enqueue(std::function<void()> job);
  void workerLoop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zyvocr::base::threadpool
