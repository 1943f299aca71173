#include "base/threadpool/threadpool.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include <openssl/crypto.h>

namespace zyvocr::base::threadpool {

void concurrentFor(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  std::mutex errorMutex;

  auto worker = [&] {
    for (;;) {
      if (failed.load()) return;
      std::size_t index = next.fetch_add(1);
      if (index >= count) return;
      try {
        body(index);
      } catch (...) {
        std::lock_guard lock(errorMutex);
        if (!firstError) firstError = std::current_exception();
        failed.store(true);
        return;
      }
    }
  };

  const std::size_t used = std::max<std::size_t>(1, std::min(threads, count));
  std::vector<std::thread> extra;
  extra.reserve(used - 1);
  try {
    for (std::size_t i = 1; i < used; ++i) extra.emplace_back(worker);
  } catch (...) {
    // Could not start a thread: stop handing out work, join those running, report.
    failed.store(true);
    for (auto& thread : extra) thread.join();
    throw;
  }
  worker();
  for (auto& thread : extra) thread.join();
  if (firstError) std::rethrow_exception(firstError);
}

ThreadPool::ThreadPool(std::size_t threads) {
  const std::size_t n = std::max<std::size_t>(1, threads);
  workers_.reserve(n);
  try {
    for (std::size_t i = 0; i < n; ++i) workers_.emplace_back([this] { workerLoop(); });
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ThreadPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ThreadPool::workerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and nothing left
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();  // packaged tasks keep their exceptions in the future
  }
}

}  // namespace zyvocr::base::threadpool

namespace zyvocr::base::threadpool {

BlockingPool::BlockingPool(std::size_t cap, std::chrono::milliseconds idle)
    : cap_(std::max<std::size_t>(1, cap)), idle_(idle) {}

BlockingPool::~BlockingPool() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    gone_.wait(lock, [this] { return alive_ == 0; });
    threads = std::move(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

// Under the lock. A finished thread has left its loop and released the lock, so joining it waits
// only for the rest of its exit.
void BlockingPool::joinFinished() {
  for (const std::thread::id id : finished_) {
    const auto found = std::find_if(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == id; });
    if (found == threads_.end()) continue;
    found->join();
    threads_.erase(found);
  }
  finished_.clear();
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(mutex_);
  return alive_;
}

bool BlockingPool::busy() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty() || alive_ > idle_threads_;
}

void BlockingPool::spawn(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(job));
  if (idle_threads_ >= queue_.size() || alive_ >= cap_) {
    wake_.notify_one();
    return;
  }
  joinFinished();
  ++alive_;
  try {
    // The thread tells the pool it has left (under the lock) as its last act; it is joined at the
    // next start or by the destructor.
    threads_.emplace_back([this] { threadLoop(); });
  } catch (...) {
    --alive_;
    if (alive_ == 0) {
      queue_.pop_back();
      throw;
    }
    // The threads alive take the job in turn.
    wake_.notify_one();
  }
}

void BlockingPool::threadLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_threads_;
    const bool woken = wake_.wait_for(lock, idle_, [this] { return stopping_ || !queue_.empty(); });
    --idle_threads_;
    if (queue_.empty()) {
      if (stopping_ || !woken) break;
      continue;
    }
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // the job's captures die before the pool may be gone
    // A job may have used OpenSSL (libcurl's TLS, hashing): its per-thread state goes now, since
    // an idle thread can outlive OpenSSL's clean-up at exit, which frees only its own thread's.
    OPENSSL_thread_stop();
    lock.lock();
  }
  --alive_;
  finished_.push_back(std::this_thread::get_id());
  gone_.notify_all();
}

namespace {
std::atomic<const BlockingPool*> gProcessPool{nullptr};
}  // namespace

BlockingPool& blockingPool() {
  // Seen by blockingPoolBusy from its making until its end at exit.
  static struct Holder {
    BlockingPool pool{512};
    Holder() { gProcessPool.store(&pool); }
    ~Holder() { gProcessPool.store(nullptr); }
  } holder;
  return holder.pool;
}

bool blockingPoolBusy() {
  const BlockingPool* pool = gProcessPool.load();
  return pool != nullptr && pool->busy();
}

}  // namespace zyvocr::base::threadpool
