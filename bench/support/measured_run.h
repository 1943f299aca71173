// Runs one program to its end and reports what it cost, from the kernel's accounting of that one
// child: wall and CPU seconds and peak resident memory.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zyvocr::bench {

// What one or more processes cost together.
struct Cost {
  double wall = 0;
  double cpu = 0;
  long peakKiB = 0;

  Cost& operator+=(const Cost& other) {
    wall += other.wall;
    cpu += other.cpu;
    peakKiB = std::max(peakKiB, other.peakKiB);
    return *this;
  }
};

// Standard input from `input`, standard output into `output`, standard error discarded. Exits the
// bench when the program cannot start or does not end with status 0. The kernel's peak for the
// child starts from the caller's own resident memory (the process it was started from), so a
// bench that measures memory keeps itself small.
Cost runMeasured(const std::vector<std::string>& argv, const std::filesystem::path& input = "/dev/null",
                 const std::filesystem::path& output = "/dev/null");

// The fastest (least wall time; the first of equals) of `runs` runs of `argv` (at least one), after
// `warmups` runs that are not timed: a peer's time on a document, or its start-up on a blank one.
Cost fastestRun(const std::vector<std::string>& argv, int runs, int warmups = 0);

}  // namespace zyvocr::bench
