// The OCR task pool: its concurrency limit, page order whatever the finishing order, failures kept
// per page, and a pool dropped with recognitions in flight.
#include "quorrel/ocr_merge/ocr_pool.h"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "quorrel/ocr_merge/tests/fake_ocr_engine.h"

namespace quorrel::ocr_merge {
namespace {

using testing::FakeOcrEngine;
using testing::rasterOfPage;
using namespace std::chrono_literals;

// Drives the pool as the OCR window does: submit while there is room, else wait for one.
std::vector<PageOcrOutcome> recogniseAll(OcrTaskPool& pool, std::uint64_t pages) {
  for (std::uint64_t page = 1; page <= pages; ++page) {
    pool.complete_ready();
    while (pool.in_flight() >= pool.limit()) pool.complete_one();
    pool.submit(rasterOfPage(page));
  }
  while (pool.complete_one()) {
  }
  return pool.take_completed();
}

std::vector<std::uint64_t> pageNumbers(const std::vector<PageOcrOutcome>& outcomes) {
  std::vector<std::uint64_t> numbers;
  for (const auto& outcome : outcomes) numbers.push_back(outcome.page_number);
  return numbers;
}

TEST(OcrTaskPool, NeverRunsMoreThanItsLimitAtOnce) {
  struct Case {
    std::uint64_t workers;
    int most;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.workers);
    auto engine = std::make_shared<FakeOcrEngine>();
    for (std::uint64_t page = 1; page <= 7; ++page) engine->script[page] = {15ms};
    OcrTaskPool pool(engine, "eng+deu", c.workers);
    EXPECT_EQ(pool.limit(), std::max<std::uint64_t>(c.workers, 1));
    const auto outcomes = recogniseAll(pool, 7);
    EXPECT_EQ(pageNumbers(outcomes), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_LE(engine->mostAtOnce(), c.most);
    if (c.most == 1) {
      EXPECT_EQ(engine->calls(), pageNumbers(outcomes));  // one at a time, in order
    }
    for (const auto& options : engine->options()) {
      EXPECT_EQ(options.language, "eng+deu");
      EXPECT_EQ(options.dpi, 150.0f);
    }
  }
}

TEST(OcrTaskPool, OutcomesComeInPageOrderWhenLaterPagesFinishFirst) {
  auto engine = std::make_shared<FakeOcrEngine>();
  engine->script = {{1, {120ms}}, {2, {60ms}}, {3, {0ms}}};
  OcrTaskPool pool(engine, "eng", 3);
  for (std::uint64_t page = 1; page <= 3; ++page) pool.submit(rasterOfPage(page, 72.0f + static_cast<float>(page)));
  EXPECT_EQ(pool.in_flight(), 3u);
  while (pool.complete_one()) {
  }
  EXPECT_FALSE(pool.complete_one());
  const auto outcomes = pool.take_completed();
  ASSERT_EQ(pageNumbers(outcomes), (std::vector<std::uint64_t>{1, 2, 3}));
  for (const auto& outcome : outcomes) {
    SCOPED_TRACE(outcome.page_number);
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].text, "page " + std::to_string(outcome.page_number));
    EXPECT_EQ(outcome.dpi, 72.0f + static_cast<float>(outcome.page_number));
    EXPECT_EQ(outcome.supplementary, outcome.page_number == 2);
    EXPECT_FALSE(outcome.error);
  }
  EXPECT_TRUE(pool.take_completed().empty());  // taken once
}

TEST(OcrTaskPool, FailuresStayWithTheirPage) {
  auto engine = std::make_shared<FakeOcrEngine>();
  engine->script = {{2, {0ms, FakeOcrEngine::Failure::Error}}, {3, {0ms, FakeOcrEngine::Failure::Foreign}}};
  OcrTaskPool pool(engine, "eng", 2);
  const auto outcomes = recogniseAll(pool, 4);
  ASSERT_EQ(pageNumbers(outcomes), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(outcomes[1].error, "page 2 unreadable");
  EXPECT_TRUE(outcomes[1].results.empty());
  EXPECT_EQ(outcomes[2].error, "the recognition ended abnormally");
  EXPECT_TRUE(outcomes[2].results.empty());
  for (std::size_t i : {0u, 3u}) {
    EXPECT_FALSE(outcomes[i].error);
    EXPECT_EQ(outcomes[i].results.size(), 1u);
  }
}

TEST(OcrTaskPool, NothingSubmittedGivesNoOutcomes) {
  auto engine = std::make_shared<FakeOcrEngine>();
  OcrTaskPool pool(engine, "eng", 4);
  EXPECT_EQ(pool.complete_ready(), 0u);
  EXPECT_FALSE(pool.complete_one());
  EXPECT_TRUE(pool.take_completed().empty());
  EXPECT_TRUE(engine->calls().empty());
}

TEST(OcrTaskPool, DroppingThePoolDoesNotWaitForItsTasks) {
  zyvocr::base::threadpool::BlockingPool runner(4);  // outlives the tasks: its end waits for them
  auto engine = std::make_shared<FakeOcrEngine>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  engine->gate = [released] { released.wait(); };
  {
    OcrTaskPool pool(engine, "eng", 2, runner);
    pool.submit(rasterOfPage(1));
    pool.submit(rasterOfPage(2));
  }  // returns with both recognitions still waiting
  EXPECT_EQ(engine.use_count(), 3);  // the two tasks still hold the engine
  release.set_value();
}

}  // namespace
}  // namespace quorrel::ocr_merge
