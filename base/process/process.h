// Child processes without a shell: posix_spawn with an argv, optional stdin bytes, captured
// stdout/stderr (poll-driven, so large outputs never deadlock), environment overrides, its own
// process group, and timed waits that stop the whole group (SIGTERM, then SIGKILL after a grace).
//
// Running children are registered so that our SIGTERM/SIGINT/SIGHUP handler (see
// installTerminationHandlers) stops their groups before we die. A child can also have a guard that
// kills its whole group when we end in any way, handlers or not (SpawnOptions::groupEndsWithUs).
//
// SIGPIPE: writing a child's stdin after it closed it gives EPIPE (the write stops, the rest of the
// input is dropped); SIGPIPE is blocked for the calling thread only around that write, and a
// SIGPIPE it raised is consumed, so the process-wide disposition is never changed.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace zyvocr::base::process {

// A program that could not be started. what() says which and why.
class SpawnError : public std::runtime_error {
 public:
  SpawnError(const std::string& message, int error) : std::runtime_error(message), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// capture: a pipe read by communicate(); descriptor: the open descriptor given in the options.
enum class Stream { capture, inherit, discard, descriptor };

struct SpawnOptions {
  // argv[0] is what the program sees as its name; it is also the program to run unless
  // `executable` is given. A name without a slash is looked up on PATH (the child's PATH when
  // overridden).
  std::vector<std::string> argv;
  std::optional<std::string> executable;
  // Overrides of the inherited environment; a value of nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> environment;
  bool clearEnvironment = false;
  // Bytes for stdin; without them stdin is /dev/null.
  std::optional<std::string> stdinBytes;
  Stream stdoutMode = Stream::capture;
  Stream stderrMode = Stream::capture;
  // For Stream::descriptor: where the child's output goes (the caller keeps and closes it).
  int stdoutDescriptor = -1;
  int stderrDescriptor = -1;
  std::optional<std::filesystem::path> workingDirectory;
  // Own process group (pgid = pid): the group is signalled on time-out and by our handlers.
  bool newProcessGroup = true;
  // Sent to the child by the kernel when the thread that started it ends, so a child outlives
  // no crash or SIGKILL of ours. posix_spawn cannot ask for it: such a child is started with fork
  // and exec instead, with the same descriptors, folder, group and signal defaults.
  std::optional<int> parentDeathSignal;
  // A guard process watches over the child's group (needs newProcessGroup): when we end, however we
  // end (a signal without handlers, a crash, an exit while the child runs), it kills the whole group
  // with SIGKILL, the helpers the child forked included, which a parent-death signal never reaches.
  // Once the child has been waited for, the guard kills what its group still holds and ends. The
  // guard is this process forked without exec: it holds none of our descriptors but the one it
  // watches, ignores SIGINT, SIGTERM, SIGHUP and SIGQUIT, and stays in the group it guards (so
  // signalling the group reaches it, and the group's id is not reused while it lives).
  bool groupEndsWithUs = false;
};

struct ExitStatus {
  bool exited = false;  // true: `code` holds the exit code; false: killed by `signal`
  int code = 0;
  int signal = 0;
  bool success() const { return exited && code == 0; }
  // "exit code 3" or "signal 9 (Killed)".
  std::string describe() const;
};

struct Result {
  ExitStatus status;
  std::string stdoutBytes;
  std::string stderrBytes;
  bool timedOut = false;
};

struct WaitOptions {
  // No time-out when absent.
  std::optional<std::chrono::milliseconds> timeout;
  // Time between SIGTERM and SIGKILL on time-out.
  std::chrono::milliseconds killGrace{2000};
  // Captured output beyond this many bytes per stream is dropped (the stream is still drained).
  std::size_t maxOutputBytes = std::size_t{256} << 20;
  // After the child exits, pipes still held open by its own children are read until they close,
  // the time-out, or this long without data.
  std::chrono::milliseconds drainAfterExit{500};
  // Called by communicate() once the child has exited and before it is reaped, while its process
  // id cannot yet be given to another process: whoever signals the child by that id (a signal
  // handler) forgets it here, so no signal meant for the child reaches a stranger.
  std::function<void()> beforeReap = nullptr;
};

// A started child. Its destructor kills the group (SIGKILL) and reaps it when it was not waited for.
class Child {
 public:
  // Throws SpawnError.
  static Child spawn(const SpawnOptions& options);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // Writes stdin, reads the captured streams and waits for the exit, stopping the group on time-out.
  // Call once.
  Result communicate(const WaitOptions& options = {});
  // Sends a signal to the child's group (or the child alone without its own group).
  void signal(int signalNumber) const;
  // Waits up to `limit` for the child to exit, without signalling it; its status once it has
  // exited (and is reaped), nothing while it still runs. Captured output is not read meanwhile.
  std::optional<ExitStatus> waitFor(std::chrono::milliseconds limit);
  // Lets the child go: it keeps running after this object and after us, out of reach of our
  // termination handlers, and nobody waits for it.
  void release();

 private:
  Child() = default;
  void reap(int status);
  // Ends the guard's watch and waits for it (it kills what the group still holds first).
  void releaseGuard();
  pid_t pid_ = -1;
  bool ownGroup_ = false;
  bool reaped_ = false;
  pid_t guardPid_ = -1;
  int lifelineFd_ = -1;  // its write end; the guard acts when it closes
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  std::string stdinBytes_;
};

// Spawn, feed, capture and wait in one call.
Result run(const SpawnOptions& options, const WaitOptions& wait = {});

// Convenience: run argv with optional stdin bytes and time-out.
Result executeAndWait(const std::vector<std::string>& argv, std::optional<std::string> stdinBytes = std::nullopt,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The executable file a name runs: a name containing a slash is checked as is; otherwise each PATH
// entry (an empty entry is the current folder) is tried. Nothing when not found or not executable.
std::optional<std::filesystem::path> findProgram(std::string_view name);
std::optional<std::filesystem::path> findProgram(std::string_view name, std::string_view pathVariable);

// Installs handlers for SIGTERM, SIGINT and SIGHUP that send the same signal to every registered
// child group and remove the pending temporary files (base/tempfile/pending_files.h), then restore
// the default action and re-raise it. Call once at start-up in programs
// that start children; handlers installed by others are replaced.
void installTerminationHandlers();

// Signals every registered child group. Async-signal-safe.
void signalRegisteredChildren(int signalNumber);

}  // namespace zyvocr::base::process
