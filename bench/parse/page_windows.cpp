/*
 * Times partial parses of a short and a long generated book and prints a table with ratios. For
 * each book it gets the PDF from the cache or builds it, then starts one node process per mode,
 * one after another, and gathers the timings in a row. Nothing is printed to standard output until
 * both rows are complete, because the ratios compare the first row with the last. A timing without
 * milliseconds shows as a dash and drops the ratios that need it.
 */
#include "bench/parse/page_windows.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fs/files.h"
#include "base/process/process.h"
#include "bench/parse/node_run.h"

namespace zyvocr::bench {

namespace {

namespace fs = std::filesystem;

constexpr double kWindowTarget = 1.2;   // 25 pages in the long file against the short one
constexpr double kSessionTarget = 1.2;  // batch session against one whole parse
constexpr int kWindow = 25;

using Timing = NodeRun;

// A pdfTeX book of `pages` pages of prose and a small table each (tests/data/review/markdown/gen.py),
// made once into `cache`; none when python3 or pdflatex is missing or fails.
std::optional<fs::path> book(int pages, const fs::path& cache) {
  const fs::path pdf = cache / ("book-" + std::to_string(pages) + ".pdf");
  // The name carries only the page count, so a change to gen.py takes effect only once the cached
  // PDF is deleted.
  if (fs::exists(pdf)) return pdf;
  const auto python = base::process::findProgram("python3");
  const auto pdflatex = base::process::findProgram("pdflatex");
  if (!python || !pdflatex) return std::nullopt;
  fs::create_directories(cache);
  const std::string stem = "book-" + std::to_string(pages);
  const fs::path generator = fs::path(ZYV_SOURCE_DIR) / "tests/data/review/markdown/gen.py";
  base::process::SpawnOptions spawn;
  // Both programs are given bare file names, so this directory is what puts the .tex file and the
  // PDF where the checks on pdf look.
  spawn.workingDirectory = cache;
  spawn.argv = {python->string(), generator.string(), std::to_string(pages), "7", stem + ".tex"};
  if (!base::process::run(spawn).status.success()) return std::nullopt;
  spawn.argv = {pdflatex->string(), "-interaction=batchmode", stem + ".tex"};
  (void)base::process::run(spawn);
  // The exit status of pdflatex is not consulted; since the early return found no such file, one
  // that exists now came from this run.
  if (!fs::exists(pdf)) return std::nullopt;
  return pdf;
}

std::string msCell(const Timing& timing) {
  if (!timing.ms) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", *timing.ms);
  return text;
}

// Whole-number division rounds down, so 2047 KiB prints as 1; 0 means nothing was measured.
std::string mibCell(const Timing& timing) { return timing.peakKiB > 0 ? std::to_string(timing.peakKiB / 1024) : "-"; }

}  // namespace

void runPageWindows(const std::string& node, const std::string& addon, int rounds, const fs::path& cache,
                    const fs::path& work) {
  const std::string script = (fs::path(ZYV_SOURCE_DIR) / "bench" / "parse" / "run_windows.js").string();
  const fs::path line = work / "window.json";
  const std::string roundsText = std::to_string(rounds);
  struct Row {
    int pages = 0;
    Timing first, opening, window, session, whole;
  };
  std::vector<Row> rows;
  for (const int pages : {300, 3000}) {
    const std::optional<fs::path> pdf = book(pages, cache);
    // The table is printed after the loop, so a missing long book also discards the short book's
    // finished timings.
    if (!pdf) {
      std::printf("page windows left out: python3 or pdflatex missing or failing\n");
      return;
    }
    // Every run reuses the same output file, which works because runNode has read it before the
    // next run starts. A failure goes to standard error and leaves ms empty, so the remaining runs
    // still go ahead.
    const auto run = [&](const std::string& mode, const std::string& argument) {
      std::vector<std::string> argv{node, script, addon, roundsText, pdf->string(), mode};
      if (!argument.empty()) argv.push_back(argument);
      Timing timing = runNode(argv, line);
      if (!timing.failure.empty()) std::fprintf(stderr, "bench_parse: %s %s: %s\n", mode.c_str(), argument.c_str(), timing.failure.c_str());
      return timing;
    };
    Row row;
    row.pages = pages;
    row.first = run("pages", "1");
    row.opening = run("pages", "1-" + std::to_string(kWindow));
    // Both ends count: 300 pages give 276-300 and 3000 give 2976-3000, 25 pages each.
    row.window = run("pages", std::to_string(pages - kWindow + 1) + "-" + std::to_string(pages));
    // The session against the whole parse only where the file is long.
    if (pages == 3000) {
      row.session = run("session", std::to_string(kWindow));
      row.whole = run("whole", "");
    }
    rows.push_back(row);
  }
  std::printf("\npage windows (pdfTeX books; best of %d rounds; milliseconds, peak resident memory in MiB)\n", rounds);
  std::printf("%6s %8s %5s %9s %5s %9s %5s %12s %5s %10s %5s\n", "pages", "page 1", "MiB", "first 25", "MiB",
              "last 25", "MiB", "session/25", "MiB", "whole", "MiB");
  for (const Row& row : rows) {
    std::printf("%6d %8s %5s %9s %5s %9s %5s %12s %5s %10s %5s\n", row.pages, msCell(row.first).c_str(),
                mibCell(row.first).c_str(), msCell(row.opening).c_str(), mibCell(row.opening).c_str(),
                msCell(row.window).c_str(), mibCell(row.window).c_str(),
                msCell(row.session).c_str(), mibCell(row.session).c_str(), msCell(row.whole).c_str(),
                mibCell(row.whole).c_str());
  }
  // Relies on the loop's order, 300 before 3000; swapping it would invert the ratios.
  const Row& shortFile = rows.front();
  const Row& longFile = rows.back();
  if (shortFile.first.ms && longFile.first.ms) {
    std::printf("page 1, 3,000 / 300 pages: %.2f\n", *longFile.first.ms / *shortFile.first.ms);
  }
  // Member pointers let one body compare the same window in both rows.
  for (const auto& [name, window] : {std::pair{"first", &Row::opening}, std::pair{"last", &Row::window}}) {
    if (!(shortFile.*window).ms || !(longFile.*window).ms) continue;
    const double ratio = *(longFile.*window).ms / *(shortFile.*window).ms;
    // The verdict uses the unrounded ratio: 60.2 ms against 50 ms is 1.204, which prints as 1.20
    // but is NOT met.
    std::printf("%s 25 pages, 3,000 / 300 pages: %.2f (target at most %.1f: %s)\n", name, ratio, kWindowTarget,
                ratio <= kWindowTarget ? "met" : "NOT met");
  }
  if (longFile.session.ms && longFile.whole.ms) {
    // With 6000 ms against 5000 ms the ratio is 1.20, or 2.00 / 1.67 ms a page over 3000 pages.
    const double ratio = *longFile.session.ms / *longFile.whole.ms;
    std::printf("batch session of 25 / whole parse, 3,000 pages: %.2f (%.2f / %.2f ms a page; target at most %.1f: %s)\n",
                ratio, *longFile.session.ms / longFile.pages, *longFile.whole.ms / longFile.pages, kSessionTarget,
                ratio <= kSessionTarget ? "met" : "NOT met");
  }
}

}  // namespace zyvocr::bench
