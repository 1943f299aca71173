/*
 * Writes diagnostics to standard error, one JSON object per line behind a fixed prefix, while the
 * environment switch is on. helperLog stamps the message, has helperLogLine build the text and
 * writes it under a lock; a failure on the way costs the line, not the command. Timestamps use the
 * wall clock, durations a separate clock that wall-clock changes do not move.
 */
#include "ZyvOCRHelper/protocol/helper_log.h"

#include <array>
#include <charconv>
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
  // Only the exact value "1" switches the log on; "true" leaves it off.
  return value != nullptr && std::string_view(value) == "1";
}();

// A local static is built on first use, so the lock is ready even for a call made during static
// initialisation.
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

std::optional<std::string> helperLogLine(const std::string& message, const LogDetails& details, double timestamp,
                                         std::int64_t pid) {
  try {
    base::json::Value object = base::json::Value::object();
    object["timestamp"] = timestamp;
    object["message"] = message;
    object["pid"] = pid;
    // Details come last, so one named "message" or "pid" replaces the standard entry.
    for (const auto& [key, value] : details) object[key] = toJSON(value);
    // A non-finite number makes the object invalid JSON: the whole line is dropped.
    return "[zyvocr-helper] " + base::json::encode(object) + "\n";
  } catch (...) {
    return std::nullopt;
  }
}

void helperLog(const std::string& message, const LogDetails& details) {
  if (!kLogEnabled) return;
  try {
    const auto line = helperLogLine(message, details, wallClockSeconds(), static_cast<std::int64_t>(getpid()));
    if (!line) return;
    const std::lock_guard guard(logLock());
    // The line was built before the lock was taken and goes out in one call, which keeps threads
    // from mixing their lines.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line->data(), line->size());
  } catch (...) {
    // Logging never fails a command.
  }
}

std::string LogValue::floatDescription(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  const float magnitude = std::fabs(f);
  // Very small and very large values take exponent form: 20000000 becomes "2e+07", while 3 stays
  // fixed and gains ".0" below.
  const bool exponentForm = magnitude != 0.0F && (magnitude < 1e-4F || magnitude > 16777216.0F);
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), f,
                               exponentForm ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer.data(), r.ptr);
  if (!exponentForm && text.find('.') == std::string::npos) text += ".0";
  return text;
}

double helperUptimeSeconds() {
  timespec now{};
  // This clock keeps counting while the system is suspended, so durations include sleep.
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::int64_t helperElapsedMilliseconds(double start) {
  const double elapsed = helperUptimeSeconds() - start;
  // A start in the future or a NaN gives 0, never a negative duration; otherwise fractions are
  // cut, so 1.2345 s gives 1234.
  if (!(elapsed > 0)) return 0;
  return static_cast<std::int64_t>(std::trunc(elapsed * 1000.0));
}

}  // namespace zyvocr
