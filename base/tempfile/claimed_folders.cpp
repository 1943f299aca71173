#include "base/tempfile/claimed_folders.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/fs/system_path.h"

namespace zyvocr::base::tempfile {
namespace {

namespace stdfs = std::filesystem;

// Between making a folder and locking it lie a few instructions; a folder changed more recently
// than this is left alone whether it is locked or not.
constexpr std::chrono::milliseconds kNewFolderAge{500};

struct Claims {
  std::mutex lock;
  std::map<std::string, fs::UniqueFd> held;
};

Claims& claims() {
  static Claims instance;
  return instance;
}

bool claimedHere(const stdfs::path& folder) {
  Claims& all = claims();
  const std::lock_guard guard(all.lock);
  return all.held.contains(folder.string());
}

fs::UniqueFd openFolder(const stdfs::path& folder) {
  return fs::openPath(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::chrono::system_clock::time_point changedAt(const struct stat& info) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace

namespace {

void claim(const stdfs::path& path, fs::UniqueFd fd) {
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  Claims& all = claims();
  const std::lock_guard guard(all.lock);
  all.held[path.string()] = std::move(fd);
}

fs::UniqueFd openFile(const stdfs::path& file) { return fs::openPath(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

// Removes this user's entries of `parent` that `ours` accepts, are of the kind `isKind` accepts,
// no process holds and have not changed since `settled`.
void removeUnheld(const stdfs::path& parent, const std::function<bool(std::string_view)>& ours,
                  std::chrono::system_clock::time_point settled, bool folders) {
  std::vector<stdfs::path> candidates;
  std::error_code error;
  for (stdfs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    if (ours(it->path().filename().string())) candidates.push_back(it->path());
  }
  for (const stdfs::path& path : candidates) {
    if (claimedHere(path)) continue;  // one of ours, in use
    struct stat info {};
    if (fs::statPath(path, info, false) != 0 || info.st_uid != ::geteuid()) continue;
    if (folders ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) continue;
    if (changedAt(info) >= settled) continue;
    const fs::UniqueFd fd = folders ? openFolder(path) : openFile(path);
    // Held by a live run: its lock stays until that run ends.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    // remove_all deletes symbolic links inside, never what they point to.
    stdfs::remove_all(path, ignored);
  }
}

}  // namespace

void claimFolder(const stdfs::path& folder) { claim(folder, openFolder(folder)); }

void claimFile(const stdfs::path& file) { claim(file, openFile(file)); }

void releaseFolder(const stdfs::path& folder) {
  Claims& all = claims();
  const std::lock_guard guard(all.lock);
  all.held.erase(folder.string());
}

void removeClaimedFolders() {
  Claims& all = claims();
  const std::lock_guard guard(all.lock);
  for (const auto& [folder, lock] : all.held) {
    std::error_code ignored;
    // remove_all deletes symbolic links inside, never what they point to.
    stdfs::remove_all(folder, ignored);
  }
  all.held.clear();
}

void removeLeftoverFolders(const stdfs::path& parent, const std::function<bool(std::string_view)>& ours,
                           std::optional<std::chrono::system_clock::time_point> changedBefore) {
  auto settled = std::chrono::system_clock::now() - kNewFolderAge;
  if (changedBefore) settled = std::min(settled, *changedBefore);
  removeUnheld(parent, ours, settled, true);
}

void removeLeftoverFiles(const stdfs::path& parent, const std::function<bool(std::string_view)>& ours) {
  removeUnheld(parent, ours, std::chrono::system_clock::now() - kNewFolderAge, false);
}

void removeLeftoverFolders(const stdfs::path& parent, std::string_view prefix) {
  removeLeftoverFolders(parent, [prefix](std::string_view name) {
    return name.size() > prefix.size() && name.starts_with(prefix);
  });
}

}  // namespace zyvocr::base::tempfile
