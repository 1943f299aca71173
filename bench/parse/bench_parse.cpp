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
// Prints per document (pages as pdfinfo counts them) each tool's milliseconds per page, the ratios of the add-on's JSON and
// Markdown parses to pdftotext -layout and to pdf.js, and each process's peak resident memory;
// then the totals over the multi-page documents against the target: the JSON parse at most 2.5
// times pdftotext -layout. When the add-on of this build cannot parse yet, its columns say so and
// the peers are still timed.
//
// Without PDF arguments it then times the page windows (page_windows.h): a parse of page 1 and of
// the last 25 pages of pdfTeX books of 300 and 3,000 pages, and a batch session of 25 pages a batch
// against one parse of the whole 3,000-page book, made once into build's bench-cache folder.
//
// Usage: bench_parse [--rounds N] [--addon FILE] [--pdfjs DIR] [--windows] [PDF...]
//   FILE is the add-on (default: the build's), DIR holds pdf.js's node_modules (default
//   bench/parse), --windows times the page windows alone. Default files: generated manuals of 60
//   and 3,000 pages and the born-digital PDFs of the shared test data, camelot/*.pdf and
//   ocrmypdf/tagged.pdf; 3 rounds.
#include <algorithm>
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

namespace {

namespace fs = std::filesystem;

constexpr double kPdftotextTarget = 2.5;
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

}  // namespace

int main(int argc, char** argv) {
  if (zyvocr::bench::writeManualIfAsked(argc, argv)) return 0;
  int rounds = 3;
  std::string addon = ZYV_NAPI_ADDON;
  fs::path pdfjsDir = fs::path(ZYV_SOURCE_DIR) / "bench" / "parse";
  std::vector<std::string> files;
  bool windowsOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--windows") {
      windowsOnly = true;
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
  const bool windows = files.empty();
  if (windowsOnly) {
    const auto node = zyvocr::base::process::findProgram("node");
    if (!node || !fs::exists(addon)) {
      std::printf("node or the add-on missing: no page windows\n");
      return 0;
    }
    zyvocr::bench::runPageWindows(node->string(), addon, rounds, ZYV_BENCH_CACHE, dir.path());
    return 0;
  }
  if (files.empty()) {
    for (const int pages : {60, 3000}) {
      const std::string manual = (dir / ("manual-" + std::to_string(pages) + ".pdf")).string();
      zyvocr::bench::writeManualInChild(pages, manual);
      files.push_back(manual);
    }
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
  const std::string blank = (dir / "blank.pdf").string();
  zyvocr::bench::writeManualInChild(1, blank);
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
  bool met = true;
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
      met = met && *r.json.ms <= kPdftotextTarget * *r.pdftotext.ms;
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
  if (ptPages > 0) {
    std::printf("add-on JSON / pdftotext -layout: %.2f (target at most %.1f on every multi-page document: %s)\n",
                jsonVsPt / pt, kPdftotextTarget, met ? "met" : "NOT met");
  }
  if (pjsPages > 0) std::printf("add-on JSON / pdf.js: %.2f\n", jsonVsPjs / pjs);
  if (windows && haveAddon) zyvocr::bench::runPageWindows(node, addon, rounds, ZYV_BENCH_CACHE, dir.path());
  return 0;
}
