// An OCR engine for tests of the OCR pool and window: a raster's first pixel names its page; the
// engine answers one word "page N" after the delay the test set for that page, or fails as told,
// and counts the recognitions running at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/ocr/ocr_failure.h"
#include "quorrel/ocr_merge/render.h"

namespace quorrel::ocr_merge::testing {

// A one-pixel grey raster of page `page` (1 to 255).
inline OcrRaster rasterOfPage(std::uint64_t page, float dpi = 150.0f) {
  OcrRaster raster;
  raster.pixels = {static_cast<std::uint8_t>(page)};
  raster.page_number = page;
  raster.width = 1;
  raster.height = 1;
  raster.dpi = dpi;
  raster.supplementary = page % 2 == 0;
  return raster;
}

class FakeOcrEngine : public ocr::OcrEngine {
 public:
  enum class Failure { None, Error, Foreign, Unavailable };
  struct PageScript {
    std::chrono::milliseconds delay{0};
    Failure failure = Failure::None;
  };

  std::map<std::uint64_t, PageScript> script;  // by page; unlisted pages answer at once
  // When set, every recognition waits for it before answering.
  std::function<void()> gate;

  std::string name() const override { return "fake"; }
  bool prefers_grayscale() const override { return true; }

  std::vector<ocr::OcrResult> recognize(std::span<const std::uint8_t> image, std::uint32_t, std::uint32_t,
                                        const ocr::OcrOptions& options) const override {
    const std::uint64_t page = image.empty() ? 0 : image[0];
    const int running = running_.fetch_add(1) + 1;
    {
      std::lock_guard lock(mutex_);
      most_ = std::max(most_, running);
      calls_.push_back(page);
      options_.push_back(options);
    }
    struct Leave {
      std::atomic<int>& running;
      ~Leave() { running.fetch_sub(1); }
    } leave{running_};
    const auto found = script.find(page);
    const PageScript step = found == script.end() ? PageScript{} : found->second;
    if (gate) gate();
    std::this_thread::sleep_for(step.delay);
    if (step.failure == Failure::Error) throw ocr::ocr_failure("page " + std::to_string(page) + " unreadable");
    if (step.failure == Failure::Foreign) throw 42;
    if (step.failure == Failure::Unavailable) throw ocr::EngineUnavailable("no OCR server answers");
    return {ocr::OcrResult{"page " + std::to_string(page), {1, 2, 3, 4}, 0.9f, std::nullopt}};
  }

  int runningNow() const { return running_.load(); }
  int mostAtOnce() const {
    std::lock_guard lock(mutex_);
    return most_;
  }
  std::vector<std::uint64_t> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<ocr::OcrOptions> options() const {
    std::lock_guard lock(mutex_);
    return options_;
  }

 private:
  mutable std::atomic<int> running_{0};
  mutable std::mutex mutex_;
  mutable int most_ = 0;
  mutable std::vector<std::uint64_t> calls_;
  mutable std::vector<ocr::OcrOptions> options_;
};

}  // namespace quorrel::ocr_merge::testing
