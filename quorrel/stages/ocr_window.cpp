/*
 * Runs OCR over the pages with a bounded number of rasters in flight, alternating between
 * rendering and recognition. The loop renders as many pages as there are free slots, submits them,
 * and waits for one to complete when it can't render more. A cursor into the pages carries the
 * position from one batch to the next. Outcomes gather in the pool until finish() takes them, so
 * the merge comes after the loop.
 */
#include "quorrel/stages/ocr_window.h"

#include <utility>

#include "quorrel/stages/merge_ocr.h"

namespace quorrel::stages {

OcrWindow::OcrWindow(std::shared_ptr<const ocr::OcrEngine> engine, std::string language, std::uint64_t num_workers,
                     zyvocr::base::threadpool::BlockingPool& runner)
    : pool_(std::move(engine), std::move(language), num_workers, runner) {}

ocr_merge::OcrRenderBatch OcrWindow::render_next(const pdfium::Document& document, std::span<const types::Page> pages,
                                                 std::size_t cursor,
                                                 const ocr_merge::OcrRenderOptions& options) const {
  const std::uint64_t running = pool_.in_flight();
  // With no free slot the cursor goes back unchanged and nothing is rendered. The early return
  // also keeps the unsigned subtraction below from wrapping.
  if (running >= pool_.limit()) return {{}, cursor};
  return ocr_merge::render_pages_for_ocr_capped(document, pages, cursor, options, pool_.limit() - running);
}

void OcrWindow::submit(std::vector<ocr_merge::OcrRaster> rasters) {
  // Each raster waits for a slot of its own, so a batch larger than the free room still keeps to
  // the limit.
  for (ocr_merge::OcrRaster& raster : rasters) {
    while (pool_.in_flight() >= pool_.limit()) pool_.complete_one();
    pool_.submit(std::move(raster));
  }
}

std::vector<ocr_merge::PageOcrOutcome> OcrWindow::finish() {
  // Drains the pool before taking the outcomes, so that no running page is left out.
  while (pool_.complete_one()) {
  }
  return pool_.take_completed();
}

void OcrWindow::finish_and_merge(std::vector<types::Page>& pages, bool ocr_failure_fatal, bool word_boxes,
                                 std::vector<types::PageError>& page_errors) {
  merge_ocr(pages, finish(), ocr_failure_fatal, word_boxes, page_errors);
}

void run_ocr_window(OcrWindow& window, std::span<const types::Page> pages, const ocr_merge::OcrRenderOptions& options,
                    const OpenDocument& open_document) {
  run_ocr_window_lent(window, pages, options, [&](const pdfium::Library& library, const auto& render) {
    const pdfium::Document document = open_document(library);
    render(document);
  });  // the document closes before the lock is released
}

void run_ocr_window_lent(OcrWindow& window, std::span<const types::Page> pages,
                         const ocr_merge::OcrRenderOptions& options, const LendDocument& lend) {
  std::size_t cursor = 0;
  for (;;) {
    // Collecting finished work first can free slots for the next batch.
    window.complete_ready();
    if (cursor < pages.size() && window.in_flight() < window.limit()) {
      ocr_merge::OcrRenderBatch batch;
      {
        // The library object lives only in this inner scope, so the lock is released before
        // submit(), which may wait for recognition.
        const pdfium::Library library = pdfium::Library::init();
        lend(library, [&](const pdfium::Document& document) {
          batch = window.render_next(document, pages, cursor, options);
        });
      }
      // The loop relies on this moving forward whenever a slot was free; otherwise the same pages
      // would be tried again.
      cursor = batch.resume;
      window.submit(std::move(batch.rasters));
      continue;
    }
    // Reached when the window is full or all pages are rendered. A false result means nothing is
    // left in flight, which ends the run.
    if (!window.complete_one()) return;
  }
}

}  // namespace quorrel::stages
