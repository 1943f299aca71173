#include "ZyvOCRHelper/protocol/helper_log.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>

#include "base/json/json.h"

namespace zyvocr {

namespace {

// Computed once: a change of the environment later has no effect.
const bool kLogEnabled = [] {
  const char* value = std::getenv("ZYV_HELPER_LOG");
  return value != nullptr && std::string_view(value) == "1";
}();

std::mutex& logLock() {
  static std::mutex lock;
  return lock;
}

double wallClockSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

base::json::Value toJSON(const LogValue& value) {
  return std::visit(
      [](const auto& v) -> base::json::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else {
          return v;
        }
      },
      value.storage());
}

}  // namespace

bool helperLogEnabled() { return kLogEnabled; }

void helperLog(const std::string& message, const LogDetails& details) {
  if (!kLogEnabled) return;
  try {
    base::json::Value object = base::json::Value::object();
    object["timestamp"] = wallClockSeconds();
    object["message"] = message;
    object["pid"] = static_cast<std::int64_t>(getpid());
    for (const auto& [key, value] : details) object[key] = toJSON(value);
    // A non-finite number makes the object invalid JSON: the whole line is dropped.
    std::string line = "[zyvocr-helper] " + base::json::encode(object) + "\n";
    const std::lock_guard guard(logLock());
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
  } catch (...) {
    // Logging never fails a command.
  }
}

double helperUptimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::int64_t helperElapsedMilliseconds(double start) {
  const double elapsed = helperUptimeSeconds() - start;
  if (!(elapsed > 0)) return 0;
  return static_cast<std::int64_t>(std::trunc(elapsed * 1000.0));
}

}  // namespace zyvocr
