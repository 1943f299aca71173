#include "platform/appkit/pasteboard.h"

#include <chrono>
#include <cstdlib>

#include "base/process/process.h"

namespace zyvocr::platform::appkit {

namespace process = base::process;
using namespace std::chrono_literals;

namespace {

// Setting the clipboard takes the tool a moment; one that hangs (a display that never answers)
// must not hold the caller.
constexpr std::chrono::milliseconds kToolTimeout = 20s;

// The tool hands its contents to a background copy of itself and exits; that copy keeps the
// standard streams it inherited, so waiting for them to close would wait for the clipboard to
// change hands.
constexpr std::chrono::milliseconds kDrainAfterExit = 100ms;

std::string firstLine(const std::string& text) {
  const auto end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

std::optional<std::vector<std::string>> clipboardCommand(bool waylandSession,
                                                         const std::function<bool(std::string_view)>& isInstalled) {
  std::vector<std::vector<std::string>> candidates;
  if (waylandSession) candidates.push_back({"wl-copy", "--type", "text/plain;charset=utf-8"});
  candidates.push_back({"xclip", "-selection", "clipboard", "-in"});
  candidates.push_back({"xsel", "--clipboard", "--input"});
  for (auto& candidate : candidates) {
    if (isInstalled(candidate.front())) return std::move(candidate);
  }
  return std::nullopt;
}

Pasteboard& Pasteboard::general() {
  static Pasteboard pasteboard;
  return pasteboard;
}

void Pasteboard::setString(const std::string& text) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const auto command = clipboardCommand(wayland != nullptr && *wayland != '\0', [](std::string_view name) {
    return process::findProgram(name).has_value();
  });
  if (!command) {
    throw PasteboardError("Could not copy the text to the clipboard. Install wl-clipboard, xclip or xsel and try again.");
  }
  process::SpawnOptions options;
  options.argv = *command;
  options.stdinBytes = text;
  options.stdoutMode = process::Stream::discard;
  process::WaitOptions wait;
  wait.timeout = kToolTimeout;
  wait.drainAfterExit = kDrainAfterExit;
  process::Result result;
  try {
    result = process::run(options, wait);
  } catch (const process::SpawnError& e) {
    throw PasteboardError("Could not copy the text to the clipboard: " + std::string(e.what()));
  }
  if (result.status.success() && !result.timedOut) return;
  std::string reason = firstLine(result.stderrBytes);
  if (reason.empty()) reason = result.timedOut ? "it did not finish" : result.status.describe();
  throw PasteboardError("Could not copy the text to the clipboard: " + command->front() + " failed (" + reason + ").");
}

}  // namespace zyvocr::platform::appkit
