#include "base/memory/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zyvocr::base::memory {

void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace zyvocr::base::memory
