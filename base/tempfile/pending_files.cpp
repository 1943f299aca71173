#include "base/tempfile/pending_files.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>

#include <unistd.h>

namespace zyvocr::base::tempfile {
namespace {

// A slot moves free -> writing -> owned/held -> free; a signal handler claims an owned or held
// slot before reading its path, so it never reads a path being written or reused.
enum State : int { kFree = 0, kWriting = 1, kOwned = 2, kHeld = 3, kClaimed = 4 };

constexpr std::size_t kSlots = 64;

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

std::array<Slot, kSlots> slots;

static_assert(std::atomic<int>::is_always_lock_free, "the registry is read from signal handlers");

void release(Slot& slot, int from) noexcept {
  int expected = from;
  slot.state.compare_exchange_strong(expected, kFree);
}

}  // namespace

int registerPendingFile(const std::filesystem::path& path) noexcept {
  const std::string& text = path.native();
  if (text.empty() || text.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
    slots[i].state.store(kOwned);
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterPendingFile(int slot) noexcept {
  if (slot < 0 || static_cast<std::size_t>(slot) >= kSlots) return;
  release(slots[static_cast<std::size_t>(slot)], kOwned);
  release(slots[static_cast<std::size_t>(slot)], kHeld);
}

void holdPendingFileForHandover(int slot) noexcept {
  if (slot < 0 || static_cast<std::size_t>(slot) >= kSlots) return;
  int expected = kOwned;
  slots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, kHeld);
}

void handOverPendingFiles() noexcept {
  for (Slot& slot : slots) release(slot, kHeld);
}

void removePendingFiles() noexcept {
  for (Slot& slot : slots) {
    for (int from : {kOwned, kHeld}) {
      int expected = from;
      if (slot.state.compare_exchange_strong(expected, kClaimed)) {
        ::unlink(slot.path);
        // Claimed slots stay claimed: the process is about to end, and an owner that still runs
        // must not remove a name that may already belong to someone else.
        break;
      }
    }
  }
}

}  // namespace zyvocr::base::tempfile
