// One node process of the parse bench: a runner script that prints, as its last line, one JSON
// object {"pages", "ms"} (and "heapMiB" when it measures the heap) or {"error"}.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zyvocr::bench {

// What one runner did.
struct NodeRun {
  std::optional<double> ms;  // its best time
  int pages = 0;
  long peakKiB = 0;
  std::optional<double> heapMiB;  // the JavaScript heap in use holding the result, when the runner gives it
  std::string failure;  // why there is no time
};

// Runs `argv` (node, the runner, its arguments) with its standard output into `output`, and reads
// the last line (pdf.js writes its warnings to standard output before it).
NodeRun runNode(const std::vector<std::string>& argv, const std::filesystem::path& output);

}  // namespace zyvocr::bench
