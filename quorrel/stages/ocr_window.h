// `OcrWindow`: the parse's OCR step. It renders only as many pages as there are free recognition
// slots, each batch from a freshly opened document under the PDFium lock, hands the rasters to the
// OCR task pool, records finished recognitions whenever it can, and gives the outcomes back in page
// order. The lock is never held while waiting for a recognition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/ocr_merge/ocr_pool.h"
#include "quorrel/ocr_merge/render.h"
#include "quorrel/types/page.h"

namespace quorrel::stages {

class OcrWindow {
 public:
  // At most max(`num_workers`, 1) recognitions at once.
  OcrWindow(std::shared_ptr<const ocr::OcrEngine> engine, std::string language, std::uint64_t num_workers,
            zyvocr::base::threadpool::BlockingPool& runner = zyvocr::base::threadpool::blockingPool());

  std::uint64_t limit() const { return pool_.limit(); }
  std::size_t in_flight() const { return pool_.in_flight(); }

  // The rasters of the next pages that need OCR from `cursor` on, at most as many as there are free
  // slots, and the index after the last page considered; no rasters and `cursor` itself when no
  // slot is free. Called while the PDFium lock is held; throws QuorrelError as rendering does.
  ocr_merge::OcrRenderBatch render_next(const pdfium::Document& document, std::span<const types::Page> pages,
                                        std::size_t cursor, const ocr_merge::OcrRenderOptions& options) const;
  // Starts the rasters' recognitions in order, waiting for a slot whenever the pool is full.
  void submit(std::vector<ocr_merge::OcrRaster> rasters);
  // Records, without waiting, every recognition that has already finished.
  void complete_ready() { pool_.complete_ready(); }
  // Waits for one recognition and records it; false when none is running.
  bool complete_one() { return pool_.complete_one(); }
  // Waits for every recognition still running and takes the outcomes, in page order.
  std::vector<ocr_merge::PageOcrOutcome> finish();
  // `finish`, then the outcomes merged into `pages` (stages::merge_ocr, which throws QuorrelError
  // when a failure is fatal).
  void finish_and_merge(std::vector<types::Page>& pages, bool ocr_failure_fatal, bool word_boxes,
                        std::vector<types::PageError>& page_errors);

 private:
  ocr_merge::OcrTaskPool pool_;
};

// Opens the parse's document again; called while the caller holds `library` (the PDFium lock).
// Throws QuorrelError when it cannot.
using OpenDocument = std::function<pdfium::Document(const pdfium::Library& library)>;
// Hands `render` the document to render from, while the caller holds `library`: one the caller
// keeps open (a batch session's), or one opened for the call.
using LendDocument = std::function<void(const pdfium::Library& library,
                                        const std::function<void(const pdfium::Document&)>& render)>;

// The window's loop over the extracted `pages`: record what has finished; while pages remain and
// a slot is free, take the lock, open the document, render the next batch, close it, release the
// lock and submit; otherwise wait for one recognition, leaving when none is running. The outcomes
// stay in the window for `finish` (or `finish_and_merge`). A failed opening or rendering throws its
// QuorrelError; dropping the window then abandons the recognitions in flight.
void run_ocr_window(OcrWindow& window, std::span<const types::Page> pages, const ocr_merge::OcrRenderOptions& options,
                    const OpenDocument& open_document);
// The same loop, rendering each batch from the document `lend` hands over.
void run_ocr_window_lent(OcrWindow& window, std::span<const types::Page> pages,
                         const ocr_merge::OcrRenderOptions& options, const LendDocument& lend);

}  // namespace quorrel::stages
