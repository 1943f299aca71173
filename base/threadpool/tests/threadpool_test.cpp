#include "base/threadpool/threadpool.h"

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace zyvocr::base::threadpool {
namespace {

TEST(ConcurrentFor, RunsEveryItemOnceOnSeveralThreads) {
  for (std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> hits(1000);
    std::mutex mutex;
    std::set<std::thread::id> ids;
    concurrentFor(hits.size(), threads, [&](std::size_t i) {
      hits[i].fetch_add(1);
      std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
    });
    for (auto& hit : hits) EXPECT_EQ(hit.load(), 1);
    EXPECT_LE(ids.size(), std::max<std::size_t>(1, threads));
  }
  concurrentFor(0, 4, [](std::size_t) { FAIL() << "no items"; });
}

TEST(ConcurrentFor, FirstExceptionPropagatesAndStopsNewWork) {
  std::atomic<int> started{0};
  // Every other item takes a millisecond, so the items left after the failure would take seconds
  // to run: even a thrower held off the CPU for a while cannot see all of them done.
  constexpr std::size_t kItems = 20000;
  EXPECT_THROW(concurrentFor(kItems, 4,
                             [&](std::size_t i) {
                               started.fetch_add(1);
                               if (i == 10) throw std::runtime_error("item 10");
                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }),
               std::runtime_error);
  EXPECT_LT(started.load(), static_cast<int>(kItems));
}

TEST(ThreadPool, ResultsAndExceptionsThroughFutures) {
  ThreadPool pool(3);
  EXPECT_EQ(pool.size(), 3u);
  std::vector<std::future<int>> futures;
  for (int i = 0; i < 50; ++i) futures.push_back(pool.submit([i] { return i * i; }));
  auto failing = pool.submit([]() -> int { throw std::logic_error("bad"); });
  for (int i = 0; i < 50; ++i) EXPECT_EQ(futures[static_cast<std::size_t>(i)].get(), i * i);
  EXPECT_THROW(failing.get(), std::logic_error);
}

TEST(ThreadPool, DestructorFinishesQueuedTasks) {
  std::atomic<int> done{0};
  {
    ThreadPool pool(2);
    for (int i = 0; i < 20; ++i) pool.submit([&] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 20);
}

// Counts the jobs running at once and the highest count seen.
struct Overlap {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  void run(std::chrono::milliseconds hold) {
    const int running = now.fetch_add(1) + 1;
    int seen = most.load();
    while (running > seen && !most.compare_exchange_weak(seen, running)) {
    }
    std::this_thread::sleep_for(hold);
    now.fetch_sub(1);
    done.fetch_add(1);
  }
};

TEST(BlockingPool, StartsThreadsOnDemandUpToItsCap) {
  Overlap overlap;
  {
    BlockingPool pool(3);
    EXPECT_EQ(pool.threads(), 0u);
    for (int i = 0; i < 12; ++i) pool.spawn([&] { overlap.run(std::chrono::milliseconds(20)); });
    EXPECT_EQ(pool.threads(), 3u);
  }  // waits for all twelve
  EXPECT_EQ(overlap.done.load(), 12);
  EXPECT_EQ(overlap.most.load(), 3);
}

TEST(BlockingPool, ReusesAnIdleThreadAndLetsItGoWhenIdleTooLong) {
  BlockingPool pool(8, std::chrono::milliseconds(200));
  for (int i = 0; i < 5; ++i) {
    std::promise<void> ran;
    pool.spawn([&] { ran.set_value(); });
    ran.get_future().wait();
    // The job has run; give its thread the moment it needs to wait for the next one.
    for (int spin = 0; spin < 100 && pool.threads() != 1; ++spin) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(pool.threads(), 1u);
  for (int spin = 0; spin < 300 && pool.threads() != 0; ++spin) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.threads(), 0u);
  // A thread starts again for the next job.
  std::promise<void> again;
  pool.spawn([&] { again.set_value(); });
  EXPECT_EQ(again.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(BlockingPool, ProcessPoolRunsJobs) {
  std::promise<int> answer;
  blockingPool().spawn([&] { answer.set_value(7); });
  EXPECT_EQ(answer.get_future().get(), 7);
  EXPECT_EQ(blockingPool().cap(), 512u);
}

}  // namespace
}  // namespace zyvocr::base::threadpool
