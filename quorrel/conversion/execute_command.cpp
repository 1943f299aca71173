#include "quorrel/conversion/execute_command.h"

#include <chrono>
#include <csignal>
#include <limits>
#include <optional>

#include "base/process/process.h"
#include "base/unicode/convert.h"
#include "quorrel/conversion/private_file.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

namespace {

using error::QuorrelError;
namespace process = zyvocr::base::process;

// A time-out too long for the clock means none.
std::optional<std::chrono::milliseconds> deadline_span(std::uint64_t timeout_ms) {
  using Rep = std::chrono::steady_clock::duration::rep;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::duration(std::numeric_limits<Rep>::max()) - now);
  if (timeout_ms > static_cast<std::uint64_t>(room.count())) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(timeout_ms));
}

}  // namespace

std::string execute_command(const std::string& program, const std::vector<std::string>& arguments,
                            std::uint64_t timeout_ms) {
  process::SpawnOptions options;
  options.argv.reserve(arguments.size() + 1);
  options.argv.push_back(program);
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.newProcessGroup = true;  // the default, stated: the clean-up below kills the group
  // LibreOffice's launcher forks the converter, which a parent-death signal would not reach: a guard
  // kills the whole group should we end first (a signal to the host, a crash, an exit mid-run).
  // The signal covers the moment before the guard is in place.
  options.groupEndsWithUs = true;
  options.parentDeathSignal = SIGKILL;

  std::optional<process::Child> child;
  try {
    child.emplace(process::Child::spawn(options));
  } catch (const process::SpawnError& e) {
    throw io_error(e.error());
  }
  process::WaitOptions wait;
  wait.timeout = deadline_span(timeout_ms);
  // LibreOffice's launcher forks the converter: whatever the group still holds once the child has
  // exited (or was stopped at the time-out) is killed before the child is reaped, while its
  // process id still names the group.
  const pid_t group = child->pid();
  wait.beforeReap = [group] { ::kill(-group, SIGKILL); };
  wait.killGrace = std::chrono::milliseconds(500);
  const process::Result result = child->communicate(wait);
  if (result.timedOut) {
    throw QuorrelError(QuorrelError::Kind::Conversion, "Command timed out after " + std::to_string(timeout_ms) + "ms");
  }
  if (!result.status.success()) {
    throw QuorrelError(QuorrelError::Kind::Conversion, "Command failed: " + zyvocr::base::unicode::wellFormedUTF8(result.stderrBytes));
  }
  return zyvocr::base::unicode::wellFormedUTF8(result.stdoutBytes);
}

}  // namespace quorrel::conversion
