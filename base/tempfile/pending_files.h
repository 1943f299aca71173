// Files made for an answer that the reader has not received yet. A termination signal removes
// them before the process dies, so an interrupted command leaves nothing behind. The registry is
// fixed-size and lock-free: removal runs inside a signal handler.
#pragma once

#include <filesystem>

namespace zyvocr::base::tempfile {

// One registered path. Slot numbers are opaque; -1 means not registered (the registry is full or
// the path too long: the file is then simply not removed by a signal).
int registerPendingFile(const std::filesystem::path& path) noexcept;
// Forgets the entry: the file was removed or handed over.
void unregisterPendingFile(int slot) noexcept;
// Keeps the entry until handOverPendingFiles(): the file stays when its owner lets go of it, but
// is still removed by a signal until the answer naming it has been written.
void holdPendingFileForHandover(int slot) noexcept;

// The answer is out: every held file now belongs to its reader.
void handOverPendingFiles() noexcept;

// Unlinks every registered file. Async-signal-safe; the termination handlers call it.
void removePendingFiles() noexcept;

}  // namespace zyvocr::base::tempfile
