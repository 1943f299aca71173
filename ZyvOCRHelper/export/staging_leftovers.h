// The export's private folders (staging beside the output, spool and install folders in the
// temporary folder) and what a killed export leaves of them. A live export holds a lock on each of
// its folders for as long as it uses it; the kernel lets the lock go when the process ends however
// it ends, so a folder nobody holds belongs to an export that is gone and may be removed.
#pragma once

#include <filesystem>
#include <string_view>

namespace zyvocr {

// Locks a folder this process has just made, until releaseExportFolder or the process's end.
// Never throws: a folder that cannot be locked only loses its protection from removal.
void claimExportFolder(const std::filesystem::path& folder);
// Lets the lock go (after the folder was removed, or when it is no longer used).
void releaseExportFolder(const std::filesystem::path& folder);

// Removes this user's real folders (never a symbolic link) in `parent` whose names begin with
// `prefix`, that no process holds and that have not changed for a moment (a folder made this very
// moment is not locked yet). Every error is ignored.
void removeStaleExportFolders(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace zyvocr
