// Times Markdown output against pdf2md and pdftotext on the same files in the same run, and says
// how much of each file's text the Markdown keeps.
//
//   ours:       open the file, extract every page as a Markdown parse does (word boxes, links),
//               project, and lay the pages out into Markdown as the parse does (PDFium loaded and
//               warmed up beforehand, outside the timing); best of the rounds;
//   pdf2md:     npm @opendocsg/pdf2md 0.2.1 (installed by `scripts/bootstrap --bench-peers` into
//               .deps/pdf2md) through a small node script, one process per file, after one
//               warm-up run;
//   pdftotext:  `pdftotext -layout FILE -`, one process per file.
//
// The peers' start-up, their best time on a one-page document, is taken off their times. Prints
// per document each tool's seconds per page, the share of pdftotext's words that our Markdown keeps
// as cmark-gfm renders it (tests/support/words_kept.h), and pdftotext's peak memory; the headings,
// list items and table cells that cmark-gfm finds in our Markdown and in pdf2md's, per document,
// marking each count where ours is the smaller; then the
// totals over the corpus against the targets: ours at most half of pdf2md's seconds per page and at
// most 3 times pdftotext's, and the lowest share of words kept; and our own peak memory (the whole
// bench process, PDFium and every document's pages included).
//
// Usage: bench_markdown [--rounds N] [--pdf2md DIR] [PDF...]
//   DIR holds pdf2md's node_modules (default .deps/pdf2md). Default files: a generated 60-page
//   manual, a 15-page pdflatex report with running headers, sections, lists and a table when
//   pdflatex is installed, camelot/*.pdf and ocrmypdf/tagged.pdf of the test data, and the
//   producers' files of review/markdown; 3 rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include "base/fs/files.h"
#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "bench/extract/manual_pdf.h"
#include "bench/extract/shared_pdfs.h"
#include "bench/support/measured_run.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/parser/apply_layout.h"
#include "quorrel/stages/outline.h"
#include "quorrel/stages/project.h"
#include "tests/support/words_kept.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kPdf2mdTarget = 0.5;
constexpr double kPdftotextTarget = 3.0;
// A pdf2md conversion taking longer than this is left out of the counts (a hang guard).
constexpr std::chrono::milliseconds kPdf2mdTimeLimit{120000};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One Markdown conversion of the whole document; its page count.
int convertOnce(const quorrel::pdfium::Library& library, const std::string& path, std::string& markdown) {
  const quorrel::pdfium::Document document = library.load_document(path);
  quorrel::extract::ExtractOptions options;
  options.word_boxes = true;
  quorrel::extract::ExtractedPages extracted = quorrel::extract::extract_pages_and_images(
      document, std::nullopt, static_cast<std::uint64_t>(document.page_count()), true, nullptr, options);
  const auto outline = quorrel::stages::outline(document);
  auto pages = quorrel::stages::project(std::move(extracted.pages));
  quorrel::config::QuorrelConfig config;
  config.output_format = quorrel::config::OutputFormat::Markdown;
  markdown = quorrel::parser::apply_layout(config, pages, outline).value_or(std::string());
  return static_cast<int>(pages.size());
}

// A report of about `pages` pages in the Type1 Computer Modern fonts: running header and footer,
// sections and subsections, hyphenated prose in a narrow column, lists and a ruled table.
std::optional<std::string> pdflatexReport(const zyvocr::base::tempfile::TempDir& dir, int pages) {
  const auto pdflatex = zyvocr::base::process::findProgram("pdflatex");
  if (!pdflatex) return std::nullopt;
  std::string tex =
      "\\documentclass{article}\\usepackage{fancyhdr}\\usepackage{hyperref}\\setlength{\\textwidth}{3in}\n"
      "\\renewcommand{\\labelitemi}{$\\bullet$}\\pagestyle{fancy}\\fancyhf{}\n"
      "\\fancyhead[L]{Journal of Things}\\fancyhead[R]{Vol. 3}\\fancyfoot[C]{Page \\thepage}\n\\begin{document}\n";
  for (int page = 1; page <= pages; ++page) {
    tex += "\\section{Findings of part " + std::to_string(page) + "}\n";
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      tex += "Extraordinarily comprehensive measurements of " + std::to_string(page * 3 + paragraph) +
             " electroencephalographic laboratories were reconsidered, and the counterrevolutionary "
             "methodologies remained controversial among researchers; $x_i^2$ costs \\$5 and \\$6.\n\n";
    }
    tex += "\\subsection{Notes}\n\\begin{itemize}\\item one point\\item another point\\end{itemize}\n"
           "\\begin{enumerate}\\item a step\\item a later step\\end{enumerate}\n"
           "\\begin{tabular}{|l|r|}\\hline Name & Value\\\\\\hline Alpha & " + std::to_string(page) +
           "\\\\\\hline\\end{tabular}\n\\newpage\n";
  }
  tex += "\\end{document}\n";
  zyvocr::base::fs::writeFileAtomically(dir / "report.tex", tex);
  zyvocr::base::process::SpawnOptions spawn;
  spawn.argv = {pdflatex->string(), "-interaction=batchmode", "-output-directory", dir.path().string(),
                (dir / "report.tex").string()};
  spawn.workingDirectory = dir.path();
  for (int pass = 0; pass < 2; ++pass) {
    if (!zyvocr::base::process::run(spawn).status.success()) return std::nullopt;
  }
  return (dir / "report.pdf").string();
}

// The node script that runs pdf2md over one file and prints its Markdown.
constexpr std::string_view kPdf2mdScript = R"(const fs = require('fs');
const pdf2md = require(process.argv[2]);
pdf2md(new Uint8Array(fs.readFileSync(process.argv[3]))).then((text) => process.stdout.write(text));
)";

// What a reader of a Markdown text sees as structure, as cmark-gfm renders it.
struct BlockCounts {
  int headings = 0;
  int listItems = 0;
  int tableCells = 0;
};

std::optional<BlockCounts> blockCounts(const std::string& markdown) {
  const auto html = zyvocr::testing::markdownToHtml(markdown);
  if (!html) return std::nullopt;
  return BlockCounts{zyvocr::testing::countHeadings(*html), zyvocr::testing::countTags(*html, "li"),
                     zyvocr::testing::countTags(*html, "td") + zyvocr::testing::countTags(*html, "th")};
}

// "ours/theirs", with a "<" after it when ours is the smaller.
std::string countPair(int ours, const std::optional<BlockCounts>& theirs, int BlockCounts::*field) {
  if (!theirs) return std::to_string(ours) + "/-";
  const int peer = (*theirs).*field;
  return std::to_string(ours) + "/" + std::to_string(peer) + (ours < peer ? "<" : "");
}

struct FileResult {
  std::string path;
  int pages = 0;
  double ours = 1e30;
  std::optional<double> pdf2md;
  std::optional<double> pdftotext;
  long pdftotextPeakKiB = 0;
  std::optional<double> wordsKept;  // share of pdftotext's words in our Markdown
  std::optional<BlockCounts> ourCounts;
  std::optional<BlockCounts> pdf2mdCounts;
  // In the speed totals. The producers' small files are not: a peer's time on a page or two is
  // mostly the start-up taken off, so their ratios say nothing about speed.
  bool timed = true;
};

// The share of pdftotext's words that a reader of the Markdown sees; nothing without pdftotext or
// cmark-gfm.
std::optional<double> wordsKept(const std::string& path, const std::string& markdown) {
  const auto reference = zyvocr::testing::pdftotextWords(path);
  const auto html = zyvocr::testing::markdownToHtml(markdown);
  if (!reference || !html) return std::nullopt;
  return zyvocr::testing::wordsKept(*reference, zyvocr::testing::countWords(zyvocr::testing::htmlText(*html))).share();
}

std::string share(const std::optional<double>& value) {
  if (!value) return "    -";
  char text[16];
  std::snprintf(text, sizeof text, "%5.3f", *value);
  return text;
}

long ownPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string perPage(const std::optional<double>& seconds, double startup, int pages) {
  if (!seconds) return "       -";
  char text[32];
  std::snprintf(text, sizeof text, "%8.4f", std::max(*seconds - startup, 0.0) / std::max(pages, 1));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  fs::path pdf2mdDir = fs::path(ZYV_SOURCE_DIR) / ".deps" / "pdf2md";
  std::vector<std::string> files;
  std::size_t wordsOnly = 0;  // the last files, measured for the words they keep only
  if (zyvocr::bench::writeManualIfAsked(argc, argv)) return 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--pdf2md" && i + 1 < argc) {
      pdf2mdDir = argv[++i];
    } else {
      files.emplace_back(arg);
    }
  }
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-markdown");
  if (files.empty()) {
    const std::string manual = (dir / "manual-60.pdf").string();
    zyvocr::bench::writeManualInChild(60, manual);
    files.push_back(manual);
    if (const auto report = pdflatexReport(dir, 15)) {
      files.push_back(*report);
    } else {
      std::printf("pdflatex report left out: pdflatex missing or failing\n");
    }
    const std::vector<std::string> shared = zyvocr::bench::sharedBornDigitalPdfs(ZYV_TESTDATA);
    files.insert(files.end(), shared.begin(), shared.end());
    std::vector<std::string> producers;
    for (const auto& entry : fs::directory_iterator(fs::path(ZYV_TESTDATA) / "review" / "markdown")) {
      if (entry.path().extension() == ".pdf") producers.push_back(entry.path().string());
    }
    std::sort(producers.begin(), producers.end());
    files.insert(files.end(), producers.begin(), producers.end());
    wordsOnly = producers.size();
  }

  const fs::path pdf2mdModule = fs::absolute(pdf2mdDir) / "node_modules" / "@opendocsg" / "pdf2md";
  const bool havePdf2md =
      fs::exists(pdf2mdModule / "package.json") && zyvocr::base::process::findProgram("node").has_value();
  const bool havePdftotext = zyvocr::base::process::findProgram("pdftotext").has_value();
  const std::string script = (dir / "pdf2md-one.js").string();
  zyvocr::base::fs::writeFileAtomically(script, std::string(kPdf2mdScript));
  const auto pdf2mdArgv = [&](const std::string& path) {
    return std::vector<std::string>{"node", script, pdf2mdModule.string(), path};
  };

  // Start-up: the best time on a one-page document.
  const std::string blank = (dir / "blank.pdf").string();
  zyvocr::bench::writeManualInChild(1, blank);
  const double pdf2mdStartup = havePdf2md ? zyvocr::bench::fastestRun(pdf2mdArgv(blank), std::max(rounds, 5), 1).wall : 0;
  const double pdftotextStartup = havePdftotext ? zyvocr::bench::fastestRun({"pdftotext", "-layout", blank, "-"}, std::max(rounds, 5)).wall : 0;

  std::vector<FileResult> results;
  for (const std::string& path : files) {
    FileResult r;
    r.path = path;
    r.timed = results.size() + wordsOnly < files.size();
    if (havePdf2md && r.timed) r.pdf2md = zyvocr::bench::fastestRun(pdf2mdArgv(path), rounds, 1).wall;
    if (havePdf2md) {
      zyvocr::base::process::SpawnOptions spawn;
      spawn.argv = pdf2mdArgv(path);
      spawn.stderrMode = zyvocr::base::process::Stream::discard;
      const auto converted = zyvocr::base::process::run(spawn, {.timeout = kPdf2mdTimeLimit});
      if (converted.status.success()) r.pdf2mdCounts = blockCounts(converted.stdoutBytes);
    }
    if (havePdftotext) {
      const zyvocr::bench::Cost cost = zyvocr::bench::fastestRun({"pdftotext", "-layout", path, "-"}, rounds);
      r.pdftotext = cost.wall;
      r.pdftotextPeakKiB = cost.peakKiB;
    }
    results.push_back(r);
  }
  {
    const auto library = quorrel::pdfium::Library::init();
    std::string markdown;
    (void)convertOnce(library, blank, markdown);  // PDFium warmed up
    for (FileResult& r : results) {
      for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        r.pages = convertOnce(library, r.path, markdown);
        r.ours = std::min(r.ours, since(start));
      }
      r.wordsKept = wordsKept(r.path, markdown);
      r.ourCounts = blockCounts(markdown);
    }
  }

  std::printf("best of %d rounds; seconds per page; peers' start-up (pdf2md %.3f s, pdftotext %.3f s) taken off\n",
              rounds, pdf2mdStartup, pdftotextStartup);
  std::printf("%-32s %5s %8s %8s %9s %6s %13s\n", "file", "pages", "ours", "pdf2md", "pdftotext", "kept",
              "pdftotext KiB");
  int pages = 0;
  double ours = 0, pdf2md = 0, pdftotext = 0;
  std::optional<double> leastKept;
  std::string leastKeptFile;
  for (const FileResult& r : results) {
    std::printf("%-32.32s %5d %8.4f %s %9s %6s %13ld%s\n", fs::path(r.path).filename().c_str(), r.pages,
                r.ours / std::max(r.pages, 1), perPage(r.pdf2md, pdf2mdStartup, r.pages).c_str(),
                perPage(r.pdftotext, pdftotextStartup, r.pages).c_str(), share(r.wordsKept).c_str(),
                r.pdftotextPeakKiB, r.timed ? "" : "  (words only)");
    if (r.wordsKept && (!leastKept || *r.wordsKept < *leastKept)) {
      leastKept = r.wordsKept;
      leastKeptFile = fs::path(r.path).filename().string();
    }
    if (!r.timed) continue;
    pages += r.pages;
    ours += r.ours;
    if (r.pdf2md) pdf2md += std::max(*r.pdf2md - pdf2mdStartup, 0.0);
    if (r.pdftotext) pdftotext += std::max(*r.pdftotext - pdftotextStartup, 0.0);
  }
  const double n = std::max(pages, 1);
  std::printf("%-32s %5d %8.4f %8.4f %9.4f\n", "timed files", pages, ours / n, pdf2md / n, pdftotext / n);
  if (havePdf2md && pdf2md > 0) {
    std::printf("ours / pdf2md per page: %.3f (target at most %.1f: %s)\n", ours / pdf2md, kPdf2mdTarget,
                ours / pdf2md <= kPdf2mdTarget ? "met" : "missed");
  } else {
    std::printf("pdf2md not installed (scripts/bootstrap --bench-peers)\n");
  }
  if (havePdftotext && pdftotext > 0) {
    std::printf("ours / pdftotext per page: %.3f (target at most %.1f: %s)\n", ours / pdftotext, kPdftotextTarget,
                ours / pdftotext <= kPdftotextTarget ? "met" : "missed");
  } else {
    std::printf("pdftotext not installed\n");
  }
  std::printf("\nheadings, list items and table cells as cmark-gfm renders them, ours/pdf2md (\"<\": fewer than "
              "pdf2md's)\n");
  std::printf("%-32s %10s %10s %10s\n", "file", "headings", "items", "cells");
  int fewer = 0;
  for (const FileResult& r : results) {
    if (!r.ourCounts) continue;
    const std::string counts[] = {countPair(r.ourCounts->headings, r.pdf2mdCounts, &BlockCounts::headings),
                                  countPair(r.ourCounts->listItems, r.pdf2mdCounts, &BlockCounts::listItems),
                                  countPair(r.ourCounts->tableCells, r.pdf2mdCounts, &BlockCounts::tableCells)};
    for (const std::string& c : counts) fewer += c.ends_with("<") ? 1 : 0;
    std::printf("%-32.32s %10s %10s %10s\n", fs::path(r.path).filename().c_str(), counts[0].c_str(),
                counts[1].c_str(), counts[2].c_str());
  }
  std::printf("counts below pdf2md's: %d\n\n", fewer);
  if (leastKept) {
    std::printf("words kept against pdftotext: lowest %.3f (%s)\n", *leastKept, leastKeptFile.c_str());
  } else {
    std::printf("words kept not measured: pdftotext or cmark-gfm missing\n");
  }
  std::printf("peak memory: ours %ld KiB (the whole bench process)\n", ownPeakKiB());
  return 0;
}
