// Running a built program from a test: arguments, stdin bytes, environment overrides and an
// optional argv[0], with its exit status and both output streams returned. Never a shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/process/process.h"

namespace zyvocr::testing {

struct RunOptions {
  std::vector<std::string> args;
  std::string stdinBytes;
  // Overrides of the test's environment; nullopt removes a variable.
  std::map<std::string, std::optional<std::string>> env;
  // What the program sees as argv[0] (default: the program path).
  std::optional<std::string> argv0;
  std::optional<std::filesystem::path> workingDirectory;
  // A hung program fails the test instead of hanging it: at the time-out its whole process group
  // is killed and its standard error printed. It is at most 100 s, below the time-out ctest gives
  // an end-to-end test, so the program's own output explains a hang.
  std::chrono::milliseconds timeout{std::chrono::seconds(90)};
};

struct ProgramResult {
  // Exit code; 128 + signal number when killed by a signal (as a shell reports it).
  int exitStatus = 0;
  int signal = 0;
  std::string stdoutText;
  std::string stderrText;
  bool timedOut = false;
};

ProgramResult runProgram(const std::filesystem::path& program, const RunOptions& options = {});
ProgramResult runProgram(const std::filesystem::path& program, std::vector<std::string> args,
                         std::string stdinBytes = {});

// A built program running in the background with its standard error written to a file, so a test
// can wait for a line of its log before signalling it.
struct LoggedProgram {
  base::process::Child child;
  std::filesystem::path log;

  // Polls the log until it holds `text`; false when `limit` passes first.
  bool waitForLog(const std::string& text, std::chrono::milliseconds limit) const;
};

LoggedProgram startLoggedProgram(const std::filesystem::path& program, const RunOptions& options,
                                 const std::filesystem::path& log);

}  // namespace zyvocr::testing
