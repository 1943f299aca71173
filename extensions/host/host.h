// The host of a file action on Linux, shared by the action programs: `<Action> FILE...` stands for
// the file manager that offers the action for a selection and shows its window.
//
// The selected files become one extension item with one attachment per file. A selection the
// action's activation rule refuses is turned away before any controller runs (status 64, one
// usage line): the file manager would not have offered the action for it. An empty selection (the
// action started without files) goes to the controller, which refuses it itself.
//
// The window is standard error: log lines (bold ones in bold on a terminal) and the progress bar as
// "progress <value>/<max>" lines. The window's buttons and closing are signals: SIGINT is the
// cancel button, SIGUSR1 the send action, SIGTERM and SIGHUP close the window; an action still
// busy a second after SIGINT, SIGTERM or SIGHUP is ended there and then (status 2), its
// unfinished outputs removed, whatever it was doing (a page being drawn or recognised looks at no
// cancellation until it is done). When standard
// error is not a terminal (a file manager started the action), the outcome is also shown as a
// desktop notification (notification.h): what was copied or saved, the failure line, or the
// refused selection.
//
// When the request completes, its outputs are saved beside the selected files they were made
// from (delivery.h), as the file manager does; cancelling meanwhile stops that.
//
// Exit status: 0 when the request completes and its outputs are saved, 1 when it is cancelled with
// a message (shown after "*** ") or an output cannot be saved (those saved before stay), 2 on a
// user cancel or when the window closed before the request ended or its outputs were saved (those
// saved before stay), 64 for a refused selection.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/shared/action_view_controller.h"
#include "extensions/shared/bundle_info.h"
#include "extensions/shared/extension_context.h"
#include "platform/appkit/run_loop.h"

namespace zyvocr::extension_host {

inline constexpr int kRefusedSelectionStatus = 64;

using ControllerFactory =
    std::function<std::shared_ptr<ActionViewController>(const ActionViewController::Environment& environment)>;

// The selection as the host's request holds it: one item, one attachment per file, in order.
std::vector<ExtensionItem> selectionItems(const std::vector<std::string>& files);

// 0 completed, 1 cancelled with a message, 2 cancelled without one or not ended.
int exitStatus(const std::optional<ExtensionRequest::Outcome>& outcome);

// Runs one request through a controller on the calling thread, which becomes the main thread.
class ActionHost {
 public:
  // `environment` supplies the bundle information, the views and the settings loader; the host
  // fills in its main loop and the request.
  ActionHost(std::vector<ExtensionItem> inputItems, ActionViewController::Environment environment,
             const ControllerFactory& makeController);
  ActionHost(const ActionHost&) = delete;
  ActionHost& operator=(const ActionHost&) = delete;

  // Loads the view, starts the controller and runs the main loop until the request has ended, or
  // the window was closed, and the processing task is over. Returns how the request ended
  // (nothing when the window closed first). Call once.
  std::optional<ExtensionRequest::Outcome> run();

  // The window's actions, from any thread; each runs on the main loop.
  void cancel();
  void send();
  void closeWindow();

  // The controller's word on a completed request (completionSummary). Call after run().
  std::string completionSummary() const;

  // True once the window was cancelled or closed: it also stops the saving of outputs.
  const std::atomic<bool>& cancelledOrClosed() const { return cancelledOrClosed_; }

 private:
  void stopWhenIdle();

  platform::appkit::RunLoop mainLoop_;
  ExtensionRequest request_;
  std::shared_ptr<ActionViewController> controller_;
  std::atomic<bool> cancelledOrClosed_{false};
};

// The whole program: files from the arguments, the rule checked, the window on standard error,
// signals as the window's actions; returns the exit status.
int runActionProgram(int argc, char** argv, const BundleInfo& info, const ControllerFactory& makeController);

}  // namespace zyvocr::extension_host
