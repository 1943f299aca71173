/*
 * Carries out one OCR request: ocr() resolves path, kind and type, then has either one page read
 * directly or a list of pages read by workers. For a list, the page indexes are checked, the
 * worker count follows from the first page's size and the machine, and PDF pages are drawn ahead
 * while workers recognise them. Workers share a Pool: under its lock they take the next position
 * and store results, and a recorded error stops further positions from being handed out. The
 * response is put together from the Pool after the workers have ended.
 */
#include "ZyvOCRHelper/recognition/ocr_command.h"

#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"
#include "ZyvOCRHelper/recognition/ocr_workers.h"
#include "ZyvOCRHelper/recognition/page_ocr.h"
#include "ZyvOCRHelper/recognition/recognition_resolution.h"
#include "ZyvOCRHelper/recognition/render_ahead.h"
#include "base/fs/path.h"
#include "base/threadpool/threadpool.h"
#include "platform/imageio/image_source.h"

namespace zyvocr {

namespace {

using platform::pdfkit::Document;

std::string pdfInvalidMessage(const std::string& path) { return "PDF file invalid: " + path + "."; }

// A list of integers is logged as its textual description, "[3, 1, 3]".
LogValue describedIndexes(const std::optional<std::vector<std::int64_t>>& indexes) {
  if (!indexes) return LogValue();
  std::string text = "[";
  for (std::size_t i = 0; i < indexes->size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string((*indexes)[i]);
  }
  return LogValue::described(text + "]");
}

// Rethrowing is how an exception_ptr is looked into, and it needs a non-null one: callers pass the
// exception being handled or a firstError already tested.
LogValue describedError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return LogValue(e);
  } catch (...) {
    return LogValue("unknown error");
  }
}

// The size the page estimate starts from: the first PDF page's media box in points, or else the
// first image's pixel size.
std::optional<base::Size> firstPageSize(const std::string& path, const Document* document) {
  if (document != nullptr) {
    if (const auto page = document->page(1)) return page->mediaBox().size();
  }
  const auto source = platform::imageio::ImageSource::open(path);
  if (!source) return std::nullopt;
  const auto properties = source->properties();
  if (!properties) return std::nullopt;
  return base::Size{static_cast<double>(properties->pixelWidth), static_cast<double>(properties->pixelHeight)};
}

// What the workers share, guarded by one lock that is never held while a page is recognised, a
// line is written or an event is logged.
struct Pool {
  std::mutex lock;
  std::size_t nextPosition = 0;
  std::vector<std::optional<OCRPagePayload>> results;  // by page index; empty in stream-only mode
  std::int64_t completed = 0;
  std::exception_ptr firstError;

  // Keeps the error recorded first, which need not belong to the lowest page. It is also the stop
  // signal, since runWorker tests firstError before it takes another position.
  void recordError(std::exception_ptr error) {
    std::lock_guard guard(lock);
    if (!firstError) firstError = std::move(error);
  }
};

// One instance serves all the workers and, for a PDF, the drawing callback. It holds references
// into ocr() and ocrAllPages(), so it must not outlive those calls.
struct AllPagesRun {
  const OCRRequest& request;
  const OCRCommandServices& services;
  const std::string& path;  // standardised
  const std::string& kind;
  const std::string& type;
  const std::vector<std::int64_t>& pages;
  bool streamOnly = false;
  Pool& pool;
  RenderAhead* renderAhead = nullptr;  // PDFs: the pages drawn ahead, in the order of `pages`
  std::uint64_t memoryAllowance = 0;

  // Looks the rotation up by page index, not by position in `pages`. With rotations [0, 90] and
  // rotation 180, page 1 gets 90 and page 5 falls back to 180. The drawing callback and the worker
  // both ask here, so a page drawn ahead has the same turn as the one given to recognition.
  double rotationOf(std::int64_t pageIndex) const {
    return request.rotations ? elementAt(*request.rotations, pageIndex).value_or(request.rotation.value_or(0))
                             : request.rotation.value_or(0);
  }

  // The loop of one worker. It opens the PDF itself so that it shares no handle with another
  // worker or with the drawing callback, which uses the one opened in ocrAllPages.
  void runWorker() const {
    std::optional<Document> document;
    if (kind == "pdf") {
      try {
        document = Document::open(path);
      } catch (const std::exception&) {
        pool.recordError(std::make_exception_ptr(HelperError(pdfInvalidMessage(path))));
        return;
      }
    }
    const Document* handle = document ? &*document : nullptr;
    const bool progress = request.progressUpdates.value_or(false);
    for (;;) {
      std::int64_t pageIndex = 0;
      std::size_t position = 0;
      {
        std::lock_guard guard(pool.lock);
        // The tests and the increment happen under one lock, so a position goes to a single
        // worker. With pages [3, 1], position 0 means page index 3: the position addresses `pages`
        // and the drawings, the page index addresses rotations and results.
        if (pool.firstError || pool.nextPosition >= pages.size()) break;
        position = pool.nextPosition++;
        pageIndex = pages[position];
      }
      // Every position handed out is taken, so the drawing thread never waits for a page nobody reads.
      std::optional<RenderedPdfPage> drawn;
      if (renderAhead != nullptr) drawn = renderAhead->take(position);
      std::optional<OCRPagePayload> page;
      try {
        page = services.recognizePage({request.path, kind, pageIndex, type, rotationOf(pageIndex), request.settings,
                                       handle, drawn ? &*drawn : nullptr, memoryAllowance});
      } catch (...) {
        const auto error = std::current_exception();
        helperLog("ocr-page-failed",
                  {{"path", path}, {"pageIndex", pageIndex}, {"type", type}, {"error", describedError(error)}});
        pool.recordError(error);
        // The next turn of the loop sees the recorded error and ends this worker. Pages that other
        // workers have begun still run to their end.
        continue;
      }
      std::int64_t completed = 0;
      {
        std::lock_guard guard(pool.lock);
        // Copied under the lock, so each finished page has its own number. Lines are written after
        // the lock is released, so the page numbered 2 may be reported before the one numbered 1.
        completed = ++pool.completed;
        if (!streamOnly) pool.results[static_cast<std::size_t>(pageIndex)] = *page;
      }
      if (!progress) continue;
      try {
        services.writeProgressLine(
            OCRProgressPayload{"ocr-progress", pageIndex, completed, static_cast<std::int64_t>(pages.size()), *page});
      } catch (...) {
        // In stream-only mode the line is the page's only way to the reader.
        if (streamOnly) pool.recordError(std::current_exception());
      }
    }
  }
};

// Uses page 0 and rotation 0 by default and does not consult the `rotations` list. With no drawing
// and no allowance handed over, the page is drawn when it is read and may use the whole budget.
OCRResponse ocrSinglePage(const OCRRequest& request, const OCRCommandServices& services, const std::string& path,
                          const std::string& kind, const std::string& type,
                          double start) {
  OCRResponse response;
  response.pages.push_back(services.recognizePage(
      {request.path, kind, request.pageIndex.value_or(0), type, request.rotation.value_or(0), request.settings,
       nullptr}));
  helperLog("ocr-request-completed",
            {{"path", path}, {"kind", kind}, {"pageCount", 1}, {"durationMs", helperElapsedMilliseconds(start)}});
  return response;
}

OCRResponse ocrAllPages(const OCRRequest& request, const OCRCommandServices& services, const std::string& path,
                        const std::string& kind, const std::string& type,
                        double start) {
  std::optional<Document> document;
  std::int64_t documentPageCount = 1;
  if (kind == "pdf") {
    try {
      document = Document::open(path);
    } catch (const std::exception&) {
      throw HelperError(pdfInvalidMessage(path));
    }
    documentPageCount = document->numberOfPages();
  }
  // Throws for a bad index before any worker starts. The list may be empty: one worker then
  // starts, finds no position, and the response has no pages.
  const std::vector<std::int64_t> pages = ocrPageList(request.pageIndexes, documentPageCount);
  const bool streamOnly = request.progressUpdates.value_or(false) && request.streamResultsOnly.value_or(false);

  // The first page stands for the whole document. A PDF page of 1000 × 1500 points gives
  // 96,000,000 bytes; a budget of 536,870,912 holds 5 of those, so the memory limit is 5 workers.
  const std::uint64_t estimate =
      ocrPageMemoryEstimate(firstPageSize(path, document ? &*document : nullptr), kind == "pdf");
  const std::uint64_t budget = ocrMemoryBudget(services.physicalMemory());
  const std::int64_t memoryLimit = ocrMemoryWorkerLimit(estimate, budget);
  const std::int64_t workers = ocrWorkerCount(memoryLimit, request.settings.maxParallelOcrPages,
                                              services.activeProcessors(), static_cast<std::int64_t>(pages.size()));
  helperLog("ocr-workers-started", {{"path", path},
                                    {"kind", kind},
                                    {"workerCount", workers},
                                    {"memoryWorkerLimit", memoryLimit},
                                    {"pageCount", pages.size()}});

  Pool pool;
  // Sized by the document, not by the pages asked for, since slots are addressed by page index;
  // ocrPageList has checked that each index lies below this count.
  if (!streamOnly) pool.results.resize(static_cast<std::size_t>(documentPageCount));
  // The pages being read share the pool's memory budget.
  const std::uint64_t allowance = budget / static_cast<std::uint64_t>(workers);
  // Built before the drawing is set up because the callback below calls run.rotationOf; the null
  // renderAhead pointer is filled in before the first worker runs.
  AllPagesRun run{request, services, path, kind, type, pages, streamOnly, pool, nullptr, allowance};
  std::optional<RenderAhead> renderAhead;
  if (document) {
    // The callback refers to locals declared above renderAhead, so they outlive it even when an
    // exception leaves the function early.
    renderAhead.emplace(pages.size(), [&](std::size_t position) {
      const std::int64_t pageIndex = pages[position];
      return RenderedPdfPage{services.drawPdfPage(*document, path, pageIndex, run.rotationOf(pageIndex), allowance), {}};
    });
    run.renderAhead = &*renderAhead;
  }
  // Each index is a whole worker, not a page. The code after this call reads the pool without its
  // lock and so relies on every worker having returned.
  base::threadpool::concurrentFor(static_cast<std::size_t>(workers), static_cast<std::size_t>(workers),
                                  [&run](std::size_t) { run.runWorker(); });
  renderAhead.reset();

  if (pool.firstError) {
    helperLog("ocr-request-failed", {{"path", path},
                                     {"kind", kind},
                                     {"pageCount", documentPageCount},
                                     {"durationMs", helperElapsedMilliseconds(start)},
                                     {"error", describedError(pool.firstError)}});
    std::rethrow_exception(pool.firstError);
  }
  OCRResponse response;
  // Walking the slots puts the pages in ascending index order whatever the request's order: [3, 1]
  // returns page 1, then page 3. Slots of pages not asked for are empty and skipped.
  for (auto& slot : pool.results) {
    if (slot) response.pages.push_back(std::move(*slot));
  }
  helperLog("ocr-request-completed", {{"path", path},
                                      {"kind", kind},
                                      {"pageCount", pool.completed},
                                      {"returnedPageCount", response.pages.size()},
                                      {"streamResultsOnly", streamOnly},
                                      {"durationMs", helperElapsedMilliseconds(start)}});
  return response;
}

}  // namespace

OCRCommandServices OCRCommandServices::system() {
  OCRCommandServices services;
  services.recognizePage = [](const OCRPageWork& work) {
    return ocrPage(work.path, work.kind, work.pageIndex, work.type, work.rotation, work.settings, work.pdfDocument,
                   {work.memoryAllowance, work.renderedAhead});
  };
  services.writeProgressLine = [](const OCRProgressPayload& line) { writeJSONLine(line); };
  services.physicalMemory = physicalMemoryBytes;
  services.drawPdfPage = [](const Document& document, const std::string& path, std::int64_t pageIndex, double rotation,
                            std::uint64_t memoryAllowance) {
    // The index counts from 0 and the document from 1, so index 0 fetches page 1. A negative index
    // finds no page.
    const auto page = pageIndex >= 0 && pageIndex < INT64_MAX ? document.page(pageIndex + 1) : std::nullopt;
    if (!page) throw HelperError("No PDF page " + std::to_string(pageIndex + 1) + " in " + path + ".");
    return renderPdfPageForRecognition(*page, path, pageIndex, rotation, memoryAllowance);
  };
  services.activeProcessors = activeProcessorCount;
  return services;
}

OCRResponse ocr(const OCRRequest& request) { return ocr(request, OCRCommandServices::system()); }

OCRResponse ocr(const OCRRequest& request, const OCRCommandServices& services) {
  const double start = helperUptimeSeconds();
  const std::string path = base::fs::normalizedFilePath(request.path);
  const std::string kind = request.effectiveKind();
  const std::string type = request.type.value_or("text");
  const bool allPages = request.allPages.value_or(false);
  // Logged before the page indexes are checked, so a request that fails on them still leaves its
  // arguments in the log.
  helperLog("ocr-request-started", {{"path", path},
                                    {"kind", kind},
                                    {"pageIndex", request.pageIndex},
                                    {"allPages", allPages},
                                    {"progressUpdates", request.progressUpdates.value_or(false)},
                                    {"streamResultsOnly", request.streamResultsOnly.value_or(false)},
                                    {"pageIndexes", describedIndexes(request.pageIndexes)},
                                    {"type", type},
                                    {"maxParallelOcrPages", request.settings.maxParallelOcrPages},
                                    {"preferredRevision", request.settings.preferredRevision},
                                    {"languageCount", request.settings.recognitionLanguages.size()}});
  if (allPages) return ocrAllPages(request, services, path, kind, type, start);
  return ocrSinglePage(request, services, path, kind, type, start);
}

}  // namespace zyvocr
