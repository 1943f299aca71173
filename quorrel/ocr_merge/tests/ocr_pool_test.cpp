// The OCR task pool: its concurrency limit and real overlap, page order whatever the finishing
// order, failures kept per page, pages that fail without a recognition, an engine that is
// unavailable for every page, and a pool dropped with recognitions queued and in flight.
#include "quorrel/ocr_merge/ocr_pool.h"

#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/error/error.h"
#include "quorrel/ocr/http_simple/http_ocr_engine.h"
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

TEST(OcrTaskPool, RecognitionsOverlapUpToTheLimit) {
  auto engine = std::make_shared<FakeOcrEngine>();
  // Each recognition holds on until a second one runs beside it (or 10 s pass, then the test fails).
  const FakeOcrEngine* self = engine.get();  // the gate lives in the engine
  engine->gate = [self] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (self->runningNow() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  };
  OcrTaskPool pool(engine, "eng", 2);
  const auto outcomes = recogniseAll(pool, 4);
  EXPECT_EQ(pageNumbers(outcomes), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(engine->mostAtOnce(), 2);
}

TEST(OcrTaskPool, WorkerCountAboveTheBoundIsAConfigurationError) {
  auto engine = std::make_shared<FakeOcrEngine>();
  EXPECT_NO_THROW(OcrTaskPool(engine, "eng", config::kMaxNumWorkers));
  try {
    OcrTaskPool pool(engine, "eng", 200);
    ADD_FAILURE() << "200 workers accepted";
  } catch (const error::QuorrelError& e) {
    EXPECT_EQ(e.kind(), error::QuorrelError::Kind::InvalidConfig);
    EXPECT_STREQ(e.what(), "invalid config: numWorkers must be at most 64 (got 200)");
  }
}

TEST(OcrTaskPool, APageWithoutPixelsFailsAloneWithoutARecognition) {
  auto engine = std::make_shared<FakeOcrEngine>();
  OcrTaskPool pool(engine, "eng", 2);
  pool.submit(rasterOfPage(1));
  OcrRaster thin = rasterOfPage(2);
  thin.pixels.clear();
  thin.unrenderable = "page 2 has no pixels to recognise";
  pool.submit(std::move(thin));
  pool.submit(rasterOfPage(3));
  while (pool.complete_one()) {
  }
  const auto outcomes = pool.take_completed();
  ASSERT_EQ(pageNumbers(outcomes), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(outcomes[1].error, "page 2 has no pixels to recognise");
  EXPECT_TRUE(outcomes[1].unrenderable);
  EXPECT_FALSE(outcomes[0].error);
  EXPECT_FALSE(outcomes[2].error);
  EXPECT_EQ(engine->calls().size(), 2u);
}

TEST(OcrTaskPool, AnUnavailableEngineFailsThePagesStillWaitingAtOnce) {
  zyvocr::base::threadpool::BlockingPool runner(1);  // one recognition at a time, the rest queued
  auto engine = std::make_shared<FakeOcrEngine>();
  engine->script[1] = {0ms, FakeOcrEngine::Failure::Unavailable};
  {
    OcrTaskPool pool(engine, "eng", 3, runner);
    const auto outcomes = recogniseAll(pool, 8);
    ASSERT_EQ(outcomes.size(), 8u);
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome.error, "no OCR server answers") << outcome.page_number;
  }
  // Pages 2 and 3 were queued behind page 1 and never started; the later ones were never queued.
  EXPECT_EQ(engine->calls(), std::vector<std::uint64_t>{1});
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(OcrTaskPool, ADeadServerFailsAFortyPageScanWithinTwoPagesOfRetries) {
  // The real engine against a port nothing listens on, its back-off sleeps counted, not slept.
  auto sleeps = std::make_shared<std::atomic<int>>(0);
  ocr::http_simple::HttpOcrLimits limits;
  limits.request_timeout_ms = 10000;
  ocr::http_simple::HttpOcrClock clock;
  clock.sleep = [sleeps](std::chrono::milliseconds) { sleeps->fetch_add(1); };
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/ocr";
  auto engine = std::make_shared<ocr::http_simple::HttpOcrEngine>("http-ocr", url, std::vector<std::pair<std::string, std::string>>{},
                                                                   std::vector<std::uint64_t>{}, limits, clock);
  OcrTaskPool pool(engine, "eng", 2);
  std::vector<PageOcrOutcome> outcomes;
  for (std::uint64_t page = 1; page <= 40; ++page) {
    pool.complete_ready();
    while (pool.in_flight() >= pool.limit()) pool.complete_one();
    OcrRaster raster = rasterOfPage(page);
    raster.pixels.assign(3, static_cast<std::uint8_t>(page));  // one RGB pixel
    pool.submit(std::move(raster));
  }
  while (pool.complete_one()) {
  }
  outcomes = pool.take_completed();
  ASSERT_EQ(outcomes.size(), 40u);
  ASSERT_TRUE(outcomes[0].error);
  EXPECT_NE(outcomes[0].error->find("error trying to connect"), std::string::npos) << *outcomes[0].error;
  for (const auto& outcome : outcomes) EXPECT_EQ(outcome.error, outcomes[0].error) << outcome.page_number;
  // Each page has at most 9 waits between its 10 attempts; only the two pages in flight made any.
  EXPECT_LE(sleeps->load(), 2 * 9);
  EXPECT_GE(sleeps->load(), 9);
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

TEST(OcrTaskPool, DroppingThePoolCancelsItsTasksWithoutWaitingForThem) {
  zyvocr::base::threadpool::BlockingPool runner(1);  // outlives the tasks: its end waits for them
  auto engine = std::make_shared<FakeOcrEngine>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  engine->gate = [released] { released.wait(); };
  {
    OcrTaskPool pool(engine, "eng", 3, runner);
    for (std::uint64_t page = 1; page <= 3; ++page) pool.submit(rasterOfPage(page));
    while (engine->calls().empty()) std::this_thread::sleep_for(1ms);
  }  // returns with page 1 still running and pages 2 and 3 queued
  EXPECT_EQ(engine.use_count(), 4);  // the three tasks still hold the engine
  // The running recognition was told to stop.
  ASSERT_EQ(engine->options().size(), 1u);
  EXPECT_TRUE(engine->options()[0].cancellation->cancelled());
  release.set_value();
  while (engine.use_count() > 1) std::this_thread::sleep_for(1ms);
  // The queued pages were never recognised.
  EXPECT_EQ(engine->calls(), std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace quorrel::ocr_merge
