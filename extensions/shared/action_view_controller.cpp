/*
 * Runs one request of a file action from the loaded view to the request's end. viewDidLoad starts
 * a thread for process, which loads and sorts the files, reads the settings and hands both to the
 * action's runBody. The steps that touch the log, the progress bar or the request go back through
 * performOnMain, which blocks that thread until the main loop has run them. Since send and cancel
 * run on the main loop too, a stop test made inside such a step settles which side ends the
 * request.
 */
#include "extensions/shared/action_view_controller.h"

#include <exception>
#include <future>

#include "extensions/shared/extension_error.h"
#include "extensions/shared/file_intake.h"

namespace zyvocr {

ActionViewController::ActionViewController(Environment environment) : environment_(std::move(environment)) {}

// A task still running here holds no reference to this controller any more (it is past its last
// step), so joining it cannot wait for us.
ActionViewController::~ActionViewController() = default;

void ActionViewController::loadView() {
  if (!textView()) return;
  const auto& info = environment_.bundleInfo;
  textView()->append(StyledText::bold(header() + "\n"));
  textView()->append(StyledText::small("Version: " + info.shortVersionString.value_or("??") + " (" +
                                       info.bundleVersion.value_or("??") + ")\n"));
}

void ActionViewController::viewDidLoad() {
  const ExtensionItem* input = nullptr;
  // Only the first input item counts; a missing context or an empty item list leaves input null
  // and leads to the refusal below.
  if (extensionContext() && !extensionContext()->inputItems().empty()) input = &extensionContext()->inputItems().front();
  if (!input || input->attachments.empty()) {
    cancelWithMessage(refusalMessage());
    return;
  }
  std::vector<ItemProvider> attachments = input->attachments;
  ExtensionItem outputItem{attachments};
  if (logsOpeningLine() && textView()) {
    textView()->append(StyledText::small("Opening " + std::to_string(attachments.size()) + " files...\n"));
  }
  // Must not run again while a task is alive: replacing the pointer would join the old thread on
  // the main loop, which that thread may be waiting for. The weak capture lets a thread that
  // starts after its controller has gone end at once.
  processingTask_ = std::make_unique<std::jthread>(
      [weak = weak_from_this(), attachments = std::move(attachments),
       outputItem = std::move(outputItem)](std::stop_token stopToken) mutable {
        auto self = weak.lock();
        if (!self) return;
        self->process(attachments, outputItem, stopToken);
        // The very last step, on the main thread: the task is over. The controller reference
        // travels with it, so the thread never drops the last one itself.
        platform::appkit::RunLoop& mainLoop = *self->environment_.mainLoop;
        // The loop is looked up before self is moved away. reset() joins the thread from the main
        // loop, which is brief because only the return from post is left.
        mainLoop.post([controller = std::move(self)] { controller->processingTask_.reset(); });
      });
}

void ActionViewController::process(const std::vector<ItemProvider>& attachments, ExtensionItem& outputItem,
                                   std::stop_token stopToken) {
  try {
    const auto urls = loadURLs(attachments);
    const auto settings =
        environment_.loadSettings ? environment_.loadSettings() : ZyvOCRActionExtensionSettings::load();
    runBody(urls, settings, outputItem, stopToken);
  } catch (const CancellationError&) {
  } catch (const std::exception& e) {
    // Once cancelled, the request has been ended or the view is closing: a failure that comes
    // out of the interrupted work is not news for anyone.
    if (stopToken.stop_requested()) return;
    const std::string message = e.what();
    performOnMain([&] { cancelWithMessage(message); });
  }
}

std::vector<std::string> ActionViewController::loadURLs(const std::vector<ItemProvider>& attachments) const {
  std::vector<std::string> urls;
  urls.reserve(attachments.size());
  for (const auto& attachment : attachments) urls.push_back(loadZyvOCRFileURL(attachment));
  return zyvNaturallySortedURLs(urls);
}

// The step and the promise are captured by reference, which holds because get() blocks until the
// step has run. Call it from the processing thread, so that the main loop is free to run the step.
void ActionViewController::performOnMain(const std::function<void()>& step) {
  std::promise<void> done;
  auto finished = done.get_future();
  environment_.mainLoop->perform([&] {
    try {
      step();
      done.set_value();
    } catch (...) {
      // Carries the exception to the waiting thread, where get() rethrows it, instead of letting
      // it unwind into the run loop.
      done.set_exception(std::current_exception());
    }
  });
  finished.get();
}

void ActionViewController::resetProgressOnMain(double maxValue) {
  performOnMain([&] {
    if (auto* progress = progressIndicator()) {
      // The value drops to 0 before the maximum changes, so going from 5 of 5 to a maximum of 3
      // never shows 5 of 3.
      progress->setDoubleValue(0);
      progress->setMaxValue(maxValue);
    }
  });
}

void ActionViewController::logOnMain(const StyledText& text) {
  performOnMain([&] {
    if (auto* log = textView()) log->appendStatus(text);
  });
}

void ActionViewController::incrementProgressOnMain() {
  performOnMain([&] {
    if (auto* progress = progressIndicator()) progress->incrementBy(1);
  });
}

std::function<void(std::int64_t, std::int64_t)> ActionViewController::pageCompletionLogger(const std::string& name) {
  // The index counts from 0, so index 0 of 3 logs "Page 1 / 3". The callback holds a bare this and
  // must not outlive the controller.
  return [this, name](std::int64_t pageIndex, std::int64_t pageCount) {
    logOnMain(StyledText::small("Page " + std::to_string(pageIndex + 1) + " / " + std::to_string(pageCount) + " of " +
                                name + " completed.\n"));
  };
}

void ActionViewController::completeRequestOnMain(const ExtensionItem& outputItem, const std::stop_token& stopToken,
                                                 const std::function<void()>& finalStep) {
  performOnMain([&] {
    if (stopToken.stop_requested()) return;
    finalStep();
    if (auto* context = extensionContext()) context->completeRequestReturningItems({outputItem});
  });
}

void ActionViewController::checkCancellation(const std::stop_token& stopToken) {
  if (stopToken.stop_requested()) throw CancellationError();
}

void ActionViewController::cancelProcessingTask() {
  // Asks for the stop without joining: the worker may be waiting in performOnMain for the very
  // loop this runs on.
  if (processingTask_) processingTask_->request_stop();
}

void ActionViewController::viewWillDisappear() { cancelProcessingTask(); }

void ActionViewController::send() {
  // The stop comes first, so a completion step still queued on the main loop finds it and leaves
  // the request alone.
  cancelProcessingTask();
  if (extensionContext()) extensionContext()->completeRequestReturningItems(extensionContext()->inputItems());
}

void ActionViewController::cancel() {
  cancelProcessingTask();
  if (extensionContext()) {
    extensionContext()->cancelRequestWithError({std::string(kCocoaErrorDomain), kUserCancelledErrorCode, std::nullopt});
  }
}

void ActionViewController::cancelWithMessage(const std::string& message) {
  if (textView()) textView()->appendStatus(StyledText::bold("*** " + message + "\n"));
  if (extensionContext()) {
    // Domain and code equal those of cancel(); only the message tells the two apart.
    extensionContext()->cancelRequestWithError({std::string(kCocoaErrorDomain), kUserCancelledErrorCode, message});
  }
}

}  // namespace zyvocr
