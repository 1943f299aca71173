#include "tests/support/virtual_screen.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <thread>

namespace zyvocr::testing {

namespace process = base::process;
using namespace std::chrono_literals;

namespace {

// The process id written in a display's lock file, or nothing when there is no readable lock.
std::optional<pid_t> lockHolder(int number) {
  std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
  long pid = 0;
  if (!(lock >> pid) || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// SIGTERM lets the server remove its lock and socket; a server that does not stop is killed.
void stop(process::Child& child) {
  child.signal(SIGTERM);
  process::WaitOptions wait;
  wait.timeout = 5s;
  child.communicate(wait);
}

}  // namespace

VirtualScreen::VirtualScreen(int width, int height) {
  for (int number = 50; number < 100 && !server_; ++number) {
    if (const auto holder = lockHolder(number); holder && processAlive(*holder)) continue;
    process::SpawnOptions options;
    options.argv = {"Xvfb", ":" + std::to_string(number), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"};
    options.stdoutMode = process::Stream::discard;
    options.stderrMode = process::Stream::discard;
    auto child = process::Child::spawn(options);
    const std::string display = ":" + std::to_string(number);
    bool ready = false;
    for (int waited = 0; waited < 300 && !ready; ++waited) {
      const auto holder = lockHolder(number);
      if (holder && *holder != child.pid() && processAlive(*holder)) break;  // lost a race
      ready = holder == child.pid() &&
              process::executeAndWait({"xdpyinfo", "-display", display}, std::nullopt, 5s).status.success();
      if (!ready) std::this_thread::sleep_for(100ms);
    }
    if (!ready) {
      stop(child);
      continue;
    }
    server_.emplace(std::move(child));
    display_ = display;
  }
}

VirtualScreen::~VirtualScreen() {
  if (server_) stop(*server_);
}

}  // namespace zyvocr::testing
