#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "base/process/process.h"
#include "tests/support/testdata.h"

namespace zyvocr::testing {

ProgramResult runProgram(const std::filesystem::path& program, const RunOptions& options) {
  namespace process = zyvocr::base::process;
  process::SpawnOptions spawn;
  spawn.executable = program.string();
  spawn.argv.push_back(options.argv0 ? *options.argv0 : program.string());
  spawn.argv.insert(spawn.argv.end(), options.args.begin(), options.args.end());
  spawn.environment = options.env;
  spawn.stdinBytes = options.stdinBytes;
  spawn.workingDirectory = options.workingDirectory;
  process::WaitOptions wait;
  // ctest ends an end-to-end test after 110 s; a longer wait here would only let it kill the test
  // first, without the program's own output.
  constexpr std::chrono::milliseconds longestRun = std::chrono::seconds(100);
  wait.timeout = std::min(options.timeout, longestRun);
  process::Child child = process::Child::spawn(spawn);
  const pid_t group = child.pid();
  process::Result result = child.communicate(wait);
  if (result.timedOut) {
    // The time-out stopped the program itself; whatever it started in its group (a worker that
    // ignores SIGTERM) goes too, so a hang cannot outlive the test. The group keeps its number
    // while any member lives, so this reaches no one else.
    ::kill(-group, SIGKILL);
    std::cerr << "runProgram: " << program.string() << " timed out after " << wait.timeout->count()
              << " ms and was killed; its standard error:\n"
              << result.stderrBytes << (result.stderrBytes.ends_with('\n') ? "" : "\n") << std::flush;
  }
  ProgramResult out;
  out.signal = result.status.exited ? 0 : result.status.signal;
  out.exitStatus = result.status.exited ? result.status.code : 128 + result.status.signal;
  out.stdoutText = std::move(result.stdoutBytes);
  out.stderrText = std::move(result.stderrBytes);
  out.timedOut = result.timedOut;
  return out;
}

ProgramResult runProgram(const std::filesystem::path& program, std::vector<std::string> args, std::string stdinBytes) {
  RunOptions options;
  options.args = std::move(args);
  options.stdinBytes = std::move(stdinBytes);
  return runProgram(program, options);
}

bool LoggedProgram::waitForLog(const std::string& text, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (readFile(log).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

LoggedProgram startLoggedProgram(const std::filesystem::path& program, const RunOptions& options,
                                 const std::filesystem::path& log) {
  namespace process = zyvocr::base::process;
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) throw std::runtime_error("cannot create " + log.string());
  process::SpawnOptions spawn;
  spawn.executable = program.string();
  spawn.argv.push_back(options.argv0 ? *options.argv0 : program.string());
  spawn.argv.insert(spawn.argv.end(), options.args.begin(), options.args.end());
  spawn.environment = options.env;
  spawn.workingDirectory = options.workingDirectory;
  spawn.stdoutMode = process::Stream::discard;
  spawn.stderrMode = process::Stream::descriptor;
  spawn.stderrDescriptor = logFd;
  try {
    LoggedProgram running{process::Child::spawn(spawn), log};
    ::close(logFd);
    return running;
  } catch (...) {
    ::close(logFd);
    throw;
  }
}

}  // namespace zyvocr::testing
