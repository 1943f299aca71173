// The helper's all-pages "ocr" against N parallel `OMP_THREAD_LIMIT=1 tesseract` processes (N =
// the helper's worker count) reading 300-dpi page images drawn by poppler's pdftoppm, in the same
// run, over two documents: real 300-dpi scans (the linn brochure page stored as JBIG2, CCITT,
// skewed and turned, checked against its transcript) and a generated text document whose text
// is known exactly. For each it prints the time ratio helper / tesseract (target at most 1.0),
// both character error rates (the helper's no worse), peak resident memory of the helper and of
// one tesseract process, and the helper's CPU per page with orientation detection on divided by
// off (target at most 1.5).
//
// Usage: bench_ocr [helper] [testdata folder]   (defaults: the helper built beside this program
// and the shared test data folder)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/recognition/ocr_workers.h"
#include "base/json/json.h"
#include "base/tempfile/tempfile.h"
#include "bench/support/known_text_pages.h"
#include "platform/vision/tests/test_images.h"

// Runs three jobs per document, one after another so they don't compete: the helper with
// orientation detection off, the helper with it on, then a pool of tesseract processes. Each child
// goes through start and is reaped with wait4, whose resource record supplies its CPU time and
// peak memory. report turns the runs into ratios and error rates by comparing page i of the output
// with expected[i], so page order and count must hold throughout. A missed target is only printed;
// the exit status turns nonzero when a document or a run fails.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zyvocr::platform::vision::testing::characterErrorRate;
using zyvocr::platform::vision::testing::readText;

// ---- child processes with their resource use ---------------------------------------------------

struct Usage {
  // The raw wait status, not an exit code: 0 means a normal exit with code 0, and -1 stays when
  // the child never started.
  int status = -1;
  double cpuSeconds = 0;
  double peakMiB = 0;
};

// Starts argv with stdin and stdout redirected to files (empty: /dev/null) and extra environment.
pid_t start(const std::vector<std::string>& argv, const fs::path& in, const fs::path& out,
            const std::map<std::string, std::string>& extraEnvironment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The child's error output is dropped, so a failure shows only through its status.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // An inherited entry that is also in extraEnvironment is left out, so the child sees one
    // value: with OMP_THREAD_LIMIT=4 inherited and 1 asked for, only OMP_THREAD_LIMIT=1 is passed.
    if (!extraEnvironment.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [key, value] : extraEnvironment) environment.push_back(key + "=" + value);
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn call; the cast only meets the C
  // signature.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers aim into the strings of environment, so nothing may be added to it from here
  // on.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // Bare names such as qpdf are looked up in PATH. The call returns an error number instead of
  // setting errno, and any failure becomes pid -1 for the callers.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// CPU time is user plus system time. Seconds and microseconds are summed apart, so no carry is
// needed: 1 s 600000 us user and 0 s 700000 us system give 1 + 1.3 = 2.3 s.
Usage usageOf(int status, const rusage& r) {
  Usage u;
  u.status = status;
  u.cpuSeconds = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                 static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  // Linux reports ru_maxrss in KiB, so 204800 becomes 200 MiB.
  u.peakMiB = static_cast<double>(r.ru_maxrss) / 1024.0;
  return u;
}

// Blocks until this one child ends. A child that could not start yields the default Usage with
// status -1, so a caller's test for a nonzero status covers both kinds of failure.
Usage runOne(const std::vector<std::string>& argv, const fs::path& in, const fs::path& out,
             const std::map<std::string, std::string>& environment = {}) {
  const pid_t pid = start(argv, in, out, environment);
  if (pid < 0) return {};
  int status = 0;
  rusage r{};
  wait4(pid, &status, 0, &r);
  return usageOf(status, r);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the two documents -------------------------------------------------------------------------

struct Document {
  std::string name;
  fs::path pdf;
  // In page order; its size also serves as the document's page count, and an empty list marks a
  // document that could not be made.
  std::vector<std::string> expected;  // per page
};

// The PDF and the expected text come from the same generator with the same page count, which keeps
// expected[i] in step with page i.
Document generatedDocument(const fs::path& dir, int pageCount) {
  Document document{"generated text, 9 pt", dir / "generated.pdf", {}};
  for (int i = 0; i < pageCount; ++i) document.expected.push_back(zyvocr::bench::knownTextPageText(i));
  std::FILE* f = std::fopen(document.pdf.c_str(), "wb");
  const std::string bytes = zyvocr::bench::knownTextPdf(pageCount);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return document;
}

// One PDF of the linn scan as several files store it, eight pages, joined with qpdf.
Document scannedDocument(const fs::path& dir, const fs::path& testdata) {
  Document document{"300-dpi scans (linn)", dir / "scans.pdf", {}};
  const std::vector<std::string> files{"linn.pdf", "ccitt.pdf", "jbig2.pdf", "skew.pdf",
                                       "rotated_skew.pdf", "linn.pdf", "ccitt.pdf", "jbig2.pdf"};
  // qpdf starts from an empty document, takes pages from the files listed up to the closing --,
  // and writes to the path after it.
  std::vector<std::string> argv{"qpdf", "--empty", "--pages"};
  for (const auto& file : files) argv.push_back((testdata / "ocrmypdf" / file).string());
  argv.insert(argv.end(), {"--", document.pdf.string()});
  if (runOne(argv, {}, {}).status != 0) return {};
  const std::string truth = readText(testdata / "ocrmypdf" / "linn.txt");
  // One transcript per input file, which holds only while each file has a single page; a longer
  // one would make the page counts differ and fail the run.
  document.expected.assign(files.size(), truth);
  return document;
}

// ---- the runs ----------------------------------------------------------------------------------

std::string settingsJSON(bool orientation) {
  // Only the orientation flag varies between calls, so the CPU difference between two helper runs
  // comes from detection. Eight parallel pages are allowed, as many as each document has.
  return std::string(R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],)") +
         R"("useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":0,)" +
         R"("repairHyphenatedLineBreaks":false,"normalizePunctuationSpacing":false,)" +
         R"("collapseRepeatedBlankLines":true,"usePostProcessing":false,"postProcessSteps":[],)" +
         R"("applySmartQuotes":false,"maxParallelOcrPages":8,"autoDetectPageOrientation":)" +
         (orientation ? "true" : "false") +
         R"(,"compressImages":false,"compressionRatio":0.8,"flattenPdfContent":false,"screenshotSound":false})";
}

// ok turns true only after a zero status and a matching page count; until then the texts must not
// be compared.
struct HelperRun {
  double seconds = 0;
  Usage usage;
  std::vector<std::string> texts;
  bool ok = false;
};

// Request and reply travel through files in dir that the next call overwrites, so calls sharing a
// dir must not overlap. The time spans the whole process, from spawn to exit.
HelperRun runHelper(const std::string& helper, const Document& document, bool orientation, const fs::path& dir) {
  const fs::path request = dir / "request.json";
  const fs::path reply = dir / "reply.json";
  {
    std::FILE* f = std::fopen(request.c_str(), "wb");
    // The path goes through the JSON encoder so that quotes or backslashes in it are escaped; the
    // settings are already JSON and are spliced in as an object.
    const std::string json = R"({"path":)" + zyvocr::base::json::encode(zyvocr::base::json::Value(document.pdf.string())) +
                             R"(,"allPages":true,"settings":)" + settingsJSON(orientation) + "}";
    std::fwrite(json.data(), 1, json.size(), f);
    // Closing flushes the buffered request to the file before the helper opens it as stdin.
    std::fclose(f);
  }
  HelperRun run;
  const auto begin = Clock::now();
  run.usage = runOne({helper, "ocr"}, request, reply);
  run.seconds = seconds(Clock::now() - begin);
  if (run.usage.status != 0) return run;
  std::string out = readText(reply);
  // Only the last non-empty line is parsed. From "a\n{}\n" the trailing newline is cut, the last
  // remaining newline is at 1, and parsing starts at 2 with "{}". With a single line rfind gives
  // npos, and npos + 1 wraps to 0, the whole text.
  out = out.substr(0, out.find_last_not_of('\n') + 1);
  const auto response = zyvocr::OCRResponse::fromJSON(zyvocr::base::json::parse(out.substr(out.rfind('\n') + 1)));
  for (const auto& page : response.pages) run.texts.push_back(page.text);
  run.ok = run.texts.size() == document.expected.size();
  return run;
}

struct TesseractRun {
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMiB = 0;  // of the largest process
  std::vector<std::string> texts;
  // Starts true, unlike HelperRun's, and is cleared by the first failing step.
  bool ok = true;
};

// The page images at 300 dpi, drawn by pdftoppm (not by the helper), then N tesseract processes
// at a time, one thread each.
TesseractRun runTesseract(const Document& document, std::int64_t processes, const fs::path& dir) {
  TesseractRun run;
  const fs::path images = dir / "pages";
  fs::create_directories(images);
  if (runOne({"pdftoppm", "-r", "300", "-gray", "-png", document.pdf.string(), (images / "page").string()}, {}, {})
          .status != 0) {
    run.ok = false;
    return run;
  }
  std::vector<fs::path> pages;
  // The folder is listed before any .txt output is written into it, so only page images are picked
  // up.
  for (const auto& entry : fs::directory_iterator(images)) pages.push_back(entry.path());
  // Directory order is unspecified, while position i here must be page i of the expected texts.
  std::sort(pages.begin(), pages.end());  // pdftoppm pads the page numbers
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  // The clock starts after the images are drawn, so pdftoppm's time is not counted.
  const auto begin = Clock::now();
  // Fills the free slots, waits for one child to end, then refills. With 3 processes and 8 pages,
  // the first three start together and each exit admits one more; the loop ends when all pages are
  // started and none is running.
  while (next < pages.size() || !running.empty()) {
    while (next < pages.size() && static_cast<std::int64_t>(running.size()) < processes) {
      const fs::path out = pages[next].string() + ".txt";
      const pid_t pid = start({"tesseract", pages[next].string(), "stdout", "-l", "eng"}, {}, out,
                              {{"OMP_THREAD_LIMIT", "1"}});
      if (pid < 0) return {0, 0, 0, {}, false};
      running[pid] = next++;
    }
    int status = 0;
    rusage r{};
    // Waits for whichever child ends first. That requires no unrelated child to be alive, which
    // holds because runOne reaps its own before returning.
    const pid_t done = wait4(-1, &status, 0, &r);
    if (done < 0) break;
    const Usage usage = usageOf(status, r);
    run.ok = run.ok && usage.status == 0;
    run.cpuSeconds += usage.cpuSeconds;
    run.peakMiB = std::max(run.peakMiB, usage.peakMiB);
    running.erase(done);
  }
  run.seconds = seconds(Clock::now() - begin);
  for (const auto& page : pages) run.texts.push_back(readText(page.string() + ".txt"));
  run.ok = run.ok && run.texts.size() == document.expected.size();
  fs::remove_all(images);
  return run;
}

// The mean of the pages' character error rates.
double meanErrorRate(const std::vector<std::string>& texts, const std::vector<std::string>& expected) {
  // Needs a non-empty expected and at least as many texts, which the ok flags establish
  // beforehand. Pages weigh the same whatever their length: rates of 0.01 and 0.03 give 0.02.
  double sum = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) sum += characterErrorRate(texts[i], expected[i]);
  return sum / static_cast<double>(expected.size());
}

// Returns false only when a run failed, not when a target is missed. The time ratio and the error
// rate target use the run without detection; the other run serves the detection figures.
bool report(const std::string& helper, const Document& document, std::int64_t workers, const fs::path& dir) {
  const auto pages = static_cast<double>(document.expected.size());
  const HelperRun off = runHelper(helper, document, false, dir);
  const HelperRun on = runHelper(helper, document, true, dir);
  const TesseractRun tesseract = runTesseract(document, workers, dir);
  if (!off.ok || !on.ok || !tesseract.ok) {
    std::fprintf(stderr, "%s: a run failed (helper %d/%d, tesseract %d)\n", document.name.c_str(), off.usage.status,
                 on.usage.status, tesseract.ok ? 0 : 1);
    return false;
  }
  const double ratio = off.seconds / tesseract.seconds;
  const double helperCER = meanErrorRate(off.texts, document.expected);
  const double tesseractCER = meanErrorRate(tesseract.texts, document.expected);
  // For example, 16 s over 8 pages is 2 s a page; 20 s with detection is 2.5, a ratio of 1.25,
  // within the target.
  const double cpuOff = off.usage.cpuSeconds / pages;
  const double cpuOn = on.usage.cpuSeconds / pages;
  std::printf("\n%s: %zu pages\n", document.name.c_str(), document.expected.size());
  std::printf("  helper ocr, %lld workers:         %7.2f s, CPU %6.2f s/page, peak RSS %7.1f MiB\n",
              static_cast<long long>(workers), off.seconds, cpuOff, off.usage.peakMiB);
  // The figure in brackets multiplies the largest process's peak by the process count, an upper
  // bound that assumes all peak together: 120 MiB and 8 processes give 960.
  std::printf("  tesseract, %lld processes:         %7.2f s, CPU %6.2f s/page, peak RSS %7.1f MiB each (%.1f MiB "
              "for %lld)\n",
              static_cast<long long>(workers), tesseract.seconds, tesseract.cpuSeconds / pages, tesseract.peakMiB,
              tesseract.peakMiB * static_cast<double>(workers), static_cast<long long>(workers));
  std::printf("  time ratio helper/tesseract:       %7.3f (target <= 1.0) %s\n", ratio, ratio <= 1.0 ? "ok" : "MISSED");
  std::printf("  character error rate:              helper %.4f, tesseract %.4f %s\n", helperCER, tesseractCER,
              helperCER <= tesseractCER ? "ok" : "MISSED");
  std::printf("  with orientation detection:        %7.2f s, CPU %6.2f s/page, CER %.4f\n", on.seconds, cpuOn,
              meanErrorRate(on.texts, document.expected));
  std::printf("  CPU per page, detection on / off:  %7.3f (target <= 1.5) %s\n", cpuOn / cpuOff,
              cpuOn / cpuOff <= 1.5 ? "ok" : "MISSED");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZYV_HELPER_PATH
  const std::string helper = argc > 1 ? argv[1] : ZYV_HELPER_PATH;
#else
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_ocr helper [testdata folder]\n");
    return 2;
  }
  const std::string helper = argv[1];
#endif
  const fs::path testdata = argc > 2 ? argv[2] : ZYV_TESTDATA;
  // The PDFs, requests, replies and page images all live in this folder, so it must stay in scope
  // until the last report.
  auto dir = zyvocr::base::tempfile::TempDir::create("bench-ocr");
  const Document scans = scannedDocument(dir.path(), testdata);
  const Document generated = generatedDocument(dir.path(), 8);

  // The helper's worker count for these documents: pages, processors and memory as its own pool
  // decides them (the documents' pages are letter-sized).
  const auto cores = zyvocr::activeProcessorCount();
  // 612 by 792 points is 8.5 by 11 inches at 72 points an inch. The result also caps the tesseract
  // pool, giving both sides the same parallelism.
  const std::int64_t workers = zyvocr::ocrWorkerCount(
      zyvocr::ocrMemoryWorkerLimit(zyvocr::ocrPageMemoryEstimate(zyvocr::base::Size{612, 792}, true),
                                   zyvocr::ocrMemoryBudget(zyvocr::physicalMemoryBytes())),
      8, cores, 8);
  std::printf("cores: %lld, workers and tesseract processes: %lld\n", static_cast<long long>(cores),
              static_cast<long long>(workers));
  bool ok = true;
  if (scans.expected.empty()) {
    std::fprintf(stderr, "the scanned document could not be made (qpdf, %s)\n", testdata.c_str());
    ok = false;
  } else {
    ok = report(helper, scans, workers, dir.path()) && ok;
  }
  // report stands left of && so that this document is still run when the first one failed.
  ok = report(helper, generated, workers, dir.path()) && ok;
  return ok ? 0 : 1;
}
