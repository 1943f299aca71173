// Runs `ZyvOCRHelper metadata` on path lists of growing size, every path missing (the worst case:
// each one becomes a failure with a long message), and prints for each list the request's and
// the answer's size, wall and CPU seconds, peak resident memory and that peak as a multiple of the
// request's size. Target: the multiple stays a few times, and about the same from list to list
// (memory linear in the request). The answer is checked to be one line naming every path.
//
// Usage: bench_metadata [paths in the largest list]   (default 1,350,000, about 58 MB of request;
// the lists hold 1/27, 1/9, 1/3 and all of it)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "base/tempfile/tempfile.h"
#include "bench/support/measured_run.h"

namespace {

namespace fs = std::filesystem;

// A request naming `count` paths in a folder that does not exist; the names vary in length.
std::uintmax_t writeRequest(const fs::path& file, std::size_t count) {
  std::ofstream out(file, std::ios::binary);
  out << "{\"paths\":[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out << ',';
    out << "\"/nonexistent/zyv-bench/scan-" << std::string(i % 5, 'p') << i << ".png\"";
  }
  out << "]}";
  out.close();
  return fs::file_size(file);
}

// Failure objects and lines of the answer, counted a block at a time: the bench must stay small,
// since the child's peak starts from its own. A key's quote inside a string value is escaped, so
// the pattern only ever starts a failure object.
std::pair<std::size_t, std::size_t> countFailures(const fs::path& file) {
  const std::string pattern = "{\"message\":";
  std::ifstream in(file, std::ios::binary);
  std::string carry;
  std::string block(1 << 20, '\0');
  std::size_t failures = 0;
  std::size_t lines = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    const std::string text = carry + block.substr(0, static_cast<std::size_t>(in.gcount()));
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) ++failures;
    for (const char c : text.substr(carry.size())) lines += c == '\n' ? 1 : 0;
    carry = text.substr(text.size() - std::min(text.size(), pattern.size() - 1));
  }
  return {failures, lines};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1350000;
  const auto folder = zyvocr::base::tempfile::TempDir::create("metadata-bench");
  std::printf("%10s %10s %10s %8s %8s %10s %8s\n", "paths", "request MB", "answer MB", "wall s", "cpu s", "peak MB",
              "peak/req");
  for (const std::size_t divisor : {27UL, 9UL, 3UL, 1UL}) {
    const std::size_t count = largest / divisor;
    const fs::path request = folder / "request.json";
    const fs::path answer = folder / "answer.json";
    const double requestBytes = static_cast<double>(writeRequest(request, count));
    const zyvocr::bench::Cost cost = zyvocr::bench::runMeasured({ZYV_HELPER_PATH, "metadata"}, request, answer);
    const auto [failures, lines] = countFailures(answer);
    if (failures != count || lines != 1) {
      std::fprintf(stderr, "the answer to %zu paths holds %zu failures on %zu lines\n", count, failures, lines);
      return 1;
    }
    const double peakBytes = static_cast<double>(cost.peakKiB) * 1024.0;
    std::printf("%10zu %10.1f %10.1f %8.2f %8.2f %10.1f %8.2f\n", count, requestBytes / 1e6,
                static_cast<double>(fs::file_size(answer)) / 1e6, cost.wall, cost.cpu, peakBytes / 1e6,
                peakBytes / requestBytes);
  }
  return 0;
}
