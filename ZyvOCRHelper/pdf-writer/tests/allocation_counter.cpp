/*
 * Replaces the global new and delete operators so that allocations, live bytes and peak live bytes
 * are counted across all threads. An AllocationCounter notes the totals when constructed, and
 * finish reports the change since then.
 */
#include "ZyvOCRHelper/pdf-writer/tests/allocation_counter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size) {
  // malloc(0) may return null, which operator new would take for exhausted memory.
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) return nullptr;
  allocations.fetch_add(1, std::memory_order_relaxed);
  // fetch_add returns the total before the addition, so the size is added again. Usable size is
  // counted, not requested size, because release can ask for the same figure from the pointer
  // alone.
  const std::size_t now = live.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed) +
                          malloc_usable_size(pointer);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
  // has recorded one at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return pointer;
}

void release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  // The size must be read before free, while the block is still valid.
  live.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
  std::free(pointer);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* pointer = allocate(size)) return pointer;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* pointer = allocate(size)) return pointer;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }

namespace zyvocr::pdf_writer::testing {

AllocationCounter::AllocationCounter()
    : allocationsAtStart_(allocations.load()), liveAtStart_(live.load()) {
  // The peak is shared by the whole process, so constructing another counter restarts it for one
  // already running.
  peak.store(liveAtStart_);
}

AllocationCount AllocationCounter::finish() const {
  // With 1000 bytes live at the start and a peak of 1500, this reports 500 even if everything was
  // freed since.
  return {allocations.load() - allocationsAtStart_, peak.load() - liveAtStart_};
}

}  // namespace zyvocr::pdf_writer::testing
