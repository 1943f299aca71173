// A shared defaults suite opened by name. Reads see the file as it was when the suite was opened
// (or last synchronised) with this object's own unsaved changes laid over it; changes are only
// collected until synchronize(), which merges them into the file under a lock.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/defaults_value.h"

namespace zyvocr::platform::defaults {

// The largest suite file its readers read; a larger one reads as damaged (empty), so no writer
// makes one.
inline constexpr std::size_t kMaxSuiteFileBytes = std::size_t{64} << 20;

// Where suites live: $ZYV_SHARED_DEFAULTS_DIR when it is an absolute path, else
// "zyvocr/group-defaults" under $XDG_CONFIG_HOME (when absolute) or ~/.config.
std::filesystem::path sharedDefaultsFolder();

class UserDefaults {
 public:
  struct Options {
    // The folder holding "<suite name>.json"; sharedDefaultsFolder() when empty.
    std::filesystem::path folder;
    // Writes the new file's bytes to its descriptor; returns 0 or an errno value. Tests replace
    // it to make a commit fail part-way.
    std::function<int(int fd, std::string_view bytes)> writeBytes;
  };

  // Opens the suite: its folder is created (mode 0700) when missing, and the file, when there is
  // one, read. Nothing when the folder cannot be made or opened, or when something other than a
  // regular file (a FIFO, a device, a folder) stands in the suite file's place.
  static std::optional<UserDefaults> open(std::string_view suiteName, Options options = {});

  const std::string& suiteName() const { return suiteName_; }
  // The suite file.
  std::filesystem::path filePath() const;

  // ---- reading -----------------------------------------------------------------------------
  // The stored value of any kind, to test whether a key is present.
  std::optional<DefaultsValue> objectForKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<StringArray> stringArrayForKey(std::string_view key) const;
  // 0, false, 0.0 when the key is absent (see the conversions in defaults_value.h).
  std::int64_t integerForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;
  float floatForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;

  // ---- writing (collected until synchronize) -------------------------------------------------
  void set(std::string_view key, DefaultsValue value);
  void setString(std::string_view key, std::string value) { set(key, DefaultsValue(std::move(value))); }
  void setStringArray(std::string_view key, StringArray value) { set(key, DefaultsValue(std::move(value))); }
  void setStringArrayArray(std::string_view key, StringArrayArray value) { set(key, DefaultsValue(std::move(value))); }
  void setInteger(std::string_view key, std::int64_t value) { set(key, DefaultsValue(value)); }
  void setBool(std::string_view key, bool value) { set(key, DefaultsValue(value)); }
  void setFloat(std::string_view key, float value) { set(key, DefaultsValue(value)); }
  void setDouble(std::string_view key, double value) { set(key, DefaultsValue(value)); }

  // Under an exclusive lock on the suite: re-reads the file, lays the collected changes over it
  // (keys are never removed), writes the result to a temporary file in the folder, flushes it to
  // disk and renames it over the suite file, which is mode 0600. Readers see the old file or the
  // new one, never a part. Returns false when the change could not be saved; the file is then as
  // it was and the changes stay collected. A suite file over kMaxSuiteFileBytes is never written.
  [[nodiscard]] bool synchronize();
  // Why the last synchronize() failed: EFBIG when the file would be too large for its readers,
  // EINVAL when something other than a regular file stands in its place, else another errno
  // value; 0 after a success.
  int synchronizeError() const { return synchronizeError_; }

 private:
  UserDefaults(std::string suiteName, Options options, DefaultsValues stored)
      : suiteName_(std::move(suiteName)), options_(std::move(options)), stored_(std::move(stored)) {}
  const DefaultsValue* find(std::string_view key) const;
  std::filesystem::path lockPath() const;

  std::string suiteName_;
  Options options_;
  DefaultsValues stored_;
  DefaultsValues pending_;
  int synchronizeError_ = 0;
};

}  // namespace zyvocr::platform::defaults
