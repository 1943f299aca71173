// What the process's allocator keeps: handing memory freed after a large piece of work back to the
// system, so that what comes next (the JavaScript objects of a result, which the allocator does
// not serve) does not stack on top of the freed memory's high-water mark.
#pragma once

namespace zyvocr::base::memory {

// Returns the free memory of every allocator arena to the system where the C library can (glibc);
// does nothing elsewhere. Costs a walk of the arenas' free lists: call it after large frees, not
// per allocation. Never fails.
void releaseFreedMemory();

}  // namespace zyvocr::base::memory
