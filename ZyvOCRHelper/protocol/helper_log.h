// The diagnostics trace: with ZYV_HELPER_LOG exactly "1", each event is one line on standard error,
// "[zyvocr-helper] " followed by a sorted-key JSON object with timestamp, message, pid and details.
// Logging never fails a command and costs one flag test when off.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zyvocr {

// One detail value. Integers and doubles are written as numbers, lists of texts as arrays, paths
// as their text, errors as their message; anything else is passed in as its description text.
class LogValue {
 public:
  using Storage = std::variant<std::monostate, std::string, std::int64_t, double, bool, std::vector<std::string>>;

  LogValue() = default;  // written as null
  LogValue(std::nullopt_t) {}
  LogValue(const char* text) : value_(std::string(text)) {}
  LogValue(std::string text) : value_(std::move(text)) {}
  LogValue(std::string_view text) : value_(std::string(text)) {}
  LogValue(bool b) : value_(b) {}
  LogValue(double d) : value_(d) {}
  // A 32-bit float is not one of the number kinds: it is written as its description text.
  LogValue(float f) : value_(floatDescription(f)) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  LogValue(I i) : value_(static_cast<std::int64_t>(i)) {}
  LogValue(std::vector<std::string> texts) : value_(std::move(texts)) {}
  LogValue(const std::filesystem::path& path) : value_(path.string()) {}
  LogValue(const std::exception& error) : value_(std::string(error.what())) {}
  template <class T>
  LogValue(const std::optional<T>& maybe) {
    if (maybe) *this = LogValue(*maybe);
  }

  // A value of any other kind, written as its textual description.
  static LogValue described(std::string description) { return LogValue(std::move(description)); }

  const Storage& storage() const { return value_; }

  // The description text of a 32-bit float: the shortest digits that read back as the same float,
  // "1.0" for a whole number, exponent form below 1e-4 and above 2^24, "nan", "inf", "-inf".
  static std::string floatDescription(float f);

 private:
  Storage value_;
};

using LogDetails = std::vector<std::pair<std::string, LogValue>>;

bool helperLogEnabled();
void helperLog(const std::string& message, const LogDetails& details = {});

// The line one event makes, line feed included, with the given time and process identifier;
// nothing when the object is not valid JSON (a non-finite number).
std::optional<std::string> helperLogLine(const std::string& message, const LogDetails& details, double timestamp,
                                         std::int64_t pid);

// Seconds on the uptime clock (counts from boot), for start times of durations.
double helperUptimeSeconds();
// Whole milliseconds since `start` (uptime seconds); a start in the future gives 0.
std::int64_t helperElapsedMilliseconds(double start);

}  // namespace zyvocr
