// The process's C heap: giving the memory a long task freed back to the system.
#pragma once

namespace zyvocr::base::memory {

// Returns the free pages of the C heap to the system, so that memory a long task let go of stops
// counting as the process's resident memory (the C library otherwise keeps it for its own reuse,
// where a JavaScript heap growing beside it cannot use it). Takes time in proportion to the heap:
// call it after freeing much, never after every free.
void releaseFreeMemory();

}  // namespace zyvocr::base::memory
