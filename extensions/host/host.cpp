#include "extensions/host/host.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>

#include <pthread.h>

#include "extensions/host/delivery.h"
#include "extensions/host/notification.h"
#include "extensions/host/stderr_window.h"
#include "base/tempfile/claimed_folders.h"
#include "base/tempfile/pending_files.h"
#include "extensions/shared/file_intake.h"

namespace zyvocr::extension_host {

namespace {

using namespace std::chrono_literals;

// How often the host looks whether a cancelled task has wound down.
constexpr auto kIdlePoll = 10ms;
// How long a window signal (cancel, close) leaves the action to wind down by itself before the
// program ends anyway: a page being drawn or recognised looks at no cancellation until it is done,
// and a signal must end the action within a second or two whatever it is doing.
constexpr auto kSignalGrace = 1s;

sigset_t windowSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGHUP);
  return set;
}

// Turns the window signals into the host's actions. The signals are blocked in every thread
// (threads started later inherit the mask; child programs start with an empty one) and taken by
// one waiting thread, so no handler ever runs inside other code.
class WindowSignals {
 public:
  explicit WindowSignals(ActionHost& host) {
    const sigset_t set = windowSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::jthread([&host, set](std::stop_token stop) {
      const timespec interval{0, 100'000'000};
      std::optional<std::chrono::steady_clock::time_point> deadline;
      while (!stop.stop_requested()) {
        const int signal = ::sigtimedwait(&set, nullptr, &interval);
        if (signal == SIGINT) host.cancel();
        if (signal == SIGUSR1) host.send();
        // The terminal or session that started the action went away: as closing the window.
        if (signal == SIGTERM || signal == SIGHUP) host.closeWindow();
        if ((signal == SIGINT || signal == SIGTERM || signal == SIGHUP) && !deadline) {
          deadline = std::chrono::steady_clock::now() + kSignalGrace;
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline && !stop.stop_requested()) {
          // Still busy: what it was making goes with it, and the request ends unanswered (the
          // window closed before the request ended). Folders another thread still writes into are
          // removed all the same; a run that finds one left behind removes it.
          base::tempfile::removePendingFiles();
          base::tempfile::removeClaimedFolders();
          std::_Exit(2);
        }
      }
    });
  }
  // The signals stay blocked: one that comes after the request ended is moot, and must not end
  // the program in place of its exit status.
  ~WindowSignals() {
    waiter_.request_stop();
    waiter_.join();
  }
  WindowSignals(const WindowSignals&) = delete;
  WindowSignals& operator=(const WindowSignals&) = delete;

 private:
  std::jthread waiter_;
};

}  // namespace

std::vector<ExtensionItem> selectionItems(const std::vector<std::string>& files) {
  ExtensionItem item;
  for (const auto& file : files) item.attachments.push_back(ItemProvider::forFile(file));
  return {std::move(item)};
}

int exitStatus(const std::optional<ExtensionRequest::Outcome>& outcome) {
  if (!outcome) return 2;
  if (std::holds_alternative<std::vector<ExtensionItem>>(*outcome)) return 0;
  return std::get<RequestError>(*outcome).localizedDescription ? 1 : 2;
}

ActionHost::ActionHost(std::vector<ExtensionItem> inputItems, ActionViewController::Environment environment,
                       const ControllerFactory& makeController)
    : request_(std::move(inputItems), [this] { stopWhenIdle(); }) {
  environment.mainLoop = &mainLoop_;
  environment.extensionContext = &request_;
  controller_ = makeController(environment);
}

std::optional<ExtensionRequest::Outcome> ActionHost::run() {
  mainLoop_.post([this] {
    controller_->loadView();
    controller_->viewDidLoad();
  });
  mainLoop_.run();
  return request_.outcome();
}

void ActionHost::cancel() {
  cancelledOrClosed_ = true;
  mainLoop_.post([this] { controller_->cancel(); });
}

void ActionHost::send() {
  mainLoop_.post([this] { controller_->send(); });
}

void ActionHost::closeWindow() {
  cancelledOrClosed_ = true;
  mainLoop_.post([this] {
    controller_->viewWillDisappear();
    stopWhenIdle();
  });
}

std::string ActionHost::completionSummary() const { return controller_->completionSummary(); }

void ActionHost::stopWhenIdle() {
  if (!controller_->isProcessing()) {
    mainLoop_.stop();
    return;
  }
  mainLoop_.scheduleTimer(kIdlePoll, [this] { stopWhenIdle(); });
}

std::string savedSummary(const std::vector<std::string>& saved) {
  if (saved.empty()) return {};
  std::string names;
  for (const auto& path : saved) names += (names.empty() ? "" : ", ") + escapedControlCharacters(zyvDisplayName(path));
  return "Saved " + names;
}

std::string completionNotice(const std::string& summary, const std::vector<std::string>& saved) {
  const std::string savedText = savedSummary(saved);
  if (summary.empty()) return savedText;
  return savedText.empty() ? summary : summary + "\n" + savedText;
}

int runActionProgram(int argc, char** argv, const BundleInfo& info, const ControllerFactory& makeController) {
  const std::vector<std::string> files(argv + 1, argv + argc);
  auto items = selectionItems(files);
  const bool notify = notifiesOutcome();
  if (!files.empty() && !info.activationRule.accepts(items)) {
    std::fprintf(stderr, "usage: %s FILE... (%s)\n", info.bundleExecutable.c_str(),
                 info.activationRule.selectionDescription.c_str());
    if (notify) showNotification(info, "This action takes " + info.activationRule.selectionDescription + ".");
    return kRefusedSelectionStatus;
  }
  StderrTextView textView;
  StderrProgressIndicator progressIndicator;
  ActionViewController::Environment environment;
  environment.bundleInfo = info;
  environment.textView = &textView;
  environment.progressIndicator = &progressIndicator;
  ActionHost host(std::move(items), environment, makeController);
  const WindowSignals signals(host);
  const auto outcome = host.run();
  int status = exitStatus(outcome);
  std::vector<std::string> saved;
  if (status == 0) {
    status = deliverOutputs(std::get<std::vector<ExtensionItem>>(*outcome), host.cancelledOrClosed(), textView, saved);
  }
  if (notify) {
    // A user's own cancel needs no news; a failure shows its line, and what was saved before it.
    std::string notice;
    if (status == 0) notice = completionNotice(host.completionSummary(), saved);
    if (status == 1) notice = completionNotice(textView.lastFailureLine(), saved);
    if (!notice.empty()) showNotification(info, notice);
  }
  return status;
}

}  // namespace zyvocr::extension_host
