#include "quorrel/ocr_merge/ocr_pool.h"

#include "quorrel/config/quorrel_config.h"
#include "quorrel/ocr/ocr_failure.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <variant>

namespace quorrel::ocr_merge {

// A recognition's answer: the words, or the display text of its error.
struct OcrTaskPool::Answer {
  std::variant<std::vector<ocr::OcrResult>, std::string> value;
};

// Where tasks report; shared by the pool and every task, so it outlives whichever ends first.
struct OcrTaskPool::Completions {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::pair<std::uint64_t, Answer>> finished;

  void post(std::uint64_t task, Answer answer) {
    {
      std::lock_guard lock(mutex);
      finished.emplace_back(task, std::move(answer));
    }
    ready.notify_one();
  }
};

namespace {

constexpr const char* kAbandoned = "the parse ended before this page was recognised";

OcrTaskPool::Answer recognise(const ocr::OcrEngine& engine, const OcrRaster& raster, const ocr::OcrOptions& options) {
  // A page still queued when its parse was cancelled is not recognised at all.
  if (std::optional<std::string> reason = options.cancellation->reason()) return {std::move(*reason)};
  try {
    return {engine.recognize(raster.pixels, raster.width, raster.height, options)};
  } catch (const ocr::EngineUnavailable& error) {
    // Every other page would meet the same failure: they fail now, with this text.
    options.cancellation->cancel(error.what());
    return {std::string(error.what())};
  } catch (const std::exception& error) {
    return {std::string(error.what())};
  } catch (...) {
    return {std::string("the recognition ended abnormally")};
  }
}

}  // namespace

OcrTaskPool::OcrTaskPool(std::shared_ptr<const ocr::OcrEngine> engine, std::string language, std::uint64_t limit,
                         zyvocr::base::threadpool::BlockingPool& runner)
    : engine_(std::move(engine)),
      language_(std::move(language)),
      limit_(std::max<std::uint64_t>(limit, 1)),
      runner_(runner),
      completions_(std::make_shared<Completions>()),
      cancellation_(std::make_shared<ocr::Cancellation>()) {
  config::check_num_workers(limit);
}

OcrTaskPool::~OcrTaskPool() {
  // Recognitions still queued or running belong to a parse that has ended: they stop, and nothing
  // waits for them.
  cancellation_->cancel(kAbandoned);
}

void OcrTaskPool::submit(OcrRaster raster) {
  const std::uint64_t task = next_sequence_;
  PageOcrOutcome outcome = PageOcrOutcome::pending(raster);
  // A page without pixels, or one submitted after the engine turned out to be unavailable, fails
  // at once without a recognition.
  outcome.unrenderable = raster.unrenderable.has_value();
  std::optional<std::string> failure = std::move(raster.unrenderable);
  if (!failure) failure = cancellation_->reason();
  if (failure) {
    outcome.error = std::move(failure);
    completed_.emplace_back(task, std::move(outcome));
    ++next_sequence_;
    return;
  }
  ocr::OcrOptions options{language_, raster.dpi, cancellation_, raster.scan};
  // The job owns everything it touches: the raster, a share of the engine and of the queue.
  auto job = [task, engine = engine_, options = std::move(options), raster = std::make_shared<OcrRaster>(std::move(raster)),
              completions = completions_]() mutable {
    Answer answer = recognise(*engine, *raster, options);
    raster.reset();  // the pixels go as soon as the recognition is done
    completions->post(task, std::move(answer));
  };
  runner_.spawn(std::move(job));
  pending_.emplace(task, std::make_pair(task, std::move(outcome)));
  ++next_sequence_;
}

void OcrTaskPool::record_completion(std::uint64_t task, Answer answer) {
  auto entry = pending_.find(task);
  if (entry == pending_.end()) return;  // not ours: cannot happen, the ids are this pool's
  auto [sequence, outcome] = std::move(entry->second);
  pending_.erase(entry);
  if (auto* error = std::get_if<std::string>(&answer.value)) {
    outcome.error = std::move(*error);
  } else {
    outcome.results = std::move(std::get<std::vector<ocr::OcrResult>>(answer.value));
  }
  completed_.emplace_back(sequence, std::move(outcome));
}

bool OcrTaskPool::complete_one() {
  if (pending_.empty()) return false;
  std::unique_lock lock(completions_->mutex);
  completions_->ready.wait(lock, [this] { return !completions_->finished.empty(); });
  auto [task, answer] = std::move(completions_->finished.front());
  completions_->finished.pop_front();
  lock.unlock();
  record_completion(task, std::move(answer));
  return true;
}

std::size_t OcrTaskPool::complete_ready() {
  std::deque<std::pair<std::uint64_t, Answer>> ready;
  {
    std::lock_guard lock(completions_->mutex);
    ready.swap(completions_->finished);
  }
  for (auto& [task, answer] : ready) record_completion(task, std::move(answer));
  return ready.size();
}

std::vector<PageOcrOutcome> OcrTaskPool::take_completed() {
  std::stable_sort(completed_.begin(), completed_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PageOcrOutcome> outcomes;
  outcomes.reserve(completed_.size());
  for (auto& entry : completed_) outcomes.push_back(std::move(entry.second));
  completed_.clear();
  return outcomes;
}

}  // namespace quorrel::ocr_merge
