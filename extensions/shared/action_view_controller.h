// The controller every file action shares: it writes the header and version lines, takes the
// selected files from the host's request, runs one cancellable processing task over them, and ends
// the request by completing it with one returned item or cancelling it with a message. Each action
// supplies its texts and the body of the task.
//
// Threads: the lifecycle operations and the actions (send, cancel) run on the main run loop. The
// processing task runs on a thread of its own and does every log, progress and request step on the
// main run loop, waiting for it; cancelling the task stops it at its next check.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "extensions/shared/action_view.h"
#include "extensions/shared/bundle_info.h"
#include "extensions/shared/extension_context.h"
#include "extensions/shared/extension_settings.h"
#include "platform/appkit/run_loop.h"

namespace zyvocr {

class ActionViewController : public std::enable_shared_from_this<ActionViewController> {
 public:
  struct Environment {
    platform::appkit::RunLoop* mainLoop = nullptr;  // required
    ExtensionContext* extensionContext = nullptr;
    BundleInfo bundleInfo;
    TextView* textView = nullptr;                    // the log (myTextView)
    ProgressIndicator* progressIndicator = nullptr;  // the progress bar
    // The settings of the invocation; ZyvOCRActionExtensionSettings::load() when unset.
    std::function<ZyvOCRActionExtensionSettings()> loadSettings;
  };

  // Make controllers with std::make_shared: the processing task holds on to its controller.
  explicit ActionViewController(Environment environment);
  virtual ~ActionViewController();
  ActionViewController(const ActionViewController&) = delete;
  ActionViewController& operator=(const ActionViewController&) = delete;

  std::string nibName() const { return "ActionViewController"; }
  // Writes the bold header and the version line ("??" for each missing version string).
  void loadView();
  // Refuses a request without an extension item holding attachments; otherwise writes
  // "Opening <n> files..." (when the action does) and starts the processing task.
  void viewDidLoad();
  // The view is closing: cancels the processing task; the request is left to the host.
  void viewWillDisappear();
  // Cancels the task and completes the request with the host's own input items.
  void send();
  // Cancels the task and cancels the request as a user cancel (code 3072, no message).
  void cancel();
  // Shows "*** <message>" in bold and cancels the request with the message.
  void cancelWithMessage(const std::string& message);

  // True from the start of the processing task until it has ended. Main thread.
  bool isProcessing() const { return processingTask_ != nullptr; }

  // What a completed request tells the user beyond its saved outputs ("Copied 12 characters"),
  // shown as a notification outside a terminal; empty when it has nothing to say. Main thread.
  virtual std::string completionSummary() const { return {}; }

 protected:
  // The bold header, without its line break.
  virtual std::string header() const = 0;
  // The message that refuses a request without files.
  virtual std::string refusalMessage() const = 0;
  virtual bool logsOpeningLine() const { return true; }

  // The action's work over the files, in natural order, on the processing thread. A
  // CancellationError ends the task quietly; any other exception cancels the request with its
  // message. The output item starts with the input attachments.
  virtual void runBody(const std::vector<std::string>& urls, const ZyvOCRActionExtensionSettings& settings,
                       ExtensionItem& outputItem, std::stop_token stopToken) = 0;

  // Each attachment loaded as a local file, one after another, in natural order; the first
  // failure fails the whole call.
  std::vector<std::string> loadURLs(const std::vector<ItemProvider>& attachments) const;

  // Runs `step` on the main run loop and waits for it; its exception comes back here.
  void performOnMain(const std::function<void()>& step);
  static void checkCancellation(const std::stop_token& stopToken);

  // Steps of a processing task, each on the main run loop (waiting for it): the progress bar reset
  // to 0 of `maxValue`; a log line; the progress bar advanced by one.
  void resetProgressOnMain(double maxValue);
  void logOnMain(const StyledText& text);
  void incrementProgressOnMain();
  // The page callback that logs "Page <n> / <count> of <name> completed.".
  std::function<void(std::int64_t pageIndex, std::int64_t pageCount)> pageCompletionLogger(const std::string& name);
  // The task's last step: unless it was cancelled meanwhile (the cancel already ended the request),
  // `finalStep` runs, then the request completes returning the output item alone.
  void completeRequestOnMain(const ExtensionItem& outputItem, const std::stop_token& stopToken,
                             const std::function<void()>& finalStep);

  TextView* textView() const { return environment_.textView; }
  ProgressIndicator* progressIndicator() const { return environment_.progressIndicator; }
  ExtensionContext* extensionContext() const { return environment_.extensionContext; }

 private:
  void process(const std::vector<ItemProvider>& attachments, ExtensionItem& outputItem, std::stop_token stopToken);
  void cancelProcessingTask();

  Environment environment_;
  std::unique_ptr<std::jthread> processingTask_;
};

}  // namespace zyvocr
