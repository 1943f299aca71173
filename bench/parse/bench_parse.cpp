// Times the Node add-on's full parse against pdftotext -layout and pdf.js on the same files in the
// same run.
//
//   add-on:     `parse` of the built quorrel-napi.node in a node process per file and format, with
//               quiet on and no page limit: first JSON output, then Markdown (run_addon.js); one
//               untimed parse (PDFium loaded, caches warm), then the best of the rounds, timed
//               around the promise, so the conversion of the result into JavaScript counts;
//   pdftotext:  `pdftotext -layout FILE -`, one process per round, its start-up (the best time on a
//               one-page document) taken off;
//   pdf.js:     pdfjs-dist 4.10.38 (`scripts/bootstrap --bench-peers` installs it from this folder's
//               lock into bench/parse/node_modules) reading the file and taking the text content of
//               every page, in a node process per file, timed like the add-on (run_pdfjs.mjs).
//
// Prints per document (pages as pdfinfo counts them) each tool's milliseconds per page, the ratios
// of the add-on's JSON and Markdown parses to pdftotext -layout and to pdf.js, and each process's
// peak resident memory; then the totals over the multi-page documents. Then, on the 3,000-page
// manual, against the targets:
//   - the whole parse, JSON, OCR off, per page against pdftotext -layout: at most 3 times;
//   - the whole parse with OCR on (the default): how many pages the triage sends to OCR and why,
//     the OCR window's time (triage, rendering, recognition) and the time of the rest apart;
//   - the peak memory of one parse (a process that parses once and holds its result), JSON,
//     Markdown and tables (JSON with blocks), on it and on a 300-page manual, against pdf.js reading
//     every page once and pdftotext -layout; the Markdown parse's on 3,000 pages at most pdf.js's;
//     with each parse's JavaScript heap holding the result, so the native share shows apart.
// When the add-on of this build cannot parse yet, its columns say so and the peers are still timed.
//
// The generated manuals are kept in build/<preset>/bench-cache and made again when missing or
// older than this bench (which holds their generator).
//
// Without PDF arguments it then times the page windows (page_windows.h): a parse of page 1 and of
// the last 25 pages of pdfTeX books of 300 and 3,000 pages, and a batch session of 25 pages a batch
// against one parse of the whole 3,000-page book, made once into build's bench-cache folder.
//
// Usage: bench_parse [--rounds N] [--addon FILE] [--pdfjs DIR] [--windows | --memory] [PDF...]
//   FILE is the add-on (default: the build's), DIR holds pdf.js's node_modules (default
//   bench/parse), --windows times the page windows alone, --memory gives the peak memory figures
//   alone. Default files: generated manuals of 60 and 3,000 pages and the born-digital PDFs of the
//   shared test data, camelot/*.pdf and ocrmypdf/tagged.pdf; 3 rounds. The sections on the
//   3,000-page manual run only with the default files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs/files.h"
#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "bench/extract/manual_pdf.h"
#include "bench/extract/shared_pdfs.h"
#include "bench/parse/node_run.h"
#include "bench/parse/page_windows.h"
#include "bench/support/measured_run.h"

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

// The whole parse, JSON, OCR off, at most this many times pdftotext -layout per page.
constexpr double kPdftotextTarget = 3.0;
constexpr int kLongManualPages = 3000;
constexpr std::string_view kBelowStartup = "<start";

// What one tool did with one document.
using Run = zyvocr::bench::NodeRun;

struct FileResult {
  std::string path;
  std::string name;
  int pages = 0;  // the document's, as pdfinfo counts them
  Run json;
  Run markdown;
  Run pdfjs;
  Run pdftotext;
};

// The document's page count from `pdfinfo`, else the most pages a tool reported.
int pageCount(const std::string& path, const fs::path& output, const FileResult& r) {
  if (zyvocr::base::process::findProgram("pdfinfo")) {
    (void)zyvocr::bench::runMeasured({"pdfinfo", path}, "/dev/null", output);
    const std::string info = zyvocr::base::fs::readFile(output, 1 << 20);
    if (const auto at = info.find("\nPages:"); at != std::string::npos) return std::atoi(info.c_str() + at + 7);
  }
  return std::max({r.json.pages, r.markdown.pages, r.pdfjs.pages, 1});
}

std::string msCell(const Run& run, int pages) {
  if (!run.ms) return run.failure == kBelowStartup ? std::string(kBelowStartup) : "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *run.ms / std::max(pages, 1));
  return text;
}

std::string ratioCell(const Run& ours, const Run& peer) {
  if (!ours.ms || !peer.ms || *peer.ms <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *ours.ms / *peer.ms);
  return text;
}

std::string mibCell(const Run& run) { return run.peakKiB > 0 ? std::to_string(run.peakKiB / 1024) : "-"; }

// The generated manual of `pages` pages from the bench cache, made (again) when it is missing or
// older than this bench, which holds the generator.
std::string cachedManual(int pages) {
  const fs::path cache = ZYV_BENCH_CACHE;
  fs::create_directories(cache);
  const fs::path manual = cache / ("manual-" + std::to_string(pages) + ".pdf");
  std::error_code error;
  const auto made = fs::last_write_time(manual, error);
  if (error || made < fs::last_write_time(fs::read_symlink("/proc/self/exe"))) {
    zyvocr::bench::writeManualInChild(pages, manual.string());
  }
  return manual.string();
}

// How to run the add-on's runner (run_addon.js), and where its standard output goes.
struct AddonRunner {
  std::string node;
  std::string script;
  std::string addon;
  fs::path output;  // the runner's standard output
};

// `argv` run with its standard error written to `errors`; exec keeps the measured process the
// program's own.
std::vector<std::string> withErrorsTo(const std::vector<std::string>& argv, const fs::path& errors) {
  std::vector<std::string> shell = {"/bin/sh", "-c", "errors=$1; shift; exec \"$@\" 2>\"$errors\"", "sh",
                                    errors.string()};
  shell.insert(shell.end(), argv.begin(), argv.end());
  return shell;
}

// The milliseconds of the last "[quorrel] LABEL: N ms" line of `text`, if any.
std::optional<double> timingLine(const std::string& text, const std::string& label) {
  const std::string key = "[quorrel] " + label + ": ";
  const auto at = text.rfind(key);
  if (at == std::string::npos) return std::nullopt;
  return std::atof(text.c_str() + at + key.size());
}

std::string perPage(double ms, int pages) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ms / std::max(pages, 1));
  return text;
}

// The whole parse, JSON, OCR off, against pdftotext -layout on the same document.
void printWholeParseOcrOff(const AddonRunner& runner, const std::string& file, int pages, const Run& pdftotext,
                           int rounds) {
  const Run json = zyvocr::bench::runNode({runner.node, runner.script, runner.addon, "json", std::to_string(rounds), file,
                            R"({"ocrEnabled":false})"},
                           runner.output);
  std::printf("\nwhole parse, JSON, OCR off (%s, %d pages): ", fs::path(file).filename().c_str(), pages);
  if (!json.ms) {
    std::printf("no time: %s\n", json.failure.c_str());
    return;
  }
  std::printf("%s ms/page, pdftotext -layout %s ms/page", perPage(*json.ms, pages).c_str(),
              msCell(pdftotext, pages).c_str());
  if (pdftotext.ms && *pdftotext.ms > 0) {
    const double ratio = *json.ms / *pdftotext.ms;
    std::printf(", ratio %.2f (target at most %.1f: %s)", ratio, kPdftotextTarget,
                ratio <= kPdftotextTarget ? "met" : "NOT met");
  }
  std::printf("\n");
}

// The whole parse with OCR on, as a caller gets it by default: which pages the triage sends to
// OCR and why, and the OCR window's time (triage, rendering, recognition) apart from the rest.
void printWholeParseOcrOn(const AddonRunner& runner, const std::string& file, int pages, const Run& pdftotext,
                          const fs::path& errors) {
  const std::vector<std::string> triageArgv = {runner.node, runner.script, runner.addon, "triage", "0", file};
  (void)zyvocr::bench::runMeasured(triageArgv, "/dev/null", runner.output);
  const auto triage = nlohmann::json::parse(zyvocr::base::fs::readFile(runner.output, 1 << 20), nullptr, false);
  std::printf("whole parse, JSON, OCR on (default): ");
  if (triage.is_discarded() || !triage.contains("sent")) {
    std::printf("no triage\n");
    return;
  }
  std::printf("%d of %d pages sent to OCR", triage["sent"].get<int>(), triage["pages"].get<int>());
  std::string why;
  for (const auto& [reason, count] : triage["reasons"].items()) {
    why += (why.empty() ? "" : ", ") + reason + " " + std::to_string(count.get<int>());
  }
  if (!why.empty()) std::printf(" (%s)", why.c_str());

  // One untimed parse, then one timed: the timing lines of the last parse are the timed one's.
  const Run parse = zyvocr::bench::runNode(withErrorsTo({runner.node, runner.script, runner.addon, "json", "1", file,
                                          R"({"quiet":false})"},
                                         errors),
                            runner.output);
  const std::string lines = zyvocr::base::fs::readFile(errors, 1 << 24);
  const std::optional<double> ocr = timingLine(lines, "ocr");
  if (!parse.ms || !ocr) {
    std::printf("; no time: %s\n", parse.failure.empty() ? "no timing lines" : parse.failure.c_str());
    return;
  }
  const double rest = *parse.ms - *ocr;
  std::printf("; %s ms/page, of which the OCR window %.0f ms; the rest %s ms/page", perPage(*parse.ms, pages).c_str(),
              *ocr, perPage(rest, pages).c_str());
  if (pdftotext.ms && *pdftotext.ms > 0) std::printf(" (%.2f x pdftotext -layout)", rest / *pdftotext.ms);
  std::printf("\n");
}

// The peak memory of one parse in a process that parses once and holds the result, JSON,
// Markdown and tables (JSON with blocks), OCR on as by default, on the manuals of 300 and 3,000
// pages, against pdf.js reading every page once and pdftotext -layout; on 3,000 pages the Markdown
// parse's against the target (at most pdf.js's).
void printMemory(const AddonRunner& runner, const std::string& pdfjsScript, const std::string& pdfjsDir,
                 const std::vector<std::string>& manuals) {
  std::printf("\npeak memory of one parse holding its result, MiB (OCR on, as by default):\n");
  std::printf("%-20s %6s %9s %7s %7s %9s\n", "file", "json", "markdown", "tables", "pdf.js", "pdftotext");
  for (const std::string& file : manuals) {
    // With the collector exposed, the runner also tells how much JavaScript heap the result holds:
    // the peak less that is the native side's and node's own.
    const auto addon = [&](const char* format, const char* overlay) {
      return zyvocr::bench::runNode(
          {runner.node, "--expose-gc", runner.script, runner.addon, format, "0", file, overlay}, runner.output);
    };
    const Run json = addon("json", "{}");
    const Run markdown = addon("markdown", "{}");
    const Run tables = addon("json", R"({"extractBlocks":true})");
    Run pdfjs;
    if (!pdfjsScript.empty()) pdfjs = zyvocr::bench::runNode({runner.node, pdfjsScript, pdfjsDir, "0", file}, runner.output);
    Run pdftotext;
    if (zyvocr::base::process::findProgram("pdftotext")) {
      pdftotext.peakKiB = zyvocr::bench::runMeasured({"pdftotext", "-layout", file, "-"}).peakKiB;
    }
    std::printf("%-20s %6s %9s %7s %7s %9s\n", fs::path(file).filename().c_str(), mibCell(json).c_str(),
                mibCell(markdown).c_str(), mibCell(tables).c_str(), mibCell(pdfjs).c_str(), mibCell(pdftotext).c_str());
    for (const Run* run : {&json, &markdown, &tables}) {
      if (!run->failure.empty()) std::printf("  (%s)\n", run->failure.c_str());
    }
    const auto heap = [](const Run& run) { return run.heapMiB ? std::to_string(std::lround(*run.heapMiB)) : "-"; };
    std::printf("  of which the result's JavaScript heap: json %s, markdown %s, tables %s\n", heap(json).c_str(),
                heap(markdown).c_str(), heap(tables).c_str());
    if (file == manuals.back() && markdown.peakKiB > 0 && pdfjs.peakKiB > 0) {
      std::printf("one Markdown parse of %s: %.2f x pdf.js's peak (target at most pdf.js's: %s)\n",
                  fs::path(file).filename().c_str(), static_cast<double>(markdown.peakKiB) / static_cast<double>(pdfjs.peakKiB),
                  markdown.peakKiB <= pdfjs.peakKiB ? "met" : "NOT met");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (zyvocr::bench::writeManualIfAsked(argc, argv)) return 0;
  int rounds = 3;
  std::string addon = ZYV_NAPI_ADDON;
  fs::path pdfjsDir = fs::path(ZYV_SOURCE_DIR) / "bench" / "parse";
  std::vector<std::string> files;
  bool windowsOnly = false;
  bool memoryOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--windows") {
      windowsOnly = true;
    } else if (arg == "--memory") {
      memoryOnly = true;
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--addon" && i + 1 < argc) {
      addon = fs::absolute(argv[++i]).string();
    } else if (arg == "--pdfjs" && i + 1 < argc) {
      pdfjsDir = argv[++i];
    } else {
      files.emplace_back(arg);
    }
  }
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-parse");
  const bool defaultFiles = files.empty();
  if (windowsOnly) {
    const auto node = zyvocr::base::process::findProgram("node");
    if (!node || !fs::exists(addon)) {
      std::printf("node or the add-on missing: no page windows\n");
      return 0;
    }
    zyvocr::bench::runPageWindows(node->string(), addon, rounds, ZYV_BENCH_CACHE, dir.path());
    return 0;
  }
  if (memoryOnly) {
    const auto node = zyvocr::base::process::findProgram("node");
    if (!node || !fs::exists(addon)) {
      std::printf("node or the add-on missing: no memory figures\n");
      return 0;
    }
    const bool pdfjs = fs::exists(pdfjsDir / "node_modules" / "pdfjs-dist" / "package.json");
    const std::string script = (fs::path(ZYV_SOURCE_DIR) / "bench" / "parse" / "run_pdfjs.mjs").string();
    const AddonRunner runner{node->string(), (fs::path(ZYV_SOURCE_DIR) / "bench" / "parse" / "run_addon.js").string(),
                             addon, dir.path() / "line.json"};
    printMemory(runner, pdfjs ? script : std::string(), pdfjsDir.string(),
                {cachedManual(300), cachedManual(kLongManualPages)});
    return 0;
  }
  std::string longManual;
  if (defaultFiles) {
    for (const int pages : {60, kLongManualPages}) files.push_back(cachedManual(pages));
    longManual = files.back();
    const std::vector<std::string> shared = zyvocr::bench::sharedBornDigitalPdfs(ZYV_TESTDATA);
    files.insert(files.end(), shared.begin(), shared.end());
  }

  const std::string node = zyvocr::base::process::findProgram("node").value_or(fs::path()).string();
  const bool haveNode = !node.empty();
  const bool havePdftotext = zyvocr::base::process::findProgram("pdftotext").has_value();
  const bool havePdfjs = haveNode && fs::exists(pdfjsDir / "node_modules" / "pdfjs-dist" / "package.json");
  const bool haveAddon = haveNode && fs::exists(addon);
  const std::string runAddon = (fs::path(ZYV_SOURCE_DIR) / "bench" / "parse" / "run_addon.js").string();
  const std::string runPdfjs = (fs::path(ZYV_SOURCE_DIR) / "bench" / "parse" / "run_pdfjs.mjs").string();
  const fs::path line = dir / "line.json";
  const std::string roundsText = std::to_string(rounds);

  // pdftotext's start-up: its best time on a one-page document.
  const std::string blank = cachedManual(1);
  const double ptStartup =
      havePdftotext ? zyvocr::bench::fastestRun({"pdftotext", "-layout", blank, "-"}, std::max(rounds, 5)).wall : 0;

  std::vector<FileResult> results;
  for (const std::string& path : files) {
    FileResult r;
    r.path = path;
    r.name = fs::path(path).filename().string();
    if (haveAddon) {
      r.json = zyvocr::bench::runNode({node, runAddon, addon, "json", roundsText, path}, line);
      r.markdown = zyvocr::bench::runNode({node, runAddon, addon, "markdown", roundsText, path}, line);
    }
    if (havePdfjs) r.pdfjs = zyvocr::bench::runNode({node, runPdfjs, pdfjsDir.string(), roundsText, path}, line);
    for (int round = 0; havePdftotext && round < rounds; ++round) {
      const auto cost = zyvocr::bench::runMeasured({"pdftotext", "-layout", path, "-"});
      r.pdftotext.peakKiB = std::max(r.pdftotext.peakKiB, cost.peakKiB);
      const double ms = 1000 * (cost.wall - ptStartup);
      if (ms > 0 && (!r.pdftotext.ms || ms < *r.pdftotext.ms)) r.pdftotext.ms = ms;
    }
    // A document that took pdftotext no longer than its start-up has no time of its own: noise.
    if (havePdftotext && !r.pdftotext.ms) r.pdftotext.failure = kBelowStartup;
    r.pages = pageCount(path, line, r);
    for (const Run* run : {&r.json, &r.markdown, &r.pdfjs}) {
      if (!run->ms && !run->failure.empty()) {
        std::fprintf(stderr, "bench_parse: %s: %s\n", r.name.c_str(), run->failure.c_str());
      }
    }
    results.push_back(r);
  }

  std::printf("best of %d rounds; milliseconds per page (pdftotext's start-up, %.1f ms, taken off); "
              "peak resident memory in MiB\n", rounds, 1000 * ptStartup);
  std::printf("%-26s %5s %8s %8s %9s %8s %7s %7s %8s %8s %5s %5s %5s %5s\n", "file", "pages", "json", "markdown",
              "pdftotext", "pdf.js", "json/pt", "md/pt", "json/pjs", "md/pjs", "json", "md", "pt", "pjs");
  int pages = 0, ptPages = 0, pjsPages = 0;
  double json = 0, markdown = 0, jsonVsPt = 0, pt = 0, jsonVsPjs = 0, pjs = 0;
  for (const FileResult& r : results) {
    const int n = r.pages;
    std::printf("%-26.26s %5d %8s %8s %9s %8s %7s %7s %8s %8s %5s %5s %5s %5s\n", r.name.c_str(), n,
                msCell(r.json, n).c_str(), msCell(r.markdown, n).c_str(), msCell(r.pdftotext, n).c_str(),
                msCell(r.pdfjs, n).c_str(), ratioCell(r.json, r.pdftotext).c_str(),
                ratioCell(r.markdown, r.pdftotext).c_str(), ratioCell(r.json, r.pdfjs).c_str(),
                ratioCell(r.markdown, r.pdfjs).c_str(), mibCell(r.json).c_str(), mibCell(r.markdown).c_str(),
                mibCell(r.pdftotext).c_str(), mibCell(r.pdfjs).c_str());
    // Totals over the multi-page documents: on one page pdftotext's start-up would decide them.
    if (n <= 1 || !r.json.ms) continue;
    pages += n;
    json += *r.json.ms;
    if (r.markdown.ms) markdown += *r.markdown.ms;
    if (r.pdftotext.ms && *r.pdftotext.ms > 0) {
      pt += *r.pdftotext.ms;
      jsonVsPt += *r.json.ms;
      ptPages += n;
    }
    if (r.pdfjs.ms) {
      pjs += *r.pdfjs.ms;
      jsonVsPjs += *r.json.ms;
      pjsPages += n;
    }
  }
  if (!haveNode) std::printf("node not found: no add-on, no pdf.js\n");
  if (haveNode && !haveAddon) std::printf("add-on not built: %s\n", addon.c_str());
  if (!havePdfjs && haveNode) std::printf("pdf.js not installed (scripts/bootstrap --bench-peers)\n");
  if (!havePdftotext) std::printf("pdftotext not installed\n");
  if (pages == 0) return 0;
  std::printf("%-26s %5d %8.2f %8.2f %9.2f %8.2f\n", "multi-page files", pages, json / pages, markdown / pages,
              ptPages > 0 ? pt / ptPages : 0.0, pjsPages > 0 ? pjs / pjsPages : 0.0);
  if (ptPages > 0) std::printf("add-on JSON / pdftotext -layout: %.2f\n", jsonVsPt / pt);
  if (pjsPages > 0) std::printf("add-on JSON / pdf.js: %.2f\n", jsonVsPjs / pjs);

  const auto longResult = std::find_if(results.begin(), results.end(),
                                       [&](const FileResult& r) { return r.path == longManual; });
  if (haveAddon && longResult != results.end()) {
    const AddonRunner runner{node, runAddon, addon, line};
    printWholeParseOcrOff(runner, longManual, longResult->pages, longResult->pdftotext, rounds);
    printWholeParseOcrOn(runner, longManual, longResult->pages, longResult->pdftotext, dir / "errors.txt");
    printMemory(runner, havePdfjs ? runPdfjs : std::string(), pdfjsDir.string(), {cachedManual(300), longManual});
  }
  if (defaultFiles && haveAddon) zyvocr::bench::runPageWindows(node, addon, rounds, ZYV_BENCH_CACHE, dir.path());
  return 0;
}
