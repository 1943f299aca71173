/*
 * Runs one measured node process and turns the last line of its output into a NodeRun that holds
 * either its figures or a failure text.
 */
#include "bench/parse/node_run.h"

#include <nlohmann/json.hpp>

#include "base/fs/files.h"
#include "bench/support/measured_run.h"

namespace zyvocr::bench {

NodeRun runNode(const std::vector<std::string>& argv, const std::filesystem::path& output) {
  NodeRun run;
  run.peakKiB = runMeasured(argv, "/dev/null", output).peakKiB;
  std::string text = base::fs::readFile(output, 1 << 20);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Without a newline rfind gives npos, and npos + 1 wraps to 0, so a lone line is parsed whole;
  // empty or broken text yields a discarded value instead of an exception.
  const auto line = nlohmann::json::parse(text.substr(text.rfind('\n') + 1), nullptr, false);
  if (line.is_discarded() || !line.is_object()) {
    run.failure = "no result from " + (argv.size() > 1 ? argv[1] : std::string("node"));
  } else if (line.contains("error")) {
    run.failure = line["error"].get<std::string>();
  } else {
    run.ms = line["ms"].get<double>();
    run.pages = line["pages"].get<int>();
    if (line.contains("heapMiB")) run.heapMiB = line["heapMiB"].get<double>();
  }
  return run;
}

}  // namespace zyvocr::bench
