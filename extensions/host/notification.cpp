/*
 * Decides whether the outcome needs a desktop notification and shows it by running notify-send,
 * with a time limit and its output discarded.
 */
#include "extensions/host/notification.h"

#include <chrono>
#include <exception>

#include <unistd.h>

#include "base/process/process.h"
#include "extensions/shared/markup.h"

namespace zyvocr::extension_host {

namespace {

using namespace std::chrono_literals;

constexpr auto kNotificationTimeout = 5s;

}  // namespace

// Compares with 1 because isatty returns 0 for a closed descriptor too, which then also counts as
// no terminal.
bool notifiesOutcome() { return ::isatty(STDERR_FILENO) != 1; }

void showNotification(const BundleInfo& info, const std::string& body) {
  base::process::SpawnOptions options;
  options.argv = {"notify-send", "--app-name=" + info.bundleDisplayName,
                  "--hint=string:desktop-entry:" + info.bundleIdentifier, info.bundleDisplayName,
                  markupEscaped(body)};
  options.stdoutMode = base::process::Stream::discard;
  options.stderrMode = base::process::Stream::discard;
  // The caller blocks here before the program can return its exit status, so the wait needs a
  // limit.
  base::process::WaitOptions wait;
  wait.timeout = kNotificationTimeout;
  try {
    (void)base::process::run(options, wait);
  } catch (const std::exception&) {
    // No notification tool: the log on standard error is all there is.
  }
}

}  // namespace zyvocr::extension_host
