#include "platform/defaults/user_defaults.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/fs.h"

namespace zyvocr::platform::defaults {

namespace fs = base::fs;

namespace {

std::optional<std::string> nonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Creates each missing folder of the path with mode 0700; folders that exist are left as they
// are. False when a component cannot be made (a regular file in the way, no permission, ...).
bool makeFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& component : folder) {
    partial /= component;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

enum class ReadOutcome { read, absent, notRegular, failed };

// The suite file's values: empty when the file is missing or damaged (a file over the size limit
// included); `notRegular` for a FIFO, a device or a folder in its place, which is never opened for
// a blocking read; `failed` when it exists but cannot be read, so a writer does not replace
// settings it could not see.
ReadOutcome readSuiteFile(const std::filesystem::path& file, DefaultsValues& values) {
  values.clear();
  std::string text;
  try {
    const fs::RegularFile regular = fs::openRegularFile(file);
    if (regular.size > kMaxSuiteFileBytes) return ReadOutcome::read;
    const int error = fs::readAll(regular.fd.get(), text, kMaxSuiteFileBytes);
    if (error == EFBIG) return ReadOutcome::read;
    if (error != 0) return ReadOutcome::failed;
  } catch (const fs::FileError& e) {
    if (e.posixErrno() == ENOENT) return ReadOutcome::absent;
    if (e.posixErrno() == EINVAL || e.posixErrno() == EISDIR) return ReadOutcome::notRegular;
    return ReadOutcome::failed;
  }
  if (auto decoded = decodeSuiteFile(text)) values = std::move(*decoded);
  return ReadOutcome::read;
}

// An exclusive advisory lock held for the life of the object.
class SuiteLock {
 public:
  explicit SuiteLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!fd_) return;
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        fd_.reset();
        return;
      }
    }
  }
  explicit operator bool() const { return static_cast<bool>(fd_); }

 private:
  fs::UniqueFd fd_;
};

}  // namespace

std::filesystem::path sharedDefaultsFolder() {
  // Only an absolute folder: a relative one would name another folder in every working folder,
  // and the file actions, started from a file manager, would never find what the bridge wrote.
  if (auto folder = nonEmptyEnvironment("ZYV_SHARED_DEFAULTS_DIR"); folder && folder->front() == '/') return *folder;
  return std::filesystem::path(fs::userConfigHome()) / "zyvocr" / "group-defaults";
}

std::optional<UserDefaults> UserDefaults::open(std::string_view suiteName, Options options) {
  if (options.folder.empty()) options.folder = sharedDefaultsFolder();
  if (!options.writeBytes) options.writeBytes = fs::writeAll;
  if (!makeFolders(options.folder)) return std::nullopt;
  UserDefaults suite(std::string(suiteName), std::move(options), {});
  if (readSuiteFile(suite.filePath(), suite.stored_) == ReadOutcome::notRegular) return std::nullopt;
  return suite;
}

std::filesystem::path UserDefaults::filePath() const { return options_.folder / (suiteName_ + ".json"); }

std::filesystem::path UserDefaults::lockPath() const { return options_.folder / ("." + suiteName_ + ".lock"); }

const DefaultsValue* UserDefaults::find(std::string_view key) const {
  const std::string name(key);
  if (const auto it = pending_.find(name); it != pending_.end()) return &it->second;
  if (const auto it = stored_.find(name); it != stored_.end()) return &it->second;
  return nullptr;
}

std::optional<DefaultsValue> UserDefaults::objectForKey(std::string_view key) const {
  if (const auto* value = find(key)) return *value;
  return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  const auto* value = find(key);
  return value != nullptr ? stringOf(*value) : std::nullopt;
}

std::optional<StringArray> UserDefaults::stringArrayForKey(std::string_view key) const {
  const auto* value = find(key);
  return value != nullptr ? stringArrayOf(*value) : std::nullopt;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  const auto* value = find(key);
  return value != nullptr ? integerOf(*value) : 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
  const auto* value = find(key);
  return value != nullptr && boolOf(*value);
}

float UserDefaults::floatForKey(std::string_view key) const {
  const auto* value = find(key);
  return value != nullptr ? floatOf(*value) : 0.0f;
}

double UserDefaults::doubleForKey(std::string_view key) const {
  const auto* value = find(key);
  return value != nullptr ? doubleOf(*value) : 0.0;
}

void UserDefaults::set(std::string_view key, DefaultsValue value) { pending_[std::string(key)] = std::move(value); }

bool UserDefaults::synchronize() {
  synchronizeError_ = 0;
  const SuiteLock lock(lockPath());
  if (!lock) {
    synchronizeError_ = EIO;
    return false;
  }
  DefaultsValues merged;
  const ReadOutcome outcome = readSuiteFile(filePath(), merged);
  if (outcome == ReadOutcome::failed || outcome == ReadOutcome::notRegular) {
    synchronizeError_ = outcome == ReadOutcome::notRegular ? EINVAL : EIO;
    return false;
  }
  for (const auto& [key, value] : pending_) merged.insert_or_assign(key, value);
  const std::string bytes = encodeSuiteFile(merged);
  // A file its readers would refuse as too large is never written: they would ignore it, and the
  // next writer would start from nothing.
  if (bytes.size() > kMaxSuiteFileBytes) {
    synchronizeError_ = EFBIG;
    return false;
  }
  try {
    fs::AtomicFileWriter writer(filePath(), 0600);
    // The stored text is the user's whole settings document: private whatever the umask says.
    if (::fchmod(writer.fd(), 0600) != 0) throw fs::FileError::fromErrno(errno, filePath(), fs::FileAccess::write);
    if (const int error = options_.writeBytes(writer.fd(), bytes); error != 0) {
      throw fs::FileError::fromErrno(error, filePath(), fs::FileAccess::write);
    }
    writer.commit();
  } catch (const fs::FileError& e) {
    synchronizeError_ = e.posixErrno() != 0 ? e.posixErrno() : EIO;
    return false;
  }
  stored_ = std::move(merged);
  pending_.clear();
  return true;
}

}  // namespace zyvocr::platform::defaults
