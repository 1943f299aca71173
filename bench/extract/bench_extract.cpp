// Times page extraction against pdftotext and mutool on the same files in the same run.
//
//   ours:       open the file and extract every page with the parser's default switches (PDFium
//               loaded and warmed up beforehand, outside the timing);
//   pdftotext:  `pdftotext FILE -`, one process per file, start-up included;
//   mutool:     `mutool draw -F txt -o /dev/null FILE`, likewise.
//
// A peer's time holds its start-up, ours does not (PDFium is warm), so the peers' start-up, measured
// on a one-page blank document, is taken off their times, and per-page ratios are given for
// multi-page documents only: on one page the start-up would decide them. Prints per document each
// tool's milliseconds per page, the ratios ours / pdftotext and ours / mutool, and how many pages
// read their character codes from the probe (a page whose fonts' sheets cannot tell every code,
// see pdfium/probe.h), with the peak resident memory of each (ours from a child process of this bench that
// extracts that document alone); then the totals over the multi-page documents and where our time
// goes (PDFium: a pass making only the page, text-page and the reads extraction makes of every
// character; the character-code probe, from its own counter; our code: the rest). The fastest of
// the rounds is kept. Target ours / pdftotext: at most 1.5 on a document none of whose pages needs
// the probe, at most 4 on one with such pages (the probe reads a second text page of each).
//
// Usage: bench_extract [--rounds N] [PDF...]   (default: generated manuals of 60 and 3,000 pages, a
//        pdfTeX book set in Type3 bitmap fonts when pdflatex is installed, and the born-digital PDFs
//        of the shared test data, camelot/*.pdf and ocrmypdf/tagged.pdf; 3 rounds)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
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
#include "bench/support/measured_run.h"
#include "bench/support/pdftex_book.h"
#include "pdfium/pdfium.h"
#include "pdfium/probe.h"
#include "quorrel/extract/driver.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct OurTimes {
  double total = 1e30;    // open and extract
  double pdfium = 1e30;   // the PDFium reads alone
  double probe = 0;       // inside the probe during the best extraction
};

// Open and extract with the parser's default switches: JSON output, no optional records, no links.
void extractOnce(const quorrel::pdfium::Library& library, const std::string& path, OurTimes& best) {
  const auto probeBefore = quorrel::pdfium::probe::time_spent();
  const auto start = Clock::now();
  const quorrel::pdfium::Document document = library.load_document(path);
  const quorrel::extract::ExtractedPages pages =
      quorrel::extract::extract_pages_and_images(document, std::nullopt, 1000, false, nullptr, {});
  const double total = since(start);
  if (total < best.total) {
    best.total = total;
    best.probe = std::chrono::duration<double>(quorrel::pdfium::probe::time_spent() - probeBefore).count();
  }
  (void)pages;
}

// What extraction asks of PDFium for the text of each page: the page, its view box, path and image
// objects, the text page and the reads extraction makes of every character (those it makes once per
// text object or run are left out, so this is PDFium's least share); no probe.
void pdfiumOnce(const quorrel::pdfium::Library& library, const std::string& path, OurTimes& best) {
  const auto start = Clock::now();
  const quorrel::pdfium::Document document = library.load_document(path);
  for (int index = 0; index < document.page_count(); ++index) {
    const quorrel::pdfium::Page page = document.page(index);
    const auto viewBox = page.view_box_or_size();
    (void)page.path_objects(viewBox);
    (void)page.image_objects(false, 25, 0.9f);
    const quorrel::pdfium::TextPage text = page.text();
    for (const quorrel::pdfium::TextChar c : text.chars()) {
      volatile std::uint32_t unicode = c.unicode();
      (void)unicode;
      (void)c.loose_char_box();
      (void)c.char_box();
      (void)c.text_object();
      (void)c.is_generated();
      (void)c.has_unicode_map_error();
    }
  }
  best.pdfium = std::min(best.pdfium, since(start));
}

constexpr double kTargetWithoutProbe = 1.5;
constexpr double kTargetWithProbe = 4.0;

struct FileResult {
  std::string path;
  std::string name;
  int pages = 0;
  int probePages = 0;  // pages that read their codes from the probe
  OurTimes ours;
  std::optional<zyvocr::bench::Cost> pdftotext;
  std::optional<zyvocr::bench::Cost> mutool;
  std::optional<zyvocr::bench::Cost> oursAlone;  // peak memory of a child extracting this file
  bool ok = false;
};

double msPerPage(double seconds, int pages) { return 1000.0 * seconds / std::max(pages, 1); }

// A peer's seconds for a document less its start-up; none when the document took it no longer
// than its start-up, so that the difference is noise.
std::optional<double> peerWork(const std::optional<zyvocr::bench::Cost>& cost, double startup) {
  if (!cost || cost->wall <= startup) return std::nullopt;
  return cost->wall - startup;
}

std::string cell(const std::optional<zyvocr::bench::Cost>& cost, double startup, int pages) {
  if (!cost) return "       -";
  const auto work = peerWork(cost, startup);
  if (!work) return "  <start";
  char text[32];
  std::snprintf(text, sizeof text, "%8.2f", msPerPage(*work, pages));
  return text;
}

std::string ratio(double ours, const std::optional<zyvocr::bench::Cost>& cost, double startup) {
  const auto work = peerWork(cost, startup);
  if (!work) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ours / *work);
  return text;
}

std::string mib(const std::optional<zyvocr::bench::Cost>& cost) {
  return cost ? std::to_string(cost->peakKiB / 1024) : "-";
}

// The child that measures our peak memory on one document: open and extract it once, then exit.
int extractAlone(const std::string& path) {
  const auto library = quorrel::pdfium::Library::init();
  OurTimes times;
  extractOnce(library, path, times);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<std::string> files;
  if (argc == 3 && std::string_view(argv[1]) == "--extract-alone") return extractAlone(argv[2]);
  if (zyvocr::bench::writeManualIfAsked(argc, argv)) return 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      files.emplace_back(arg);
    }
  }
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-extract");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  if (files.empty()) {
    for (const int pages : {60, 3000}) {
      const std::string manual = (dir / ("manual-" + std::to_string(pages) + ".pdf")).string();
      zyvocr::bench::writeManualInChild(pages, manual);
      files.push_back(manual);
    }
    if (const auto book = zyvocr::bench::pdftexBook(dir, 300)) {
      files.push_back(*book);
    } else {
      std::printf("pdfTeX Type3 book left out: pdflatex missing or failing (scripts/bootstrap --bench-peers)\n");
    }
    const std::vector<std::string> shared = zyvocr::bench::sharedBornDigitalPdfs(ZYV_TESTDATA);
    files.insert(files.end(), shared.begin(), shared.end());
  }
  const bool havePdftotext = zyvocr::base::process::findProgram("pdftotext").has_value();
  const bool haveMutool = zyvocr::base::process::findProgram("mutool").has_value();

  std::vector<FileResult> results;
  for (const std::string& path : files) {
    FileResult result;
    result.path = path;
    result.name = fs::path(path).filename().string();
    results.push_back(result);
  }
  // The peers' start-up: their best time on a one-page blank document.
  const std::string blank = (dir / "blank.pdf").string();
  zyvocr::bench::writeManualInChild(1, blank);
  const auto pdftotextArgv = [](const std::string& path) { return std::vector<std::string>{"pdftotext", path, "-"}; };
  const auto mutoolArgv = [](const std::string& path) {
    return std::vector<std::string>{"mutool", "draw", "-F", "txt", "-o", "/dev/null", path};
  };
  const int startupRounds = std::max(rounds, 5);
  const double ptStartup = havePdftotext ? zyvocr::bench::fastestRun(pdftotextArgv(blank), startupRounds).wall : 0;
  const double muStartup = haveMutool ? zyvocr::bench::fastestRun(mutoolArgv(blank), startupRounds).wall : 0;
  // The peers and our memory children run first, while this process is small: a child's peak
  // memory starts from ours.
  for (FileResult& result : results) {
    result.oursAlone = zyvocr::bench::runMeasured({self, "--extract-alone", result.path});
    if (havePdftotext) result.pdftotext = zyvocr::bench::fastestRun(pdftotextArgv(result.path), rounds);
    if (haveMutool) result.mutool = zyvocr::bench::fastestRun(mutoolArgv(result.path), rounds);
  }
  {
    const auto library = quorrel::pdfium::Library::init();
    quorrel::pdfium::probe::set_timing(true);
    for (FileResult& result : results) {
      try {
        result.pages = library.load_document(result.path).page_count();
        // Warm-up: fonts and caches PDFium builds at its first use. It also counts the pages that
        // read their codes from the probe rather than from their fonts' sheets.
        OurTimes warm;
        const long probedBefore = quorrel::pdfium::probe::code_sources().fromProbe;
        extractOnce(library, result.path, warm);
        result.probePages = static_cast<int>(quorrel::pdfium::probe::code_sources().fromProbe - probedBefore);
        for (int round = 0; round < rounds; ++round) {
          extractOnce(library, result.path, result.ours);
          pdfiumOnce(library, result.path, result.ours);
        }
        result.ok = true;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_extract: %s: %s\n", result.path.c_str(), e.what());
      }
    }
  }
  std::erase_if(results, [](const FileResult& r) { return !r.ok; });
  std::printf("best of %d rounds; milliseconds per page, peers' start-up (pdftotext %.1f ms, mutool %.1f ms) "
              "taken off; peak resident memory in MiB\n",
              rounds, 1000 * ptStartup, 1000 * muStartup);
  std::printf("%-28s %5s %6s %8s %9s %8s %8s %8s %6s %6s %6s\n", "file", "pages", "probe", "ours", "pdftotext", "mutool",
              "ours/pt", "ours/mu", "MiB", "pt MiB", "mu MiB");
  // Totals over the multi-page documents; a peer's over those it took longer than its start-up.
  int pages = 0;
  double ours = 0, pdfium = 0, probe = 0, pt = 0, mu = 0, oursVsPt = 0, oursVsMu = 0;
  int ptPages = 0, muPages = 0;
  for (const FileResult& r : results) {
    const double ourMs = msPerPage(r.ours.total, r.pages);
    std::printf("%-28.28s %5d %6d %8.2f %9s %8s", r.name.c_str(), r.pages, r.probePages, ourMs,
                cell(r.pdftotext, ptStartup, r.pages).c_str(), cell(r.mutool, muStartup, r.pages).c_str());
    if (r.pages > 1) {
      std::printf(" %8s %8s", ratio(r.ours.total, r.pdftotext, ptStartup).c_str(),
                  ratio(r.ours.total, r.mutool, muStartup).c_str());
    } else {
      std::printf(" %8s %8s", "(1 page)", "");
    }
    std::printf(" %6s %6s %6s\n", mib(r.oursAlone).c_str(), mib(r.pdftotext).c_str(), mib(r.mutool).c_str());
    if (r.pages <= 1) continue;
    pages += r.pages;
    ours += r.ours.total;
    pdfium += r.ours.pdfium;
    probe += r.ours.probe;
    if (const auto work = peerWork(r.pdftotext, ptStartup)) {
      pt += *work;
      oursVsPt += r.ours.total;
      ptPages += r.pages;
    }
    if (const auto work = peerWork(r.mutool, muStartup)) {
      mu += *work;
      oursVsMu += r.ours.total;
      muPages += r.pages;
    }
  }
  if (pages == 0) return 1;
  int probePages = 0;
  for (const FileResult& r : results) probePages += r.pages > 1 ? r.probePages : 0;
  std::printf("%-28s %5d %6d %8.2f %9.2f %8.2f", "multi-page files", pages, probePages, msPerPage(ours, pages),
              msPerPage(pt, ptPages), msPerPage(mu, muPages));
  std::printf(" %8.3f %8.3f\n", pt > 0 ? oursVsPt / pt : 0.0, mu > 0 ? oursVsMu / mu : 0.0);
  if (havePdftotext) {
    const bool met = std::all_of(results.begin(), results.end(), [&](const FileResult& r) {
      const auto work = peerWork(r.pdftotext, ptStartup);
      return r.pages <= 1 || !work ||
             r.ours.total / *work <= (r.probePages > 0 ? kTargetWithProbe : kTargetWithoutProbe);
    });
    std::printf("ours / pdftotext per page: %.2f (target at most %.1f on every multi-page document none of whose "
                "pages needs the probe, %.1f on the others: %s)\n",
                pt > 0 ? oursVsPt / pt : 0.0, kTargetWithoutProbe, kTargetWithProbe, met ? "met" : "NOT met");
  } else {
    std::printf("pdftotext not installed (scripts/bootstrap --bench-peers)\n");
  }
  if (!haveMutool) std::printf("mutool not installed (scripts/bootstrap --bench-peers)\n");
  const double ourCode = ours - pdfium - probe;
  std::printf("our time: PDFium %.2f ms/page (%.0f %%), char-code probe %.2f ms/page (%.0f %%), ",
              msPerPage(pdfium, pages), 100 * pdfium / ours, msPerPage(probe, pages), 100 * probe / ours);
  // Each figure is the best of its own rounds: on a busy machine they need not add up.
  if (ourCode > 0) {
    std::printf("our code %.2f ms/page (%.0f %%)\n", msPerPage(ourCode, pages), 100 * ourCode / ours);
  } else {
    std::printf("our code: not told apart (the parts' best rounds add up to more than the whole)\n");
  }
  return 0;
}
