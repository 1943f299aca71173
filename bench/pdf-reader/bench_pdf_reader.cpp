// Generates the three hostile PDF shapes at full size (38 MB of number arrays, 256 fonts over one
// program with 64 repeated cmap subtables, 19,999 pages inheriting 10,000 XObjects), then for each
// file runs, in a fresh process: our strict reader's open (and, for the fonts, the ToUnicode
// repair's prepare) and `qpdf --check`. Prints wall time and peak RSS of each and their ratios.
//
//   bench_pdf_reader                 full-size run
//   bench_pdf_reader --seeds DIR     writes the fuzzers' seed-size versions (under 64 KB each) to DIR
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/tests/hostile_pdfs.h"
#include "ZyvOCRHelper/pdf-writer/tounicode_repair.h"

namespace {

using namespace zyvocr::pdf_writer::testing;
namespace repair = zyvocr::ZyvOCRPdfFontRepair;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

struct Run {
  bool ok = false;
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs the command in a fresh process: its wall time and peak resident memory.
Run measure(const std::vector<std::string>& command) {
  std::vector<char*> arguments;
  for (const auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

// The source reads as nothing, so the repair is wanted; the probe reads as the recognised text.
class SilentText : public repair::TextDocument {
 public:
  explicit SilentText(std::int64_t pages) : pages_(pages) {}
  std::int64_t pageCount() const override { return pages_; }
  std::optional<std::string> pageText(std::int64_t) const override { return std::string(); }

 private:
  std::int64_t pages_;
};

// The child's work: "open" or "prepare" one file. Exits 0 when the step ran to its verdict.
int work(const std::string& mode, const std::filesystem::path& path) {
  if (mode == "open") {
    const auto document = zyvocr::ZyvOCRPdfIncrementalDocument::openOverlaying(path);
    std::printf("%s\n", document ? "opened" : "refused");
    return 0;
  }
  const auto probe = path.parent_path() / "probe.pdf";
  std::filesystem::remove(probe);
  const repair::OpenTextDocument open = [](const std::filesystem::path&) -> std::shared_ptr<repair::TextDocument> {
    return std::make_shared<SilentText>(1);
  };
  const auto preparation = repair::prepare(path, probe, {std::string("Searchable text")}, {}, open);
  std::printf("%s\n", preparation ? "accepted" : "declined");
  return 0;
}

void report(const char* label, const std::filesystem::path& file, const Run& ours, const Run& qpdf) {
  const double megabytes = static_cast<double>(std::filesystem::file_size(file)) / 1'048'576.0;
  std::printf("%-26s %8.1f MB | ours %8.3f s %8.1f MB (%.2fx file) | qpdf --check %8.3f s %8.1f MB%s | time %.2fx, RSS %.2fx\n",
              label, megabytes, ours.seconds, ours.peakMegabytes, ours.peakMegabytes / megabytes, qpdf.seconds,
              qpdf.peakMegabytes, qpdf.ok ? "" : " (reported problems)", ours.seconds / qpdf.seconds,
              ours.peakMegabytes / qpdf.peakMegabytes);
  if (!ours.ok) std::printf("  our run FAILED\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--work") return work(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--seeds") {
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    writeFile(folder / "number-arrays.pdf", numberHeavyDocument(1, 25'000));
    writeFile(folder / "inherited-resources.pdf", inheritedResourcesDocument(150, 150));
    writeFile(folder / "shared-font-program.pdf", sharedFontProgramDocument(32, 64, 65'535));
    writeFile(folder / "shared-font-program-small.pdf", sharedFontProgramDocument(4, 1, 200));
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--seeds DIR]\n", argv[0]);
    return 2;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char pattern[] = "/tmp/zyvocr-bench-pdf-reader-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  const struct {
    const char* label;
    const char* name;
    std::string (*generate)();
    bool prepare;
  } files[] = {
      {"100 pages x 190,000 ints", "numbers.pdf", [] { return numberHeavyDocument(100, 190'000); }, false},
      {"256 fonts, 64 subtables", "fonts.pdf", [] { return sharedFontProgramDocument(256, 64, 65'535); }, true},
      {"19,999 pages, 10,000 XObj", "resources.pdf", [] { return inheritedResourcesDocument(19'999, 10'000); }, false},
  };
  std::printf("strict reader against qpdf --check, each in a fresh process (wall time, peak RSS)\n");
  for (const auto& file : files) {
    const auto path = folder / file.name;
    // Generated in a child of its own: a process started from this one starts with this one's peak
    // memory on Linux, so this one stays small.
    std::fflush(stdout);
    const pid_t generator = fork();
    if (generator == 0) {
      writeFile(path, file.generate());
      _exit(0);
    }
    int status = 0;
    if (generator < 0 || waitpid(generator, &status, 0) != generator || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "cannot generate %s\n", path.c_str());
      return 1;
    }
    const Run qpdf = measure({"qpdf", "--check", path.string()});
    report(file.label, path, measure({self, "--work", "open", path.string()}), qpdf);
    if (file.prepare) report("  the same, repair prepare", path, measure({self, "--work", "prepare", path.string()}), qpdf);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
