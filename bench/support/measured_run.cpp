/*
 * Spawns a program with its standard streams redirected, waits for it and converts the kernel's
 * usage record into a Cost. The wall clock runs from just before the spawn until the child is
 * reaped, so process start-up is included.
 */
#include "bench/support/measured_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace zyvocr::bench {

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

Cost runMeasured(const std::vector<std::string>& argv, const std::filesystem::path& input,
                 const std::filesystem::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which must stay alive until the spawn returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // Searches PATH for a bare program name, and returns an error number instead of setting errno.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  // A signal can interrupt the wait, so a negative return repeats the call.
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
    std::exit(1);
  }
  // Linux reports ru_maxrss in KiB, the unit of peakKiB.
  return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

Cost fastestRun(const std::vector<std::string>& argv, int runs, int warmups) {
  for (int run = 0; run < warmups; ++run) (void)runMeasured(argv);
  // The first timed run stands outside the loop, so a result exists even when runs is 0.
  Cost fastest = runMeasured(argv);
  for (int run = 1; run < runs; ++run) {
    const Cost cost = runMeasured(argv);
    if (cost.wall < fastest.wall) fastest = cost;
  }
  return fastest;
}

}  // namespace zyvocr::bench
