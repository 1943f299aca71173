/*
 * Makes temporary files and folders and deletes them again when the owning object dies. Creation
 * picks a folder, draws a name and creates the entry exclusively, so a name that is already taken
 * is never reused. From then on an owned flag decides whether destruction deletes the entry;
 * moving from an object or keeping its entry clears the flag. Files also carry a slot in the
 * pending registry, through which a termination signal can unlink them; folders are not registered
 * there.
 */
#include "base/tempfile/tempfile.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/tempfile/pending_files.h"
#include "base/uuid/uuid.h"

namespace zyvocr::base::tempfile {
namespace {

// A UUID name collides only by accident or by someone planting it; a few retries cover both.
constexpr int kAttempts = 8;

std::filesystem::path folderOrDefault(const std::optional<std::filesystem::path>& folder) {
  return folder ? *folder : temporaryDirectory();
}

}  // namespace

std::filesystem::path temporaryDirectory() {
  const char* env = std::getenv("TMPDIR");
  if (env != nullptr && *env != '\0') {
    struct stat info {};
    // stat follows links, so a TMPDIR that is a symbolic link to a folder is accepted; a missing
    // path or a plain file falls through to /tmp.
    if (::stat(env, &info) == 0 && S_ISDIR(info.st_mode)) return env;
  }
  return "/tmp";
}

std::string temporaryName(std::string_view role, std::string_view extension) {
  std::string name = "zyvocr-" + uuid::randomUUIDString();
  if (!role.empty()) {
    name += '-';
    name += role;
  }
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

TempFile TempFile::create(std::string_view role, std::string_view extension,
                          const std::optional<std::filesystem::path>& folder) {
  const std::filesystem::path base = folderOrDefault(folder);
  // Starts as EEXIST so that the loop runs at least once. Only a taken name is tried again:
  // another error, such as ENOENT for a missing folder, ends the loop and is thrown, as is EEXIST
  // after the eighth attempt.
  int error = EEXIST;
  std::filesystem::path path;
  for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
    path = base / temporaryName(role, extension);
    // Registered before it exists, so no moment passes where a signal would miss it.
    const int slot = registerPendingFile(path);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return TempFile(path, fs::UniqueFd(fd), slot);
    error = errno;
    unregisterPendingFile(slot);
  }
  throw fs::FileError::fromErrno(error, path, fs::FileAccess::write);
}

TempFile::TempFile(std::filesystem::path path, fs::UniqueFd fd, int pendingSlot)
    : path_(std::move(path)), fd_(std::move(fd)), pendingSlot_(pendingSlot) {}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      owned_(std::exchange(other.owned_, false)),
      pendingSlot_(std::exchange(other.pendingSlot_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file owned so far goes first, since its path and slot are about to be overwritten.
    remove();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    owned_ = std::exchange(other.owned_, false);
    pendingSlot_ = std::exchange(other.pendingSlot_, -1);
  }
  return *this;
}

TempFile::~TempFile() { remove(); }

std::filesystem::path TempFile::keep() {
  owned_ = false;
  unregisterPendingFile(std::exchange(pendingSlot_, -1));
  return path_;
}

std::filesystem::path TempFile::keepUntilHandedOver() {
  owned_ = false;
  // The object must forget the slot here: the destructor's remove() would otherwise unregister the
  // held entry, and a signal would no longer find the file.
  holdPendingFileForHandover(std::exchange(pendingSlot_, -1));
  return path_;
}

void TempFile::remove() {
  fd_.reset();
  if (owned_) {
    ::unlink(path_.c_str());
    owned_ = false;
  }
  // Comes after the unlink, so a signal in between still finds the file registered. After a move
  // or a keep the slot is -1 and this does nothing.
  unregisterPendingFile(std::exchange(pendingSlot_, -1));
}

TempDir TempDir::create(std::string_view role, const std::optional<std::filesystem::path>& folder) {
  const std::filesystem::path base = folderOrDefault(folder);
  int error = EEXIST;
  std::filesystem::path path;
  for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
    // mkdir is exclusive like mkdtemp; the random part is the UUID instead of XXXXXX.
    path = base / temporaryName(role);
    if (::mkdir(path.c_str(), 0700) == 0) return TempDir(path);
    error = errno;
  }
  throw fs::FileError::fromErrno(error, path, fs::FileAccess::write);
}

TempDir TempDir::createWithPrefix(std::string_view prefix, const std::optional<std::filesystem::path>& folder) {
  // mkdtemp draws the six characters and creates the folder exclusively with mode 0700.
  std::string pattern = (folderOrDefault(folder) / prefix).string() + "XXXXXX";
  // mkdtemp writes the drawn characters over the XXXXXX in place, so pattern holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw fs::FileError::fromErrno(errno, pattern, fs::FileAccess::write);
  return TempDir(pattern);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)), owned_(std::exchange(other.owned_, false)) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

std::filesystem::path TempDir::keep() {
  owned_ = false;
  return path_;
}

void TempDir::remove() {
  if (!owned_) return;
  // Cleared first, so a second call does nothing; path_ stays readable.
  owned_ = false;
  std::error_code ignored;
  // remove_all deletes symbolic links themselves, never what they point to.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zyvocr::base::tempfile
