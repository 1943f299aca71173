// `WorkingFolder`: a temporary folder a conversion writes into, held by this process for as long as
// it lives, and the sweep that removes the folders of runs that were killed before they could.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/tempfile/tempfile.h"

namespace quorrel::conversion {

// A new folder `prefix` + six random letters and digits in the temporary directory, mode 0700,
// removed with its contents when dropped. This process holds the folder's lock
// (base/tempfile/claimed_folders.h) until then, so a later sweep tells it from one a killed run
// left behind.
class WorkingFolder {
 public:
  // Throws the IO error of the failed creation.
  static WorkingFolder create(std::string_view prefix);

  WorkingFolder(WorkingFolder&& other) noexcept;
  WorkingFolder& operator=(WorkingFolder&& other) noexcept;
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { remove(); }

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return folder_ / name; }
  // Removes the folder with its contents, then lets its lock go. Idempotent.
  void remove() noexcept;

 private:
  explicit WorkingFolder(zyvocr::base::tempfile::TempDir folder);
  zyvocr::base::tempfile::TempDir folder_;
  bool claimed_ = false;
};

// Whether a folder name is one a conversion makes: "quorrel-", "quorrel-staging-" or
// "quorrel-lo-profile-" followed by exactly six letters and digits.
bool is_working_folder_name(std::string_view name);

// Removes, once per process and temporary directory, this user's working folders there that no
// live process holds: what runs that were killed (a signal, a crash) left behind.
void sweep_leftover_working_folders();

}  // namespace quorrel::conversion
