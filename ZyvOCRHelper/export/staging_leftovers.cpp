#include "ZyvOCRHelper/export/staging_leftovers.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/fs/system_path.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;

// Between making a folder and locking it lie a few instructions; a folder changed more recently
// than this is left alone whether it is locked or not.
constexpr std::chrono::milliseconds kNewFolderAge{500};

struct Claims {
  std::mutex lock;
  std::map<std::string, base::fs::UniqueFd> held;
};

Claims& claims() {
  static Claims instance;
  return instance;
}

base::fs::UniqueFd openFolder(const fs::path& folder) {
  return base::fs::openPath(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

void claimExportFolder(const fs::path& folder) {
  base::fs::UniqueFd fd = openFolder(folder);
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  Claims& all = claims();
  const std::lock_guard guard(all.lock);
  all.held[folder.string()] = std::move(fd);
}

void releaseExportFolder(const fs::path& folder) {
  Claims& all = claims();
  const std::lock_guard guard(all.lock);
  all.held.erase(folder.string());
}

void removeStaleExportFolders(const fs::path& parent, std::string_view prefix) {
  DIR* directory = ::opendir(parent.c_str());
  if (directory == nullptr) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, ::closedir);
  const auto settled = std::chrono::system_clock::now() - kNewFolderAge;
  std::vector<fs::path> candidates;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    candidates.push_back(parent / std::string(name));
  }
  for (const fs::path& path : candidates) {
    {
      const std::lock_guard guard(claims().lock);
      if (claims().held.contains(path.string())) continue;  // one of ours, in use
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (changed > settled) continue;
    const base::fs::UniqueFd fd = openFolder(path);
    // Held by a live export: its lock stays until that export ends.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    // remove_all deletes symbolic links inside, never what they point to.
    fs::remove_all(path, ignored);
  }
}

}  // namespace zyvocr
