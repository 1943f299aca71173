// `OcrTaskPool`: recognises rendered pages with bounded concurrency and files each page's outcome
// until the merge takes them, in page order.
//
// Each recognition runs on the process's blocking pool; the pool's bookkeeping (what is in flight,
// what has finished) stays on the caller's thread. A task owns its raster and a share of the engine
// and reports into a completion queue it shares with the pool, so dropping the pool with tasks in
// flight returns at once: the recognitions are cancelled (queued ones never start, running ones
// stop at their next step) and their answers discarded. When one recognition finds the engine
// unavailable for every page (no OCR server answers), the recognitions still queued or running and
// the pages submitted later fail at once with its error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/threadpool/threadpool.h"
#include "quorrel/ocr/cancellation.h"
#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/ocr_merge/ocr_outcome.h"
#include "quorrel/ocr_merge/render.h"

namespace quorrel::ocr_merge {

class OcrTaskPool {
 public:
  // `limit` 0 counts as 1; above config::kMaxNumWorkers it throws QuorrelError (invalid config).
  // Recognitions run on `runner`, the process's blocking pool unless a test gives its own (which
  // must outlive every task submitted here).
  OcrTaskPool(std::shared_ptr<const ocr::OcrEngine> engine, std::string language, std::uint64_t limit,
              zyvocr::base::threadpool::BlockingPool& runner = zyvocr::base::threadpool::blockingPool());
  ~OcrTaskPool();
  OcrTaskPool(const OcrTaskPool&) = delete;
  OcrTaskPool& operator=(const OcrTaskPool&) = delete;

  std::uint64_t limit() const { return limit_; }
  // Tasks submitted and not yet recorded.
  std::size_t in_flight() const { return pending_.size(); }

  // Files the raster's pending outcome and starts its recognition; never waits. A raster without
  // pixels (`unrenderable`), or any raster once the engine is unavailable, is filed as failed at
  // once. The caller keeps the number in flight at or below `limit`. Throws std::system_error only when no thread at all
  // can run the task (the raster's page is then not filed).
  void submit(OcrRaster raster);

  // Waits for the next task to finish and records it; false when none is in flight.
  bool complete_one();
  // Records, without waiting, every task that has already finished; returns how many.
  std::size_t complete_ready();

  // The finished outcomes in submission order (the order pages were rendered in); empties them.
  std::vector<PageOcrOutcome> take_completed();

  struct Answer;
  struct Completions;

 private:
  void record_completion(std::uint64_t task, Answer answer);

  std::shared_ptr<const ocr::OcrEngine> engine_;
  std::string language_;
  std::uint64_t limit_;
  zyvocr::base::threadpool::BlockingPool& runner_;
  std::shared_ptr<Completions> completions_;
  std::shared_ptr<ocr::Cancellation> cancellation_;
  // Task id -> (sequence, outcome) of every task in flight. A task's id is its sequence number.
  std::map<std::uint64_t, std::pair<std::uint64_t, PageOcrOutcome>> pending_;
  // (sequence, outcome) of finished tasks, in finishing order.
  std::vector<std::pair<std::uint64_t, PageOcrOutcome>> completed_;
  std::uint64_t next_sequence_ = 0;
};

}  // namespace quorrel::ocr_merge
