// Counts the allocations of this test program (the global operator new is replaced), so tests can
// assert how memory and work grow with the input rather than how long something takes.
#pragma once

#include <cstddef>

namespace zyvocr::pdf_writer::testing {

struct AllocationCount {
  std::size_t allocations = 0;
  // The most bytes live at once since the count began, above what was live when it began.
  std::size_t peakBytes = 0;
};

// Counts from construction to finish(). One at a time, on one thread.
class AllocationCounter {
 public:
  AllocationCounter();
  AllocationCount finish() const;

 private:
  std::size_t allocationsAtStart_;
  std::size_t liveAtStart_;
};

}  // namespace zyvocr::pdf_writer::testing
