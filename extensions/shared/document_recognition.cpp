/*
 * Recognises the text of one PDF or image and prepares the result for the actions.
 * recognizeAllPages deals the pages out to one or two threads while the calling thread loops over
 * their events, runs the page callbacks and gathers the results. The two sides meet in
 * WorkerExchange and in a shared stop source, and the first failure stops the rest. Around this,
 * the action's settings are converted to the helper's payload, and the functions at the end join
 * page texts or mend words split across lines.
 */
#include "extensions/shared/document_recognition.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/recognition/bitmap_view.h"
#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "ZyvOCRHelper/recognition/recognition_resolution.h"
#include "ZyvOCRHelper/recognition/text_recognition.h"
#include "base/fs/path.h"
#include "base/unicode/properties.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/file_intake.h"
#include "platform/imageio/image_source.h"
#include "platform/vision/image_request_handler.h"

namespace zyvocr {

namespace {

using platform::imageio::Image;
using PageResults = std::vector<std::pair<std::int64_t, std::vector<OcrObservation>>>;

// The most pages a document has in memory at once: its workers.
constexpr std::int64_t kMaxRecognitionWorkers = 2;

std::int64_t machineProcessorCount() {
  // The standard library returns 0 when the count is unknown; taking that as 1 leads to a single
  // worker.
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<std::int64_t>(count);
}

// What the workers of one recognition tell the calling thread, and what it answers.
class WorkerExchange {
 public:
  // A page event comes from a worker that is waiting for its answer, a finished event is a
  // worker's last. The reader tells them apart by completedPage alone, so an event must not be
  // both.
  struct Event {
    std::size_t worker = 0;
    std::optional<std::int64_t> completedPage;  // a page finished: run the callback
    bool finished = false;                      // the worker ended, with its list or its error
    PageResults results;
    std::exception_ptr error;
  };

  void post(Event event) {
    {
      const std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    // Workers waiting for an answer share this condition variable with the reader waiting for an
    // event, so waking just one thread could wake the wrong one.
    changed_.notify_all();
  }

  Event next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !events_.empty(); });
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  // The worker's side of a page callback: posts the page and waits until the callback has run.
  void completePage(std::size_t worker, std::int64_t pageIndex) {
    std::uint64_t ticket = 0;
    {
      const std::lock_guard lock(mutex_);
      // Tickets count the pages a worker has posted: its third page gets ticket 3 and waits until
      // three answers are in. An answer that arrives before the wait starts is therefore not lost.
      ticket = ++posted_[worker];
      events_.push_back(Event{worker, pageIndex, false, {}, nullptr});
    }
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return answered_[worker] >= ticket; });
  }

  // Owed once for each page event, also when the callback failed or was skipped; without it the
  // worker would wait forever and could not be joined.
  void answer(std::size_t worker) {
    {
      const std::lock_guard lock(mutex_);
      ++answered_[worker];
    }
    changed_.notify_all();
  }

  explicit WorkerExchange(std::size_t workers) : posted_(workers, 0), answered_(workers, 0) {}

 private:
  // Guards the queue and both counter lists, which are indexed by worker.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  std::vector<std::uint64_t> posted_;
  std::vector<std::uint64_t> answered_;
};

// Runs `body`, turning the helper's errors into the actions' error with the same message.
template <typename Body>
auto asExtensionError(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const HelperError& e) {
    throw ZyvOCRExtensionError(e.message());
  }
}

}  // namespace

// Copies field by field, so a setting left out here does not reach the recogniser.
SettingsPayload settingsPayload(const ZyvOCRActionExtensionSettings& s) {
  SettingsPayload p;
  p.preferredRevision = s.preferredRevision;
  p.recognitionLanguages = s.recognitionLanguages;
  p.customWords = s.customWords;
  p.useLanguageCorrection = s.useLanguageCorrection;
  p.minimumTextHeight = s.minimumTextHeight;
  p.wrapMode = s.wrapMode;
  p.lineSpacing = s.lineSpacing;
  p.repairHyphenatedLineBreaks = s.repairHyphenatedLineBreaks;
  p.normalizePunctuationSpacing = s.normalizePunctuationSpacing;
  p.collapseRepeatedBlankLines = s.collapseRepeatedBlankLines;
  p.removeAllBlankLines = s.removeAllBlankLines;
  p.usePostProcessing = s.usePostProcessing;
  // A step without a flag is inactive, one without input is skipped, one without output deletes.
  for (const auto& step : s.postProcessSteps) {
    p.postProcessSteps.push_back(
        PostProcessStepPayload{std::nullopt, step.active.value_or(false), step.input.value_or(""), step.output.value_or("")});
  }
  p.applySmartQuotes = s.applySmartQuotes;
  p.maxParallelOcrPages = s.maxParallelOcrPages;
  p.compressImages = s.compressImages;
  p.compressionRatio = s.compressionRatio;
  p.flattenPdfContent = s.flattenPdfContent;
  return p;
}

std::int64_t recognitionWorkerCount(std::int64_t maxParallelOcrPages, std::int64_t processorCount,
                                    std::int64_t pageCount) {
  // The smallest limit decides: 4 allowed, 8 processors and 10 pages give 2 workers, the same with
  // 1 page gives 1. Zero or negative limits also give 1.
  return std::min({maxParallelOcrPages, processorCount, pageCount}) >= 2 ? kMaxRecognitionWorkers : 1;
}

ZyvOCRDocument::ZyvOCRDocument(std::string url) : url_(std::move(url)), path_(base::fs::absolutePath(url_)) {
  // Either pdfDocument_ or image_ is set from here on, and the other methods test pdfDocument_ to
  // know which kind they have.
  if (zyvIsPDF(url_)) {
    open(path_);
    return;
  }
  auto source = platform::imageio::ImageSource::open(path_);
  if (!source || !source->type()) throw ZyvOCRExtensionError("Could not read image: " + path_ + ".");
  image_ = std::make_shared<const platform::imageio::ImageSource>(std::move(*source));
}

void ZyvOCRDocument::open(const std::filesystem::path& file) {
  try {
    pdfDocument_ = platform::pdfkit::Document::open(file);
  } catch (const platform::pdfkit::OpenError&) {
    // Locked documents included: there is no way to ask for their password here.
    throw ZyvOCRExtensionError("PDF file invalid: " + path_ + ".");
  }
}

ZyvOCRDocument ZyvOCRDocument::sameFile() const {
  // For an image this copy is enough, as both documents then share one read-only source.
  ZyvOCRDocument copy(*this);
  // A load of its own of the file this one has open, not of whatever its path names now.
  if (pdfDocument_) copy.open(pdfDocument_->openedFile());
  return copy;
}

std::int64_t ZyvOCRDocument::pageCount() const { return pdfDocument_ ? pdfDocument_->numberOfPages() : 1; }

std::optional<platform::pdfkit::Page> ZyvOCRDocument::pdfPage(std::int64_t pageIndex) const {
  if (!pdfDocument_ || pageIndex < 0 || pageIndex >= pageCount()) return std::nullopt;
  // Indexes here count from 0 and PDF pages from 1, so index 0 asks for page 1.
  return pdfDocument_->page(pageIndex + 1);
}

Image ZyvOCRDocument::renderPage(std::int64_t pageIndex) const {
  // An image has a single page, so pageIndex is ignored. Any helper error becomes one fixed
  // message here, while PDF errors below keep the helper's own text.
  if (!pdfDocument_) {
    try {
      return renderImage(*image_, path_, 0, std::nullopt, false);
    } catch (const HelperError&) {
      throw ZyvOCRExtensionError("Could not read image: " + path_ + ".");
    }
  }
  const auto page = pdfPage(pageIndex);
  if (!page) throw ZyvOCRExtensionError("No PDF page " + std::to_string(pageIndex + 1) + " in " + path_ + ".");
  // Drawn at the page's own size in points, which the fixed backing scale turns into pixels.
  return asExtensionError([&] { return renderPdfPage(*page, path_, pageIndex, 0, std::nullopt); });
}

std::vector<OcrObservation> ZyvOCRDocument::recognizePage(std::int64_t pageIndex,
                                                          const ZyvOCRActionExtensionSettings& settings) const {
  // A PDF page is read at the helper's recognition resolution, not at the display size renderPage
  // draws: the recogniser loses small text at the display scale. Boxes stay normalised.
  std::optional<Image> drawn;
  if (pdfDocument_) {
    const auto page = pdfPage(pageIndex);
    if (!page) throw ZyvOCRExtensionError("No PDF page " + std::to_string(pageIndex + 1) + " in " + path_ + ".");
    drawn = asExtensionError([&] {
      // The allowance is requested for the largest number of workers, even when only one is
      // running.
      return renderPdfPageForRecognition(*page, path_, pageIndex, 0, recognitionMemoryAllowance(kMaxRecognitionWorkers));
    });
  } else {
    drawn = renderPage(pageIndex);
  }
  const Image& image = *drawn;
  const auto bitmap = directCGImage(image);
  if (!bitmap) throw ZyvOCRExtensionError("Could not transform image for recognition.");
  const platform::vision::ImageRequestHandler handler(recognitionView(*bitmap));
  return asExtensionError([&] { return recognizeText(handler, settingsPayload(settings), pageIndex); });
}

// Worker k takes pages k, k + workers and so on: with 5 pages and 2 workers, one reads 0, 2 and 4,
// the other 1 and 3. The result is in page order whichever finishes first. Callbacks run on the
// calling thread, and their order across workers is not fixed.
std::vector<std::vector<OcrObservation>> ZyvOCRDocument::recognizeAllPages(const ZyvOCRActionExtensionSettings& settings,
                                                                           const PageCompletion& pageCompletion,
                                                                           const RecognitionOptions& options) const {
  const std::int64_t pages = pageCount();
  if (pages < 1) return {};
  const std::int64_t workers =
      recognitionWorkerCount(settings.maxParallelOcrPages, options.processorCount.value_or(machineProcessorCount()), pages);
  const PageRecognizer recognize = options.pageRecognizer ? options.pageRecognizer
                                                          : [&settings](const ZyvOCRDocument& document, std::int64_t p) {
                                                              return document.recognizePage(p, settings);
                                                            };

  // The caller's cancellation and the first failure both stop every worker.
  std::stop_source stop;
  const std::stop_callback forwardCancellation(options.stopToken, [&stop] { stop.request_stop(); });
  WorkerExchange exchange(static_cast<std::size_t>(workers));

  auto work = [&](std::size_t k) {
    WorkerExchange::Event done{k, std::nullopt, true, {}, nullptr};
    try {
      std::optional<ZyvOCRDocument> own;
      // Two workers each load the file for themselves, so they share no PDF document. Doing it
      // inside the try turns a failed load into this worker's error.
      if (workers > 1) own.emplace(sameFile());
      const ZyvOCRDocument& document = own ? *own : *this;
      auto checkCancellation = [&stop] {
        if (stop.stop_requested()) throw CancellationError();
      };
      for (std::int64_t p = static_cast<std::int64_t>(k); p < pages; p += workers) {
        checkCancellation();
        auto observations = recognize(document, p);
        // Checked again because recognition can take long: a page finished after the stop is
        // dropped and its callback is not requested.
        checkCancellation();
        done.results.emplace_back(p, std::move(observations));
        // Blocks until the callback has run, so a worker never gets ahead of the reporting of its
        // own pages.
        if (pageCompletion) exchange.completePage(k, p);
      }
    } catch (...) {
      // Catches everything, since an exception leaving a thread function would terminate the
      // program.
      done.error = std::current_exception();
    }
    // Posted exactly once per worker, on success and on failure; the loop below counts these
    // events to know when to end.
    exchange.post(std::move(done));
  };

  std::vector<std::optional<std::vector<OcrObservation>>> slots(static_cast<std::size_t>(pages));
  std::exception_ptr firstError;
  {
    // Declared after the exchange and the stop source, and in a scope of its own, so the threads
    // are joined before those are destroyed and before the results are read.
    std::vector<std::jthread> threads;
    for (std::size_t k = 0; k < static_cast<std::size_t>(workers); ++k) threads.emplace_back(work, k);
    for (std::int64_t running = workers; running > 0;) {
      auto event = exchange.next();
      if (event.completedPage) {
        try {
          // After a failure no further callbacks run, but the worker still gets its answer below
          // so that it can reach its next check and end.
          if (!firstError) pageCompletion(*event.completedPage, pages);
        } catch (...) {
          firstError = std::current_exception();
          stop.request_stop();
        }
        exchange.answer(event.worker);
        continue;
      }
      --running;
      if (event.error) {
        // The first error is kept: the CancellationError that the stop then raises in the other
        // worker arrives later and must not hide the cause.
        if (!firstError) firstError = event.error;
        stop.request_stop();
        continue;
      }
      // Each page belongs to one worker, so no slot is written twice.
      for (auto& [page, observations] : event.results) slots[static_cast<std::size_t>(page)] = std::move(observations);
    }
  }
  if (firstError) std::rethrow_exception(firstError);

  std::vector<std::vector<OcrObservation>> result;
  result.reserve(slots.size());
  for (auto& slot : slots) {
    // A page without text fills its slot with an empty list; an empty slot means that the page was
    // never delivered.
    if (!slot) throw ZyvOCRExtensionError("OCR was cancelled before every page completed.");
    result.push_back(std::move(*slot));
  }
  return result;
}

std::string textFromObservations(const std::vector<OcrObservation>& observations,
                                 const ZyvOCRActionExtensionSettings& settings) {
  return textFromObservations(observations, settingsPayload(settings));
}

bool hasVisibleCharacter(std::string_view text) { return !base::unicode::allOf(text, base::unicode::isWhiteSpace); }

std::string joinedVisibleTexts(std::vector<std::string> texts, bool removeAllBlankLines) {
  std::vector<std::string> kept;
  for (auto& text : texts) {
    // Texts of white space alone are left out before joining, so blank pages add no blocks.
    if (hasVisibleCharacter(text)) kept.push_back(std::move(text));
  }
  return zyvOCRJoinTextBlocks(kept, removeAllBlankLines);
}

// Cleans each line by itself, then joins a line to the one before it when a hyphen splits a word
// between them. The result can therefore hold fewer entries than the input, and its order is that
// of the input.
std::vector<OcrObservation> commonFixedObservations(const std::vector<OcrObservation>& observations,
                                                    const ZyvOCRActionExtensionSettings& settings) {
  std::vector<OcrObservation> fixedLines;
  for (const auto& observation : observations) {
    std::string fixed =
        applyZyvOCRCommonFixes(observation.text, settings.repairHyphenatedLineBreaks, settings.normalizePunctuationSpacing,
                               settings.collapseRepeatedBlankLines, settings.removeAllBlankLines);
    if (settings.repairHyphenatedLineBreaks && !fixedLines.empty()) {
      OcrObservation& last = fixedLines.back();
      const RectPayload& box = observation.box;
      // With y growing upwards, the previous line must lie wholly above this one. A previous y of
      // 0.80 against a line at 0.70 with height 0.05 passes, as 0.80 > 0.75; a neighbour at 0.78
      // reaches 0.83 and stays separate.
      if (last.box.y > box.y + box.height && isHyphenatedLineBreak(last.text, fixed)) {
        // Removes one byte, so it relies on the test accepting only a line that ends in a one-byte
        // hyphen: "recog-" and "nition" become "recognition".
        last.text.pop_back();  // the hyphen
        last.text += fixed;
        const double minX = std::fmin(last.box.x, box.x);
        const double minY = std::fmin(last.box.y, box.y);
        const double maxX = std::fmax(last.box.x + last.box.width, box.x + box.width);
        const double maxY = std::fmax(last.box.y + last.box.height, box.y + box.height);
        // The box becomes the union of both: lines at y 0.80 and 0.70, each 0.05 high, give y 0.70
        // and height 0.15. A third line is then compared with this lower edge, so a chain of
        // splits can merge into one entry.
        last.box = RectPayload(minX, minY, maxX - minX, maxY - minY);
        continue;
      }
    }
    // The last field is left unset for every line, including those whose text did not change.
    fixedLines.push_back(OcrObservation{std::move(fixed), observation.box, std::nullopt});
  }
  return fixedLines;
}

}  // namespace zyvocr
