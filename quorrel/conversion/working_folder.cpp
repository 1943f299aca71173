/*
 * Ties a temporary folder to a lock held by this process, so that a sweep can tell a folder in use
 * from a leftover. Creating a folder claims it, a move hands the claim over, and removal gives it
 * back. The sweep picks its candidates by name, so the name test must agree with the prefixes and
 * random part used at creation.
 */
#include "quorrel/conversion/working_folder.h"

#include <array>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "base/fs/file_error.h"
#include "base/tempfile/claimed_folders.h"
#include "quorrel/conversion/convert_to_pdf.h"
#include "quorrel/conversion/office.h"
#include "quorrel/conversion/private_file.h"
#include "quorrel/conversion/resolve.h"

namespace quorrel::conversion {

namespace {

namespace tempfile = zyvocr::base::tempfile;

constexpr std::size_t kRandomCharacters = 6;

bool letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

WorkingFolder::WorkingFolder(tempfile::TempDir folder) : folder_(std::move(folder)) {
  tempfile::claimFolder(folder_.path());
  claimed_ = true;
}

WorkingFolder WorkingFolder::create(std::string_view prefix) {
  try {
    return WorkingFolder(tempfile::TempDir::createWithPrefix(prefix));
  } catch (const zyvocr::base::fs::FileError& e) {
    throw io_error(e.posixErrno());
  }
}

WorkingFolder::WorkingFolder(WorkingFolder&& other) noexcept
    : folder_(std::move(other.folder_)), claimed_(std::exchange(other.claimed_, false)) {}

WorkingFolder& WorkingFolder::operator=(WorkingFolder&& other) noexcept {
  if (this != &other) {
    // The old folder must go while `folder_` still names it. Without the check for self-assignment
    // this would delete the object's own folder.
    remove();
    folder_ = std::move(other.folder_);
    claimed_ = std::exchange(other.claimed_, false);
  }
  return *this;
}

void WorkingFolder::remove() noexcept {
  folder_.remove();
  // Released only after the deletion, or another process's sweep could take the folder while it is
  // still being emptied. The exchange keeps a second call from releasing again.
  if (std::exchange(claimed_, false)) tempfile::releaseFolder(folder_.path());
}

bool is_working_folder_name(std::string_view name) {
  for (const std::string_view prefix : {std::string_view(kConversionDirPrefix), std::string_view(kStagingDirPrefix),
                                        std::string_view(kOfficeProfileDirPrefix)}) {
    // The exact length keeps the shared start "quorrel-" from matching longer names:
    // "quorrel-staging-aB3x9Z" has 22 characters, not 8 + 6, and matches only the staging prefix,
    // 16 + 6.
    if (name.size() != prefix.size() + kRandomCharacters || !name.starts_with(prefix)) continue;
    bool random = true;
    for (const char c : name.substr(prefix.size())) random = random && letter_or_digit(c);
    if (random) return true;
  }
  return false;
}

void sweep_leftover_working_folders() {
  static std::mutex lock;
  static std::set<std::string> swept;
  const std::filesystem::path temporary = tempfile::temporaryDirectory();
  {
    const std::lock_guard guard(lock);
    // The directory is marked before it is swept, so a second caller returns at once, even while
    // the first is still deleting.
    if (!swept.insert(temporary.string()).second) return;
  }
  tempfile::removeLeftoverFolders(temporary, is_working_folder_name);
}

}  // namespace quorrel::conversion
