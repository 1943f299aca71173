#include "tests/support/run_program.h"

#include "base/process/process.h"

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
  wait.timeout = options.timeout;
  process::Result result = process::run(spawn, wait);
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

}  // namespace zyvocr::testing
