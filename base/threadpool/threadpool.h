// Running work on a few threads: concurrentFor (N items on K threads, joined, first exception
// rethrown), a small fixed-size pool for submitted tasks, and the process-wide blocking pool for
// long calls that block (recognitions): threads started on demand up to a cap, leaving after a
// while without work.
#pragma once

#include <chrono>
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

// Runs each spawned job on a thread of its own choosing: an idle thread when there is one, else a
// new thread while fewer than `cap` are alive, else the job waits for a thread to become free.
// Threads that find no job for `idle` leave. Jobs must not throw (an escaping exception ends the
// process); whoever spawns a job reports its answer through state the job itself owns, so nothing
// here waits for a job except the destructor.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t cap, std::chrono::milliseconds idle = std::chrono::seconds(10));
  // Waits for every queued and running job, then for the threads to leave.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Throws std::system_error when no thread can be started and none is alive to run the job.
  void spawn(std::function<void()> job);

  std::size_t cap() const { return cap_; }
  // Threads alive now (running a job or idle).
  std::size_t threads() const;
  // Whether a job is queued or running.
  bool busy() const;

 private:
  void threadLoop();

  const std::size_t cap_;
  const std::chrono::milliseconds idle_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable gone_;
  std::deque<std::function<void()>> queue_;
  std::size_t alive_ = 0;
  std::size_t idle_threads_ = 0;
  bool stopping_ = false;
  // Every thread started and not yet joined, and those of them that have left their loop (joined
  // at the next start or by the destructor). Joined, never detached: a detached thread still
  // tearing itself down after the pool is gone races the process's exit (LeakSanitizer's check at
  // exit crashed on one).
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;
  void joinFinished();
};

// The process's blocking pool (cap 512), made on first use; at exit it waits for the jobs still
// running.
BlockingPool& blockingPool();
// Whether the process's blocking pool has a job queued or running; false when it was never made
// (asking does not make it).
bool blockingPoolBusy();

}  // namespace zyvocr::base::threadpool
