/*
 * Starts programs with a chosen environment, streams and process group, feeds their input,
 * collects their output and reports how they ended. A spawn goes through posix_spawn, or through a
 * fork of its own when a parent death signal is asked for, and yields a Child that owns the
 * process id and our pipe ends. One poll loop then serves the pipes, the time-out and the exit,
 * while the destructor kills and reaps a child that was not waited for. Children with their own
 * group also stand in a process-wide table, from which the termination handler passes signals on.
 */
#include "base/process/process.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/tempfile/pending_files.h"

extern char** environ;

namespace zyvocr::base::process {
namespace {

using Clock = std::chrono::steady_clock;

// ---- registry of running child groups (read by signal handlers) ----------------------------

constexpr std::size_t kRegistrySlots = 512;
// Zero marks a free slot. A fixed array of atomics lets a signal handler walk the table without
// taking a lock or allocating, which could hang if the signal interrupted the holder.
std::array<std::atomic<pid_t>, kRegistrySlots> registry{};

// Claims the first free slot by swapping 0 for the id in one atomic step, so two threads that
// spawn at once cannot take the same slot.
void registerChild(pid_t pid) {
  for (auto& slot : registry) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, pid)) return;
  }
  // Full: the child still runs and is waited for; only the signal-time stop misses it.
}

// An id that is not in the table changes nothing, which covers a child that found the table full.
void unregisterChild(pid_t pid) {
  for (auto& slot : registry) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

void terminationHandler(int signalNumber) {
  int savedErrno = errno;
  signalRegisteredChildren(signalNumber);
  // Files made for an answer the reader will now never get.
  tempfile::removePendingFiles();
  // With the default action back in place, the raised signal ends this process, so whoever waits
  // for it sees a death by signal and not an exit code. The signal is blocked while its own
  // handler runs and takes effect on return.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
  errno = savedErrno;
  ::raise(signalNumber);
}

// ---- helpers -------------------------------------------------------------------------------

ExitStatus exitStatusOf(int waitStatus) {
  // The code is set only for a normal exit and the signal only for a death by signal, so callers
  // look at exited first.
  ExitStatus status;
  if (WIFEXITED(waitStatus)) {
    status.exited = true;
    status.code = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    status.signal = WTERMSIG(waitStatus);
  }
  return status;
}

struct Pipe {
  fs::UniqueFd read;
  fs::UniqueFd write;
};

Pipe makePipe() {
  int fds[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile. A stray copy of a write
  // end would hold back the end of file the reader waits for.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw SpawnError(std::string("cannot create a pipe: ") + std::strerror(errno), errno);
  return Pipe{fs::UniqueFd(fds[0]), fs::UniqueFd(fds[1])};
}

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Starts from our own variables unless told to clear them, then applies the options on top: a
// value sets or replaces, an empty optional removes. The map leaves one entry per name.
std::vector<std::string> buildEnvironment(const SpawnOptions& options) {
  std::map<std::string, std::string> variables;
  if (!options.clearEnvironment) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      std::size_t eq = text.find('=');
      if (eq == std::string_view::npos) continue;
      variables.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> out;
  out.reserve(variables.size());
  for (const auto& [name, value] : variables) out.push_back(name + "=" + value);
  return out;
}

std::optional<std::string> variableIn(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    // The size test comes first so that the index of the '=' is in range. Testing for '=' keeps
    // PATH from matching an entry such as PATHS=x.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

bool isExecutableFile(const std::filesystem::path& path) {
  // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
  // because folders usually carry the execute bit too.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Writes without letting SIGPIPE kill us: the signal is blocked for this thread during the write
// and a SIGPIPE raised by it is consumed before unblocking. Returns the write's result and errno.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size, int& error) {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was pending before the write is not ours to swallow, so it is left for whoever
  // expects it.
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n = ::write(fd, data, size);
  error = errno;
  if (n < 0 && error == EPIPE && !alreadyPending) {
    // A zero time-out makes sigtimedwait take the pending signal or return at once, so this cannot
    // block.
    timespec zero{};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

// Gives a descriptor that becomes readable when the process ends, or -1 where the system has no
// such call; communicate then falls back to short polling intervals.
int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Less than a full millisecond counts as 0, and long waits are cut to one minute so the value fits
// poll's int. Callers loop and compute the rest again, so a cut wait only means an extra round.
int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60000 ? 60000 : static_cast<int>(left);
}

// The signals a child starts with at their default action, whatever we ignore or handle.
constexpr std::array<int, 8> kDefaultedSignals{SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2};

// What the forked child does before exec, prepared in full beforehand: between fork and exec only
// async-signal-safe calls may run.
struct ForkPlan {
  // The pointers are borrowed; the strings and arrays behind them must live until forkAndExec
  // returns.
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  std::array<int, 3> descriptors{-1, -1, -1};  // for 0, 1, 2; -1: inherited
  const char* workingDirectory = nullptr;
  bool newProcessGroup = true;
  int parentDeathSignal = 0;
};

// Sends the errno to the waiting parent. _exit skips the exit handlers and the flushing of stdio
// buffers, which are copies of the parent's and would otherwise run or be written twice.
[[noreturn]] void reportChildFailure(int errorPipe, int error) {
  (void)!::write(errorPipe, &error, sizeof error);
  ::_exit(127);
}

// Starts the plan's program; a failure before or at exec is thrown with its errno.
pid_t forkAndExec(const ForkPlan& plan) {
  // This pipe tells a failed start from a good one. A successful exec closes the write end through
  // close-on-exec and the parent reads 0 bytes; a failure sends one int with the errno.
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) throw SpawnError(std::string("cannot create a pipe: ") + std::strerror(errno), errno);
  fs::UniqueFd errorRead(errorPipe[0]);
  fs::UniqueFd errorWrite(errorPipe[1]);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw SpawnError(std::string("cannot start ") + plan.program + ": " + std::strerror(errno), errno);
  if (pid == 0) {
    if (plan.newProcessGroup) ::setpgid(0, 0);
    // Linux ties this signal to the thread that forked, so it also arrives when that thread ends
    // while the process lives on. A value of 0 switches it off.
    if (::prctl(PR_SET_PDEATHSIG, plan.parentDeathSignal) != 0) reportChildFailure(errorPipe[1], errno);
    // The parent may have died before the request took effect.
    if (::getppid() != parent) ::_exit(127);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Exec resets handled signals by itself, but an ignored signal stays ignored in the new
    // program unless it is reset here.
    for (int signalNumber : kDefaultedSignals) ::sigaction(signalNumber, &action, nullptr);
    // The signal mask also survives exec, so a signal blocked in the calling thread would stay
    // blocked in the program.
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    for (int target = 0; target < 3; ++target) {
      const int fd = plan.descriptors[static_cast<std::size_t>(target)];
      if (fd < 0) continue;
      // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so the
      // flag is cleared by hand; a real dup2 yields a copy without it.
      if (fd == target) {
        ::fcntl(fd, F_SETFD, 0);
      } else if (::dup2(fd, target) < 0) {
        reportChildFailure(errorPipe[1], errno);
      }
    }
    if (plan.workingDirectory != nullptr && ::chdir(plan.workingDirectory) != 0) reportChildFailure(errorPipe[1], errno);
    ::execve(plan.program, plan.argv, plan.envp);
    // execve returns only when it failed.
    reportChildFailure(errorPipe[1], errno);
  }
  // Set from both sides, so the group exists whichever runs first.
  if (plan.newProcessGroup) ::setpgid(pid, pid);
  // Our own copy of the write end has to go before the read, or the read would never see the end
  // of file after a successful exec.
  errorWrite.reset();
  int error = 0;
  ssize_t n = 0;
  do {
    n = ::read(errorRead.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  // A full int means that the start failed. The child has exited or is about to, and is collected
  // here so that it does not linger as a zombie.
  if (n == static_cast<ssize_t>(sizeof error)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw SpawnError(std::string("cannot start ") + plan.program + ": " + std::strerror(error), error);
  }
  return pid;
}

// The guard of a child's group (SpawnOptions::groupEndsWithUs), forked without exec: only
// async-signal-safe calls run in it. It keeps the lifeline's read end alone, reads until every
// write end is closed (we closed ours, or we are gone), then kills the group, itself included.
// Returns the guard's process id in the parent, -1 when it cannot be forked.
pid_t startGroupGuard(pid_t group, int lifeline) {
  const pid_t pid = ::fork();
  // The parent leaves here with the id or -1; the rest of the function runs only in the guard.
  if (pid != 0) return pid;
  ::setpgid(0, group);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  // Drops the handlers inherited from us, which would otherwise act on our tables inside the
  // guard. The calls for SIGKILL and SIGSTOP fail, which does no harm.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) ::sigaction(signalNumber, &action, nullptr);
  action.sa_handler = SIG_IGN;
  // The guard is a member of the group it watches, so it ignores the signals that ask the group to
  // stop. It has to outlast a SIGTERM that some members may survive.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(signalNumber, &action, nullptr);
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  // Nothing else of ours stays open in it: no lock, no pipe a reader waits on for its end.
  constexpr int kLifeline = 3;
  if (lifeline != kLifeline && ::dup2(lifeline, kLifeline) < 0) {
    ::kill(-group, SIGKILL);
    ::_exit(1);
  }
  // The inherited copy of the lifeline's write end must be closed as well, or the guard would keep
  // its own pipe open and never read the end of file.
  for (int fd = 0; fd < kLifeline; ++fd) ::close(fd);
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, kLifeline + 1, ~0U, 0) != 0)
#endif
  {
    rlimit limit{};
    // Without close_range the descriptors are closed one by one up to the soft limit.
    const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    for (rlim_t fd = kLifeline + 1; fd < top; ++fd) ::close(static_cast<int>(fd));
  }
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(kLifeline, &byte, 1);
    // Nothing is written to the lifeline, so a read returns only for the end of file, an error or
    // an interruption; only the last of these is tried again.
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::kill(-group, SIGKILL);
  ::_exit(0);
}

}  // namespace

std::string ExitStatus::describe() const {
  if (exited) return "exit code " + std::to_string(code);
  const char* name = ::strsignal(signal);
  return "signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

std::optional<std::filesystem::path> findProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  return findProgram(name, path != nullptr ? std::string_view(path) : std::string_view("/usr/local/bin:/usr/bin:/bin"));
}

std::optional<std::filesystem::path> findProgram(std::string_view name, std::string_view pathVariable) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path candidate(name);
    return isExecutableFile(candidate) ? std::optional(candidate) : std::nullopt;
  }
  std::size_t pos = 0;
  // The <= lets a trailing colon yield one last empty entry: in "/bin:" the second round starts at
  // 5, the size, and finds an empty folder, which stands for the current one.
  while (pos <= pathVariable.size()) {
    std::size_t colon = pathVariable.find(':', pos);
    if (colon == std::string_view::npos) colon = pathVariable.size();
    std::string_view folder = pathVariable.substr(pos, colon - pos);
    std::filesystem::path candidate = (folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder)) / name;
    if (isExecutableFile(candidate)) return candidate;
    pos = colon + 1;
  }
  return std::nullopt;
}

void signalRegisteredChildren(int signalNumber) {
  for (auto& slot : registry) {
    pid_t pid = slot.load();
    // The test matters for free slots, since kill with 0 would signal our own group. A negative id
    // reaches the child's whole group.
    if (pid > 0) ::kill(-pid, signalNumber);
  }
}

void installTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = terminationHandler;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
}

Child Child::spawn(const SpawnOptions& options) {
  if (options.argv.empty()) throw SpawnError("no program given", EINVAL);
  const std::vector<std::string> environment = buildEnvironment(options);
  const std::string& name = options.executable ? *options.executable : options.argv.front();
  std::optional<std::filesystem::path> program;
  // The search uses the PATH the child will see, so an override in the options also decides which
  // program is found.
  if (auto childPath = variableIn(environment, "PATH")) {
    program = findProgram(name, *childPath);
  } else {
    program = findProgram(name, "/usr/local/bin:/usr/bin:/bin");
  }
  if (!program) throw SpawnError("program not found or not executable: " + name, ENOENT);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Destroys the spawn attributes and file actions on each way out, including the throws below.
  struct Cleanup {
    posix_spawn_file_actions_t* actions;
    posix_spawnattr_t* attributes;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(actions);
      posix_spawnattr_destroy(attributes);
    }
  } cleanup{&actions, &attributes};

  // The child's ends close when this function returns. From then on the child and its descendants
  // hold the only write ends, so reading ends when they are done.
  Pipe in;
  Pipe out;
  Pipe err;
  if (options.stdinBytes) {
    in = makePipe();
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
  } else {
    // Without input the child reads an immediate end of file instead of taking over our standard
    // input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  auto setUpOutput = [&](Stream mode, Pipe& pipe, int target) {
    if (mode == Stream::capture) {
      pipe = makePipe();
      posix_spawn_file_actions_adddup2(&actions, pipe.write.get(), target);
    } else if (mode == Stream::discard) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
  };
  setUpOutput(options.stdoutMode, out, STDOUT_FILENO);
  setUpOutput(options.stderrMode, err, STDERR_FILENO);
  for (const auto& [mode, descriptor, target] : {std::tuple{options.stdoutMode, options.stdoutDescriptor, STDOUT_FILENO},
                                                 std::tuple{options.stderrMode, options.stderrDescriptor, STDERR_FILENO}}) {
    if (mode != Stream::descriptor) continue;
    // This check also serves the fork path further down, where a negative descriptor would mean
    // "inherited" and send the output to our own stream.
    if (descriptor < 0) throw SpawnError("no descriptor given for the output of " + name, EBADF);
    posix_spawn_file_actions_adddup2(&actions, descriptor, target);
  }
  if (options.workingDirectory) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
  }

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.newProcessGroup) {
    flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group whose id is its own process id, which is why
    // -pid can address the group later.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attributes, &empty);
  // The child starts with default actions whatever we ignore or handle.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : kDefaultedSignals) sigaddset(&defaults, signalNumber);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  // The arrays only point into options.argv and environment, which outlive the start. Exec takes
  // char* for historical reasons, and the closing null marks the end of each list.
  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn has no setting for a parent death signal, so this case forks by hand and repeats
  // the same set-up through the plan.
  if (options.parentDeathSignal) {
    // These stay open until forkAndExec returns, because the plan holds only their numbers.
    fs::UniqueFd devNullIn;
    fs::UniqueFd devNullOut;
    ForkPlan plan;
    plan.program = program->c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.newProcessGroup = options.newProcessGroup;
    plan.parentDeathSignal = *options.parentDeathSignal;
    plan.workingDirectory = options.workingDirectory ? options.workingDirectory->c_str() : nullptr;
    if (options.stdinBytes) {
      plan.descriptors[0] = in.read.get();
    } else {
      devNullIn.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      plan.descriptors[0] = devNullIn.get();
    }
    for (const auto& [mode, pipe, descriptor, target] :
         {std::tuple{options.stdoutMode, &out, options.stdoutDescriptor, 1},
          std::tuple{options.stderrMode, &err, options.stderrDescriptor, 2}}) {
      // Stays -1 for a mode that none of the branches names, so that stream is inherited.
      int& slot = plan.descriptors[static_cast<std::size_t>(target)];
      if (mode == Stream::capture) {
        slot = pipe->write.get();
      } else if (mode == Stream::descriptor) {
        slot = descriptor;
      } else if (mode == Stream::discard) {
        if (!devNullOut) devNullOut.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        slot = devNullOut.get();
      }
    }
    pid = forkAndExec(plan);
  } else {
    int rc = posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), envp.data());
    // posix_spawn returns its error code and does not report it through errno.
    if (rc != 0) throw SpawnError("cannot start " + program->string() + ": " + std::strerror(rc), rc);
  }

  // From here on the Child owns the process, so a later throw kills and reaps it through the
  // destructor.
  Child child;
  child.pid_ = pid;
  child.ownGroup_ = options.newProcessGroup;
  if (child.ownGroup_) registerChild(pid);
  if (options.groupEndsWithUs && options.newProcessGroup) {
    Pipe lifeline = makePipe();
    const pid_t guard = startGroupGuard(pid, lifeline.read.get());
    if (guard < 0) {
      const int error = errno;
      throw SpawnError("cannot start the guard of " + name + ": " + std::strerror(error), error);  // ~Child kills it
    }
    child.guardPid_ = guard;
    // Only the write end is kept. The read end closes with the local pipe, since the guard has its
    // own copy.
    child.lifelineFd_ = lifeline.write.release();
  }
  if (options.stdinBytes) {
    child.stdinBytes_ = *options.stdinBytes;
    child.stdinFd_ = in.write.release();
    // poll reports room for some bytes, not for all of them. A blocking write of a large input
    // could stall here while the child stalls on output we are not reading.
    setNonBlocking(child.stdinFd_);
  }
  if (options.stdoutMode == Stream::capture) child.stdoutFd_ = out.read.release();
  if (options.stderrMode == Stream::capture) child.stderrFd_ = err.read.release();
  return child;
}

// Leaves the source without a process, guard or descriptors, so its destructor has nothing to kill
// or close.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      ownGroup_(other.ownGroup_),
      reaped_(std::exchange(other.reaped_, true)),
      guardPid_(std::exchange(other.guardPid_, -1)),
      lifelineFd_(std::exchange(other.lifelineFd_, -1)),
      stdinFd_(std::exchange(other.stdinFd_, -1)),
      stdoutFd_(std::exchange(other.stdoutFd_, -1)),
      stderrFd_(std::exchange(other.stderrFd_, -1)),
      stdinBytes_(std::move(other.stdinBytes_)) {}

// Kills a child that still runs and waits for it, so no zombie stays behind. The wait is short
// because SIGKILL cannot be caught.
Child::~Child() {
  for (int fd : {stdinFd_, stdoutFd_, stderrFd_}) {
    if (fd >= 0) ::close(fd);
  }
  if (pid_ > 0 && !reaped_) {
    signal(SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (ownGroup_) unregisterChild(pid_);
  }
  releaseGuard();
}

// The lifeline is closed before the wait: the guard reads until that happens, and waiting first
// would hang. Closing it makes a living guard kill the group and itself.
void Child::releaseGuard() {
  if (lifelineFd_ >= 0) ::close(std::exchange(lifelineFd_, -1));
  if (guardPid_ <= 0) return;
  int status = 0;
  while (::waitpid(guardPid_, &status, 0) < 0 && errno == EINTR) {
  }
  guardPid_ = -1;
}

void Child::signal(int signalNumber) const {
  // Once a child is reaped, its id may belong to a different process, so nothing is sent any more.
  if (pid_ <= 0 || reaped_) return;
  if (ownGroup_) {
    ::kill(-pid_, signalNumber);
  } else {
    ::kill(pid_, signalNumber);
  }
}

// Checks at short intervals until the limit; a limit of 0 checks once. It does not serve the
// pipes, so a child blocked on a full output pipe runs into the limit. Nothing is returned on a
// time-out, on a failed wait or when there is no child left to wait for.
std::optional<ExitStatus> Child::waitFor(std::chrono::milliseconds limit) {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reap(status);
      return exitStatusOf(status);
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), deadline - Clock::now()));
  }
}

void Child::release() {
  for (int* fd : {&stdinFd_, &stdoutFd_, &stderrFd_}) {
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }
  if (pid_ > 0 && !reaped_ && ownGroup_) unregisterChild(pid_);
  // The child outlives us on purpose: its guard goes without a word.
  if (guardPid_ > 0) ::kill(guardPid_, SIGKILL);
  // The guard is killed before its lifeline closes; in the other order it would wake up and kill
  // the group that is meant to live on.
  releaseGuard();
  pid_ = -1;
}

// Call only after waitpid has collected the child. With a guard this also ends whatever the child
// left running in its group.
void Child::reap(int status) {
  reaped_ = true;
  if (ownGroup_) unregisterChild(pid_);
  releaseGuard();
}

Result Child::communicate(const WaitOptions& options) {
  Result result;
  // Moves the pipe ends into locals, so they close on any way out and the destructor does not
  // close them a second time.
  fs::UniqueFd inFd(std::exchange(stdinFd_, -1));
  fs::UniqueFd outFd(std::exchange(stdoutFd_, -1));
  fs::UniqueFd errFd(std::exchange(stderrFd_, -1));
  fs::UniqueFd pidFd(reaped_ ? -1 : pidfdOpen(pid_));
  std::size_t written = 0;
  bool exited = reaped_;
  int waitStatus = 0;

  const Clock::time_point start = Clock::now();
  // time_point::max() stands for "no deadline".
  constexpr Clock::time_point kNever = Clock::time_point::max();
  Clock::time_point deadline = options.timeout ? start + *options.timeout : kNever;
  enum class Phase { running, terminating, killed } phase = Phase::running;
  Clock::time_point exitDrainUntil = kNever;

  // With no bytes to send, the child gets its end of file right away.
  if (inFd && stdinBytes_.empty()) inFd.reset();

  // With a beforeReap hook the exit is first seen without reaping (WNOWAIT), then the hook runs.
  auto exitSeen = [&](bool block) {
    // Without a hook there is nothing to run first, so the waitpid that follows decides whether
    // the child has ended.
    if (!options.beforeReap) return true;
    siginfo_t info{};
    int rc = 0;
    do {
      // With WNOHANG, waitid also returns 0 when the child still runs; only an id filled in tells
      // the two cases apart.
      info.si_pid = 0;
      rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (rc < 0 && errno == EINTR);
    if (rc != 0 || info.si_pid != pid_) return false;
    options.beforeReap();
    return true;
  };
  auto tryReap = [&]() {
    if (exited || !exitSeen(false)) return;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited = true;
      waitStatus = status;
      reap(status);
    }
  };

  char buffer[65536];
  for (;;) {
    tryReap();
    // Unsent input does not keep the loop going, since a child that has ended will not read it.
    if (exited && !outFd && !errFd) break;
    if (exited) {
      // A descendant may hold the output open long after the child has ended, so reading goes on
      // only for a while. New data renews that time: with a drain of 200 ms, data 150 ms after the
      // exit moves the end to 350 ms.
      if (exitDrainUntil == kNever) exitDrainUntil = Clock::now() + options.drainAfterExit;
      if (Clock::now() >= exitDrainUntil) break;
    }

    // Time-out handling: SIGTERM to the group, then SIGKILL after the grace.
    if (!exited && deadline != kNever && Clock::now() >= deadline) {
      // With a time-out of 5 s and a grace of 2 s, SIGTERM goes out at 5 s and SIGKILL at 7 s.
      // After that no deadline is left and the loop waits for the exit.
      if (phase == Phase::running) {
        result.timedOut = true;
        signal(SIGTERM);
        phase = Phase::terminating;
        deadline = Clock::now() + options.killGrace;
      } else if (phase == Phase::terminating) {
        signal(SIGKILL);
        phase = Phase::killed;
        deadline = kNever;
      }
    }
    // After a time-out the remaining output is not drained.
    if (exited && result.timedOut) break;

    // Built anew each round, because descriptors drop out as they close.
    std::vector<pollfd> fds;
    if (inFd) fds.push_back({inFd.get(), POLLOUT, 0});
    if (outFd) fds.push_back({outFd.get(), POLLIN, 0});
    if (errFd) fds.push_back({errFd.get(), POLLIN, 0});
    if (pidFd && !exited) fds.push_back({pidFd.get(), POLLIN, 0});

    int timeoutMs = -1;
    if (deadline != kNever && !exited) timeoutMs = millisecondsUntil(deadline);
    if (exited) timeoutMs = millisecondsUntil(exitDrainUntil);
    // Without a pidfd the exit cannot wake poll, so it is looked for at least every 20 ms.
    if (!pidFd && !exited) timeoutMs = timeoutMs < 0 ? 20 : std::min(timeoutMs, 20);

    int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (const pollfd& p : fds) {
      // A hang-up or an error counts as ready too: the read or write below then meets the end or
      // the failure and closes the descriptor.
      if (p.revents == 0) continue;
      if (inFd && p.fd == inFd.get()) {
        int error = 0;
        ssize_t n = writeWithoutSigpipe(inFd.get(), stdinBytes_.data() + written, stdinBytes_.size() - written, error);
        if (n > 0) {
          written += static_cast<std::size_t>(n);
          // A write may take only part of the input, so the offset moves on and the pipe closes
          // after the last byte. That close is the child's end of file.
          if (written == stdinBytes_.size()) inFd.reset();
        } else if (n < 0 && error != EAGAIN && error != EINTR) {
          inFd.reset();  // EPIPE: the child stopped reading
        }
      } else if ((outFd && p.fd == outFd.get()) || (errFd && p.fd == errFd.get())) {
        fs::UniqueFd& source = (outFd && p.fd == outFd.get()) ? outFd : errFd;
        std::string& sink = (&source == &outFd) ? result.stdoutBytes : result.stderrBytes;
        ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n > 0) {
          // Bytes beyond the limit are read and dropped, so the child does not block on a full
          // pipe. With a limit of 10 and 8 bytes held, a read of 5 adds 2.
          std::size_t room = options.maxOutputBytes > sink.size() ? options.maxOutputBytes - sink.size() : 0;
          sink.append(buffer, std::min(room, static_cast<std::size_t>(n)));
          if (exited) exitDrainUntil = Clock::now() + options.drainAfterExit;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          source.reset();
        }
      }
    }
  }

  if (!exited) {
    // Pipes closed or drained but the child still runs (or a time-out ended the loop): wait.
    exitSeen(true);
    while (::waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    reap(waitStatus);
  }
  stdinBytes_.clear();
  result.status = exitStatusOf(waitStatus);
  return result;
}

Result run(const SpawnOptions& options, const WaitOptions& wait) {
  Child child = Child::spawn(options);
  return child.communicate(wait);
}

// Leaves the streams, environment and grace at the defaults of the option types. Without a
// time-out it waits for as long as the program runs.
Result executeAndWait(const std::vector<std::string>& argv, std::optional<std::string> stdinBytes,
                      std::optional<std::chrono::milliseconds> timeout) {
  SpawnOptions options;
  options.argv = argv;
  options.stdinBytes = std::move(stdinBytes);
  WaitOptions wait;
  wait.timeout = timeout;
  return run(options, wait);
}

}  // namespace zyvocr::base::process
