#include "extensions/host/host.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include <pthread.h>

#include "extensions/host/delivery.h"
#include "extensions/host/stderr_window.h"

namespace zyvocr::extension_host {

namespace {

using namespace std::chrono_literals;

// How often the host looks whether a cancelled task has wound down.
constexpr auto kIdlePoll = 10ms;

sigset_t windowSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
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
      while (!stop.stop_requested()) {
        const int signal = ::sigtimedwait(&set, nullptr, &interval);
        if (signal == SIGINT) host.cancel();
        if (signal == SIGUSR1) host.send();
        if (signal == SIGTERM) host.closeWindow();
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

void ActionHost::stopWhenIdle() {
  if (!controller_->isProcessing()) {
    mainLoop_.stop();
    return;
  }
  mainLoop_.scheduleTimer(kIdlePoll, [this] { stopWhenIdle(); });
}

int runActionProgram(int argc, char** argv, const BundleInfo& info, const ControllerFactory& makeController) {
  const std::vector<std::string> files(argv + 1, argv + argc);
  auto items = selectionItems(files);
  if (!files.empty() && !info.activationRule.accepts(items)) {
    std::fprintf(stderr, "usage: %s FILE... (%s)\n", info.bundleExecutable.c_str(),
                 info.activationRule.selectionDescription.c_str());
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
  const int status = exitStatus(outcome);
  if (status != 0) return status;
  return deliverOutputs(std::get<std::vector<ExtensionItem>>(*outcome), host.cancelledOrClosed(), textView);
}

}  // namespace zyvocr::extension_host
