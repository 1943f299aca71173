// Drawing the pages of one PDF ahead of the workers that read them. The PDF engine draws one page
// at a time under its process-wide lock; workers that each drew their own page would queue for it
// at the start and after every page. Here one thread draws the pages in the order the workers
// take them, keeping at most one finished page waiting, while the workers read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "ZyvOCRHelper/recognition/page_ocr.h"

namespace zyvocr {

class RenderAhead {
 public:
  // Draws the page at a position (0 to count - 1); failures are carried in the result.
  using Draw = std::function<RenderedPdfPage(std::size_t position)>;

  // Starts drawing at position 0.
  RenderAhead(std::size_t count, Draw draw);
  // Stops after the page being drawn, if any; pages not taken are dropped.
  ~RenderAhead();
  RenderAhead(const RenderAhead&) = delete;
  RenderAhead& operator=(const RenderAhead&) = delete;

  // The page at `position`, waiting until it is drawn. Each position is taken once, and positions
  // are taken in order (each by whichever worker holds it).
  RenderedPdfPage take(std::size_t position);

 private:
  void run(std::size_t count);

  Draw draw_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::size_t, RenderedPdfPage> drawn_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace zyvocr
