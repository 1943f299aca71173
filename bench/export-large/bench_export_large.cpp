// Peak memory of the helper's export of large scanned PDFs, whose replaced pages the generation
// child makes: generated PDFs of 100 and 1,000 pages (the same grey 150-dpi JPEG on every page, one
// image object a page, in object streams), each page given one recognised line (no OCR), so every
// page is replaced.
// Runs: 100 pages with ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD=100; 1,000 pages with the
// default thresholds (child, structure-preserving writer); 1,000 pages with
// ZYV_EXPORT_STREAMING_PAGE_THRESHOLD=1000 (child, streaming writer). The peaks (VmHWM) of the
// helper and of its child are sampled from /proc while they run and printed each on its own;
// beside them the peak of `qpdf --empty --pages <source> 1-z -- <copy>` on the same source.
// Targets: the child's peak at 1,000 pages is at most 1.25 times its peak at 100 pages; the
// helper's peak is at most 1.5 times qpdf's.
// Then the time of 1,000 and of 20,000 pages that each draw one line and carry no text (each
// given one recognised line, so every page is replaced), each the fastest of two runs: the page
// loops are linear when 20,000 pages take at most 20 times as long as 1,000.
//
// Usage: bench_export_large [helper]   (default: the helper built beside this program)
//        bench_export_large --lines N [N ...] [--helper PATH]
//          times only the pages-of-lines exports, one per page count (to look at one growth alone)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ZyvOCRHelper/protocol/export_records.h"
#include "base/fs/fd.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "bench/support/measured_run.h"
#include "platform/imageio/encoders.h"

namespace {

namespace fs = std::filesystem;
namespace json = zyvocr::base::json;
namespace process = zyvocr::base::process;

// A grey Letter page at 150 dpi with a little texture, so the JPEG is of a usual scan's size.
std::string pageJpeg() {
  constexpr int kWidth = 1275, kHeight = 1650;
  const auto jpeg = zyvocr::platform::imageio::encodeJpegSamples(
      kWidth, kHeight, 1,
      [](int y, std::span<std::uint8_t> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
          row[x] = static_cast<std::uint8_t>(((x / 7 + static_cast<std::size_t>(y) / 5) % 9 == 0) ? 40 : 235);
        }
      },
      0.75, std::nullopt);
  if (!jpeg) {
    std::fprintf(stderr, "the page image could not be encoded\n");
    std::exit(1);
  }
  return *jpeg;
}

// A classic PDF written object by object straight to its file, numbered from 1, so a document
// of many thousand pages never sits in memory whole.
class StreamedPdf {
 public:
  explicit StreamedPdf(const fs::path& path) : out_(path, std::ios::binary) { out_ << "%PDF-1.7\n"; }
  void object(const std::string& body) {
    offsets_.push_back(static_cast<std::size_t>(out_.tellp()));
    out_ << offsets_.size() << " 0 obj\n" << body << "\nendobj\n";
  }
  // The cross-reference table and trailer; object 1 is the catalog.
  void finish() {
    const auto xref = static_cast<std::size_t>(out_.tellp());
    out_ << "xref\n0 " << offsets_.size() + 1 << "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets_) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out_ << entry;
    }
    out_ << "trailer\n<< /Size " << offsets_.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  }

 private:
  std::ofstream out_;
  std::vector<std::size_t> offsets_;
};

// A PDF of `pages` Letter pages, each drawing its own image object holding `jpeg`.
void writeScannedPdf(const fs::path& path, int pages, const std::string& jpeg) {
  StreamedPdf pdf(path);
  auto object = [&](const std::string& body) { pdf.object(body); };
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 3 * i) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  const std::string draw = "q 612 0 0 792 0 0 cm /Im0 Do Q";
  for (int i = 0; i < pages; ++i) {
    const int page = 3 + 3 * i;
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 " +
           std::to_string(page + 2) + " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    object("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    object("<< /Type /XObject /Subtype /Image /Width 1275 /Height 1650 /ColorSpace /DeviceGray "
           "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
           std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream");
  }
  pdf.finish();
}

// A PDF of `pages` Letter pages, each drawing one line and holding no text.
void writeLinePdf(const fs::path& path, int pages) {
  StreamedPdf pdf(path);
  auto object = [&](const std::string& body) { pdf.object(body); };
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  const std::string draw = "72 72 m 540 720 l S";
  for (int i = 0; i < pages; ++i) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    object("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
  }
  pdf.finish();
}

std::string exportRequest(const fs::path& source, int pages, const fs::path& output) {
  zyvocr::ExportDocumentPayload document;
  document.path = source.string();
  document.kind = "pdf";
  for (int i = 0; i < pages; ++i) {
    const std::string text = "Invoice " + std::to_string(1000 + i) + " was paid on 12 March 2024.";
    document.texts.push_back(text);
    document.observations.push_back({{text, zyvocr::RectPayload{0.1, 0.85, 0.6, 0.03}, {}}});
  }
  const std::string settings =
      R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],"useLanguageCorrection":true,)"
      R"("minimumTextHeight":0,"wrapMode":"input","lineSpacing":0,"repairHyphenatedLineBreaks":false,)"
      R"("normalizePunctuationSpacing":false,"collapseRepeatedBlankLines":true,"usePostProcessing":false,)"
      R"("postProcessSteps":[],"applySmartQuotes":false,"maxParallelOcrPages":4,"autoDetectPageOrientation":false,)"
      R"("compressImages":true,"compressionRatio":0.9,"flattenPdfContent":false,"screenshotSound":false})";
  return R"({"mode":"single","outputPath":)" + json::encode(json::Value(output.string())) +
         R"(,"progressUpdates":true,"documents":[)" + json::encode(document.toJSON()) + R"(],"settings":)" + settings +
         "}";
}

// VmHWM of a process in KiB; nothing once it is gone.
std::optional<long> peakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return std::nullopt;
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; list >> child;) children.push_back(child);
  return children;
}

struct Peaks {
  long helperKiB = 0;
  long childKiB = 0;
  double seconds = 0;
  std::uintmax_t outputBytes = 0;
};

// Runs one export, sampling the helper's and its children's peaks every few milliseconds.
Peaks exportMeasured(const std::string& helper, const std::string& request,
                     const std::map<std::string, std::optional<std::string>>& environment, const fs::path& work) {
  const fs::path replies = work / "replies.jsonl";
  const zyvocr::base::fs::UniqueFd out(::open(replies.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  process::SpawnOptions options;
  options.argv = {helper, "export"};
  options.stdinBytes = request;
  options.environment = environment;
  options.environment["TMPDIR"] = work.string();
  options.stdoutMode = process::Stream::descriptor;
  options.stdoutDescriptor = out.get();
  // A bench stopped midway stops the export too (the helper cancels, its child with it) rather
  // than leaving it running in its own process group.
  options.parentDeathSignal = SIGTERM;
  const auto begin = std::chrono::steady_clock::now();
  process::Child child = process::Child::spawn(options);
  Peaks peaks;
  process::Result result;
  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    result = child.communicate();
    finished.store(true);
  });
  std::map<pid_t, long> childPeaks;
  for (;;) {
    const auto helperPeak = peakKiB(child.pid());
    if (!helperPeak) break;
    peaks.helperKiB = std::max(peaks.helperKiB, *helperPeak);
    for (const pid_t grandchild : childrenOf(child.pid())) {
      if (const auto peak = peakKiB(grandchild)) childPeaks[grandchild] = std::max(childPeaks[grandchild], *peak);
    }
    if (finished.load()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  peaks.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!result.status.success()) {
    std::fprintf(stderr, "the export failed (%s): %s\n", result.status.describe().c_str(), result.stderrBytes.c_str());
    std::exit(1);
  }
  if (childPeaks.size() != 1) {
    std::fprintf(stderr, "expected one generation child, saw %zu\n", childPeaks.size());
    std::exit(1);
  }
  peaks.childKiB = childPeaks.begin()->second;
  return peaks;
}

double mib(long kib) { return static_cast<double>(kib) / 1024; }

// The time of an export of `pages` pages of lines, default thresholds: the fastest of two runs, as
// one run on a shared machine varies by a third.
double timeLineExport(const std::string& helper, const fs::path& work, int pages) {
  constexpr int kRuns = 2;
  const fs::path source = work / ("lines-" + std::to_string(pages) + ".pdf");
  writeLinePdf(source, pages);
  const fs::path output = work / "searchable.pdf";
  const std::optional<std::string> unset;
  double fastest = 0;
  std::string each;
  for (int run = 0; run < kRuns; ++run) {
    const double seconds = exportMeasured(helper, exportRequest(source, pages, output),
                                          {{"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", unset},
                                           {"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", unset}},
                                          work)
                               .seconds;
    fs::remove(output);
    fastest = run == 0 ? seconds : std::min(fastest, seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%s%.1f", run == 0 ? "" : ", ", seconds);
    each += text;
  }
  fs::remove(source);
  std::printf("%6d pages of lines, default thresholds %9.1f s (fastest of %s s)\n", pages, fastest, each.c_str());
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  // Each run's line as soon as it is measured: the 1,000-page runs take minutes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc > 1 && std::string(argv[1]) == "--lines") {
    std::string helper = ZYV_HELPER_PATH;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
      if (std::string(argv[i]) == "--helper" && i + 1 < argc) {
        helper = argv[++i];
      } else {
        counts.push_back(std::atoi(argv[i]));
      }
    }
    auto dir = zyvocr::base::tempfile::TempDir::create("bench-export-large");
    std::vector<double> seconds;
    for (const int pages : counts) seconds.push_back(timeLineExport(helper, dir.path(), pages));
    for (std::size_t i = 1; i < counts.size(); ++i) {
      std::printf("time, %d pages over %d: %.2f (pages %.2fx)\n", counts[i], counts[0], seconds[i] / seconds[0],
                  static_cast<double>(counts[i]) / counts[0]);
    }
    return 0;
  }
  const std::string helper = argc > 1 ? argv[1] : ZYV_HELPER_PATH;
  if (!process::findProgram("qpdf")) {
    std::fprintf(stderr, "qpdf is missing: run scripts/bootstrap\n");
    return 2;
  }
  auto dir = zyvocr::base::tempfile::TempDir::create("bench-export-large");
  const fs::path work = dir.path();
  const std::string jpeg = pageJpeg();

  struct Run {
    const char* name;
    int pages;
    std::map<std::string, std::optional<std::string>> environment;
  };
  const std::optional<std::string> unset;
  const Run runs[] = {
      {"100 pages, child threshold 100", 100,
       {{"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", "100"}, {"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", unset}}},
      {"1,000 pages, default thresholds", 1000,
       {{"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", unset}, {"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", unset}}},
      {"1,000 pages, streaming threshold 1000", 1000,
       {{"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", unset}, {"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", "1000"}}},
  };
  std::map<int, long> qpdfKiB;
  std::vector<Peaks> results;
  for (const Run& run : runs) {
    const fs::path source = work / ("scan-" + std::to_string(run.pages) + ".pdf");
    if (!fs::exists(source)) {
      // Kept in object streams, as many scanners write, which no incremental update extends: the
      // pages are replaced.
      const fs::path plain = work / "plain.pdf";
      writeScannedPdf(plain, run.pages, jpeg);
      zyvocr::bench::runMeasured({"qpdf", "--object-streams=generate", plain.string(), source.string()});
      fs::remove(plain);
      qpdfKiB[run.pages] =
          zyvocr::bench::runMeasured({"qpdf", "--empty", "--pages", source.string(), "1-z", "--", (work / "copy.pdf").string()})
              .peakKiB;
    }
    const fs::path output = work / "searchable.pdf";
    Peaks peaks = exportMeasured(helper, exportRequest(source, run.pages, output), run.environment, work);
    peaks.outputBytes = fs::file_size(output);
    fs::remove(output);
    results.push_back(peaks);
    std::printf("%-40s %7.1f s  helper peak %7.1f MiB  child peak %7.1f MiB  qpdf peak %7.1f MiB  helper/qpdf %.2f  output %.1f MiB\n",
                run.name, peaks.seconds, mib(peaks.helperKiB), mib(peaks.childKiB), mib(qpdfKiB[run.pages]),
                static_cast<double>(peaks.helperKiB) / static_cast<double>(qpdfKiB[run.pages]),
                static_cast<double>(peaks.outputBytes) / (1024.0 * 1024.0));
  }
  for (std::size_t i = 1; i < results.size(); ++i) {
    const double growth = static_cast<double>(results[i].childKiB) / static_cast<double>(results[0].childKiB);
    std::printf("child peak, %s over 100 pages: %.2f (target <= 1.25) %s\n", runs[i].name, growth,
                growth <= 1.25 ? "ok" : "MISSED");
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    const double ratio = static_cast<double>(results[i].helperKiB) / static_cast<double>(qpdfKiB[runs[i].pages]);
    std::printf("helper peak over qpdf's, %s: %.2f (target <= 1.5) %s\n", runs[i].name, ratio,
                ratio <= 1.5 ? "ok" : "MISSED");
  }

  std::map<int, double> seconds;
  for (const int pages : {1000, 20000}) seconds[pages] = timeLineExport(helper, work, pages);
  const double growth = seconds[20000] / seconds[1000];
  std::printf("time, 20,000 pages over 1,000: %.2f (target <= 20) %s\n", growth, growth <= 20 ? "ok" : "MISSED");
  return 0;
}
