#include "ZyvOCRHelper/recognition/render_ahead.h"

#include <utility>

namespace zyvocr {

namespace {

// Finished pages that may wait for a worker: one, so a worker that finishes finds its next page
// drawn, while memory holds at most one page beyond those being read.
constexpr std::size_t kPagesWaiting = 1;

}  // namespace

RenderAhead::RenderAhead(std::size_t count, Draw draw)
    : draw_(std::move(draw)), thread_([this, count] { run(count); }) {}

RenderAhead::~RenderAhead() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

RenderedPdfPage RenderAhead::take(std::size_t position) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return drawn_.count(position) > 0; });
  RenderedPdfPage page = std::move(drawn_.at(position));
  drawn_.erase(position);
  guard.unlock();
  changed_.notify_all();
  return page;
}

void RenderAhead::run(std::size_t count) {
  for (std::size_t position = 0; position < count; ++position) {
    {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [&] { return stopping_ || drawn_.size() < kPagesWaiting; });
      if (stopping_) return;
    }
    RenderedPdfPage page;
    try {
      page = draw_(position);
    } catch (...) {
      page.failure = std::current_exception();
    }
    {
      const std::lock_guard guard(lock_);
      drawn_.emplace(position, std::move(page));
    }
    changed_.notify_all();
  }
}

}  // namespace zyvocr
