// Private working folders (staging beside an output, spools in the temporary folder) and what a
// killed process leaves of them. A live process holds a lock on each of its folders for as long
// as it uses it; the kernel lets the lock go when the process ends however it ends, so a folder
// nobody holds belongs to a run that is gone and may be removed. Unlike a process id written into
// the folder's name, the lock cannot be fooled by the id's reuse.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace zyvocr::base::tempfile {

// Locks a folder this process has just made, until releaseFolder or the process's end. Never
// throws: a folder that cannot be locked only loses its protection from removal.
void claimFolder(const std::filesystem::path& folder);
// Lets the lock go (after the folder was removed, or when it is no longer used).
void releaseFolder(const std::filesystem::path& folder);
// The same for one working file (a staged copy of standard input, say): locked until
// releaseFolder(file) or the process's end.
void claimFile(const std::filesystem::path& file);
// Removes every folder this process holds, with what is in it, and lets their locks go: for a
// process about to end before its work is done. Every error is ignored.
void removeClaimedFolders();

// Removes this user's real folders (never a symbolic link, nor what one inside points to) in
// `parent` whose names `ours` accepts, that no process holds and that have not changed for a
// moment (a folder made this very moment is not locked yet), nor since `changedBefore` when it is
// given. Every error is ignored.
void removeLeftoverFolders(const std::filesystem::path& parent, const std::function<bool(std::string_view)>& ours,
                           std::optional<std::chrono::system_clock::time_point> changedBefore = std::nullopt);
// The same for the names that begin with `prefix` and go on after it.
void removeLeftoverFolders(const std::filesystem::path& parent, std::string_view prefix);
// The same for regular files claimed with claimFile.
void removeLeftoverFiles(const std::filesystem::path& parent, const std::function<bool(std::string_view)>& ours);

}  // namespace zyvocr::base::tempfile
