#include "base/process/process.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/testdata.h"

namespace zyvocr::base::process {
namespace {

using namespace std::chrono_literals;

// True when the process is gone or only a zombie waiting for its (new) parent.
bool processGone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    stat >> pidText >> name >> state;
    if (state == "Z" || state == "X") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(Process, LargeStdinAndStdoutDoNotDeadlock) {
  std::string input(4u << 20, 'a');
  for (std::size_t i = 0; i < input.size(); i += 4093) input[i] = static_cast<char>('0' + i % 10);
  Result result = executeAndWait({"cat"}, input);
  EXPECT_TRUE(result.status.success()) << result.status.describe();
  EXPECT_EQ(result.stdoutBytes, input);
  EXPECT_FALSE(result.timedOut);
}

TEST(Process, StatusAndStreamsAreReported) {
  struct Case {
    const char* script;
    bool exited;
    int codeOrSignal;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"echo out; echo err >&2; exit 3", true, 3, "out\n", "err\n"},
      {"printf ''", true, 0, "", ""},
      {"kill -9 $$", false, SIGKILL, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result result = executeAndWait({"sh", "-c", c.script});
    EXPECT_EQ(result.status.exited, c.exited);
    EXPECT_EQ(c.exited ? result.status.code : result.status.signal, c.codeOrSignal);
    EXPECT_EQ(result.stdoutBytes, c.out);
    EXPECT_EQ(result.stderrBytes, c.err);
  }
  EXPECT_EQ((ExitStatus{true, 3, 0}.describe()), "exit code 3");
}

TEST(Process, EnvironmentOverridesAndRemovals) {
  setenv("ZYV_TEST_REMOVE_ME", "1", 1);
  SpawnOptions options;
  options.argv = {"sh", "-c", "echo \"$ZYV_A|${ZYV_TEST_REMOVE_ME-unset}|$PATH\""};
  options.environment["ZYV_A"] = "x y";
  options.environment["ZYV_TEST_REMOVE_ME"] = std::nullopt;
  Result result = run(options);
  unsetenv("ZYV_TEST_REMOVE_ME");
  EXPECT_EQ(result.stdoutBytes.substr(0, 10), "x y|unset|");
}

TEST(Process, ArgvZeroWorkingFolderAndNoShellInterpretation) {
  zyvocr::testing::ScratchDir dir;
  SpawnOptions options;
  options.executable = "sh";
  // The shell's own argv[0] shows in /proc; the next argument becomes its $0 and must arrive intact.
  options.argv = {"custom-name", "-c", "head -z -n1 /proc/$$/cmdline | tr -d '\\000'; echo; pwd; printf '%s\\n' \"$0\"",
                  "$(touch injected);*"};
  options.workingDirectory = dir.path();
  Result result = run(options);
  EXPECT_EQ(result.stdoutBytes, "custom-name\n" + dir.path().string() + "\n$(touch injected);*\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
}

TEST(Process, ClosedStdinGivesNoSigpipe) {
  Result result = executeAndWait({"true"}, std::string(8u << 20, 'x'));
  EXPECT_TRUE(result.status.success()) << result.status.describe();
  Result head = executeAndWait({"head", "-c", "3"}, std::string(8u << 20, 'y'));
  EXPECT_EQ(head.stdoutBytes, "yyy");
}

// Runs `options` with a time-out, doubling it until `started` holds for the result: a busy machine
// may not even start the shell within the first one.
template <typename Started>
Result runTimingOut(const SpawnOptions& options, WaitOptions wait, Started started) {
  for (;;) {
    Result result = run(options, wait);
    if (started(result) || *wait.timeout >= 30s) return result;
    *wait.timeout *= 2;
  }
}

TEST(Process, TimeOutStopsTheWholeGroup) {
  SpawnOptions options;
  options.argv = {"sh", "-c", "sleep 30 & echo $!; wait"};
  WaitOptions wait;
  wait.timeout = 300ms;
  Result result = runTimingOut(options, wait, [](const Result& r) { return !r.stdoutBytes.empty(); });
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.status.success());
  ASSERT_FALSE(result.stdoutBytes.empty());
  const pid_t grandchild = std::stoi(result.stdoutBytes);
  EXPECT_TRUE(processGone(grandchild));
}

TEST(Process, KillFollowsWhenTermIsIgnored) {
  SpawnOptions options;
  options.argv = {"sh", "-c", "trap '' TERM; echo ready; while :; do :; done"};
  WaitOptions wait;
  wait.timeout = 200ms;
  wait.killGrace = 200ms;
  // "ready" comes after the trap: a shell that wrote it ignored the TERM.
  Result result = runTimingOut(options, wait, [](const Result& r) { return !r.stdoutBytes.empty(); });
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.status.exited);
  EXPECT_EQ(result.status.signal, SIGKILL);
  EXPECT_EQ(result.stdoutBytes, "ready\n");
}

TEST(Process, OutputBeyondTheCapIsDrainedAndDropped) {
  SpawnOptions options;
  options.argv = {"head", "-c", "1000000", "/dev/zero"};
  WaitOptions wait;
  wait.maxOutputBytes = 10;
  Result result = run(options, wait);
  EXPECT_TRUE(result.status.success());
  EXPECT_EQ(result.stdoutBytes.size(), 10u);
}

TEST(Process, ProgramLookup) {
  EXPECT_TRUE(findProgram("sh").has_value());
  EXPECT_FALSE(findProgram("zyv-no-such-program").has_value());
  EXPECT_FALSE(findProgram("").has_value());
  zyvocr::testing::ScratchDir dir;
  zyvocr::testing::writeFile(dir / "tool", "#!/bin/sh\necho tool\n");
  zyvocr::testing::writeFile(dir / "plain", "x");
  std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_all);
  EXPECT_EQ(findProgram("tool", "/nonexistent:" + dir.path().string()), dir / "tool");
  EXPECT_FALSE(findProgram("plain", dir.path().string()).has_value());
  EXPECT_EQ(findProgram((dir / "tool").string()), dir / "tool");
  SpawnOptions options;
  options.argv = {"tool"};
  options.environment["PATH"] = dir.path().string() + ":/usr/bin:/bin";
  EXPECT_EQ(run(options).stdoutBytes, "tool\n");
  EXPECT_THROW(executeAndWait({"zyv-no-such-program"}), SpawnError);
  EXPECT_THROW(executeAndWait({}), SpawnError);
}

TEST(Process, UnwaitedChildIsKilledWithItsOwner) {
  pid_t pid = -1;
  {
    SpawnOptions options;
    options.argv = {"sleep", "30"};
    Child child = Child::spawn(options);
    pid = child.pid();
  }
  EXPECT_NE(::kill(pid, 0), 0);  // reaped, not a zombie
}

// A timed wait reports an exit without signalling; a child still running is left running, and a
// released one survives its owner and our termination handling.
TEST(Process, TimedWaitAndRelease) {
  SpawnOptions quick;
  quick.argv = {"sh", "-c", "exit 3"};
  Child exiting = Child::spawn(quick);
  const auto status = exiting.waitFor(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 3);

  pid_t pid = -1;
  {
    SpawnOptions slow;
    slow.argv = {"sleep", "30"};
    Child running = Child::spawn(slow);
    pid = running.pid();
    EXPECT_FALSE(running.waitFor(50ms).has_value());
    running.release();
  }
  signalRegisteredChildren(SIGTERM);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(processGone(pid));
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Output can go to a descriptor the caller holds, such as a file that outlives the child.
TEST(Process, OutputToAGivenDescriptor) {
  char name[] = "/tmp/zyvocr-process-test-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  SpawnOptions options;
  options.argv = {"sh", "-c", "printf oops >&2"};
  options.stderrMode = Stream::descriptor;
  options.stderrDescriptor = fd;
  const Result result = run(options);
  EXPECT_TRUE(result.status.success());
  EXPECT_EQ(result.stderrBytes, "");
  char buffer[16] = {};
  EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 0), 4);
  EXPECT_EQ(std::string(buffer), "oops");
  ::close(fd);
}

// The shape of a helper's own worker: output to a close-on-exec descriptor the caller holds, our
// process group, fed on stdin, started both ways (posix_spawn and fork for the death signal); the
// hook before reaping sees the child exited but not yet reaped, so its id is not yet anyone else's.
TEST(Process, WorkerInOurGroupWritesToAGivenDescriptorAndIsSeenExitedBeforeReaping) {
  for (const bool deathSignal : {false, true}) {
    SCOPED_TRACE(deathSignal);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    SpawnOptions options;
    options.argv = {"sh", "-c", "cat; cut -d\" \" -f5 /proc/$$/stat; exit 3"};
    options.stdinBytes = "task\n";
    options.stdoutMode = Stream::descriptor;
    options.stdoutDescriptor = fds[1];
    options.stderrMode = Stream::inherit;
    options.newProcessGroup = false;
    if (deathSignal) options.parentDeathSignal = SIGKILL;
    Child child = Child::spawn(options);
    ::close(fds[1]);
    const pid_t pid = child.pid();
    std::string stateBeforeReap;
    WaitOptions wait;
    wait.beforeReap = [&] {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string pidText, name;
      stat >> pidText >> name >> stateBeforeReap;
    };
    const Result result = child.communicate(wait);
    EXPECT_EQ(result.status.code, 3) << result.status.describe();
    EXPECT_EQ(stateBeforeReap, "Z");
    EXPECT_NE(::kill(pid, 0), 0);
    char buffer[64] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              "task\n" + std::to_string(::getpgrp()) + "\n");
  }
}

// A child asked to die with its starter gets the same descriptors, folder, group and clean signal
// state as any other, and the signal when the starting thread ends, also after release().
TEST(Process, ParentDeathSignal) {
  zyvocr::testing::ScratchDir dir;
  SpawnOptions options;
  options.argv = {"sh", "-c", "pwd; cat; echo err >&2; cut -d\" \" -f5 /proc/$$/stat; trap"};
  options.stdinBytes = "in\n";
  options.workingDirectory = dir.path();
  options.parentDeathSignal = SIGKILL;
  Child child = Child::spawn(options);
  const pid_t pid = child.pid();
  const Result result = child.communicate();
  EXPECT_TRUE(result.status.success()) << result.status.describe();
  EXPECT_EQ(result.stdoutBytes, dir.path().string() + "\nin\n" + std::to_string(pid) + "\n");
  EXPECT_EQ(result.stderrBytes, "err\n");

  pid_t orphan = -1;
  std::thread starter([&] {
    SpawnOptions sleeper;
    sleeper.argv = {"sleep", "30"};
    sleeper.parentDeathSignal = SIGKILL;
    Child running = Child::spawn(sleeper);
    orphan = running.pid();
    running.release();
  });
  starter.join();
  int status = 0;
  ASSERT_EQ(::waitpid(orphan, &status, 0), orphan);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  SpawnOptions missingFolder;
  missingFolder.argv = {"true"};
  missingFolder.workingDirectory = dir / "missing";
  missingFolder.parentDeathSignal = SIGKILL;
  try {
    (void)Child::spawn(missingFolder);
    ADD_FAILURE() << "started in a missing folder";
  } catch (const SpawnError& error) {
    EXPECT_EQ(error.error(), ENOENT);
  }
}

// A guarded child's whole group, the helpers it forked included, is killed when its starter ends
// without any handler (SIGKILL here), and once the child has been waited for.
TEST(Process, GuardedGroupEndsWithItsStarterAndWithTheChild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The starter is a fresh copy of this program that runs this test again up to EXPECT_EXIT (no
  // other thread's lock carried into a fork); it writes where the first run says.
  constexpr const char* kPidsVariable = "ZYV_GUARD_TEST_PIDS";
  std::optional<zyvocr::testing::ScratchDir> dir;
  if (std::getenv(kPidsVariable) == nullptr) {
    dir.emplace();
    ::setenv(kPidsVariable, (*dir / "pids").c_str(), 1);
  }
  const std::string pidsFile = std::getenv(kPidsVariable);
  const auto pidsWritten = [&] {
    std::ifstream in(pidsFile);
    std::string line;
    return std::getline(in, line) && in.good() ? line : std::string();
  };
  const auto starter = [&] {
    const int out = ::open(pidsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    SpawnOptions options;
    options.argv = {"sh", "-c", "sleep 30 >/dev/null & echo $$ $!; exec sleep 30"};
    options.stdoutMode = Stream::descriptor;
    options.stdoutDescriptor = out;
    options.groupEndsWithUs = true;
    Child child = Child::spawn(options);
    for (int i = 0; i < 3000 && pidsWritten().empty(); ++i) std::this_thread::sleep_for(10ms);
    ::raise(SIGKILL);
  };
  EXPECT_EXIT(starter(), ::testing::KilledBySignal(SIGKILL), "");
  ::unsetenv(kPidsVariable);
  pid_t shell = -1;
  pid_t helper = -1;
  ASSERT_EQ(std::sscanf(pidsWritten().c_str(), "%d %d", &shell, &helper), 2);
  EXPECT_TRUE(processGone(shell));
  EXPECT_TRUE(processGone(helper));

  SpawnOptions options;
  options.argv = {"sh", "-c", "sleep 30 >/dev/null 2>&1 & echo $!"};
  options.groupEndsWithUs = true;
  const Result result = run(options);
  EXPECT_TRUE(result.status.success()) << result.status.describe();
  EXPECT_TRUE(processGone(std::stoi(result.stdoutBytes)));
}

TEST(Process, TerminationHandlerStopsRegisteredChildren) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    ::close(fds[0]);
    installTerminationHandlers();
    SpawnOptions options;
    options.argv = {"sleep", "30"};
    Child child = Child::spawn(options);
    pid_t pid = child.pid();
    if (::write(fds[1], &pid, sizeof pid) != sizeof pid) ::_exit(2);
    ::raise(SIGTERM);
    ::_exit(3);  // not reached: the handler re-raises with the default action
  }
  ::close(fds[1]);
  pid_t sleeper = -1;
  ASSERT_EQ(::read(fds[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(helper, &status, 0), helper);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(processGone(sleeper));
}

}  // namespace
}  // namespace zyvocr::base::process

#include "tests/support/run_program.h"

namespace zyvocr::testing {
namespace {

TEST(RunProgram, ReportsStatusStreamsAndArgvZero) {
  RunOptions options;
  options.args = {"-c", "read line; echo \"$line|$ZYV_X\"; echo e >&2; exit 4"};
  options.stdinBytes = "input\n";
  options.env["ZYV_X"] = "set";
  ProgramResult result = runProgram("/bin/sh", options);
  EXPECT_EQ(result.exitStatus, 4);
  EXPECT_EQ(result.stdoutText, "input|set\n");
  EXPECT_EQ(result.stderrText, "e\n");
  EXPECT_EQ(runProgram("/bin/sh", {"-c", "kill -TERM $$"}).exitStatus, 128 + SIGTERM);
  RunOptions named;
  named.args = {"-c", "head -z -n1 /proc/$$/cmdline | tr -d '\\000'"};
  named.argv0.emplace("zyvocr");
  EXPECT_EQ(runProgram("/bin/sh", named).stdoutText, "zyvocr");
}

}  // namespace
}  // namespace zyvocr::testing
