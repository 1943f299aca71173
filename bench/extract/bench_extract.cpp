// Times page extraction against pdftotext and mutool on the same files in the same run.
//
//   ours:       open the file and extract every page with the parser's default switches (PDFium
//               loaded and warmed up beforehand, outside the timing);
//   pdftotext:  `pdftotext FILE -`, one process per file, start-up included;
//   mutool:     `mutool draw -F txt -o /dev/null FILE`, likewise.
//
// Prints each tool's milliseconds per page per file and over all files, the ratios ours / pdftotext
// (target: at most 1.5) and ours / mutool, where our time goes (PDFium: a pass making only the page,
// text-page and per-character reads extraction makes; the character-code probe, from its own
// counter; our code: the rest), and peak resident memory of each tool. The fastest of the rounds is
// kept.
//
// Usage: bench_extract [--rounds N] [PDF...]   (default: a generated 60-page manual and the
//        born-digital PDFs of the shared test data, camelot/*.pdf and ocrmypdf/tagged.pdf; 3 rounds)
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
#include "bench/support/measured_run.h"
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
// objects, the text page and each character's reads; no probe.
void pdfiumOnce(const quorrel::pdfium::Library& library, const std::string& path, OurTimes& best) {
  const auto start = Clock::now();
  const quorrel::pdfium::Document document = library.load_document(path);
  for (int index = 0; index < document.page_count(); ++index) {
    const quorrel::pdfium::Page page = document.page(index);
    const auto viewBox = page.view_box().value_or(quorrel::pdfium::Edges{0, page.height(), page.width(), 0});
    (void)page.path_objects(viewBox);
    (void)page.image_objects(false, 25, 0.9f);
    const quorrel::pdfium::TextPage text = page.text();
    for (const quorrel::pdfium::TextChar c : text.chars()) {
      volatile std::uint32_t unicode = c.unicode();
      (void)unicode;
      (void)c.loose_char_box();
      (void)c.char_box();
      (void)c.origin();
      (void)c.angle();
      (void)c.font_size();
      (void)c.font_weight();
      (void)c.matrix();
      (void)c.fill_color();
      (void)c.stroke_color();
      (void)c.text_object();
      (void)c.text_render_mode();
      (void)c.is_generated();
      (void)c.has_unicode_map_error();
    }
  }
  best.pdfium = std::min(best.pdfium, since(start));
}

struct FileResult {
  std::string path;
  std::string name;
  int pages = 0;
  OurTimes ours;
  std::optional<zyvocr::bench::Cost> pdftotext;
  std::optional<zyvocr::bench::Cost> mutool;
  bool ok = false;
};

double msPerPage(double seconds, int pages) { return 1000.0 * seconds / std::max(pages, 1); }

std::string cell(const std::optional<zyvocr::bench::Cost>& cost, int pages) {
  if (!cost) return "       -";
  char text[32];
  std::snprintf(text, sizeof text, "%8.2f", msPerPage(cost->wall, pages));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      files.emplace_back(arg);
    }
  }
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-extract");
  if (files.empty()) {
    const std::string manual = (dir / "manual-60.pdf").string();
    zyvocr::base::fs::writeFileAtomically(manual, zyvocr::bench::manualPdf(60));
    files.push_back(manual);
    std::vector<std::string> shared;
    const fs::path camelot = fs::path(ZYV_TESTDATA) / "camelot";
    if (fs::is_directory(camelot)) {
      for (const auto& entry : fs::directory_iterator(camelot)) {
        if (entry.path().extension() == ".pdf") shared.push_back(entry.path().string());
      }
    }
    std::sort(shared.begin(), shared.end());
    const fs::path tagged = fs::path(ZYV_TESTDATA) / "ocrmypdf" / "tagged.pdf";
    if (fs::exists(tagged)) shared.push_back(tagged.string());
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
  // The peers run first, while this process is small: a child's peak memory starts from ours.
  for (FileResult& result : results) {
    for (int round = 0; round < rounds; ++round) {
      if (havePdftotext) {
        const auto cost = zyvocr::bench::runMeasured({"pdftotext", result.path, "-"});
        if (!result.pdftotext || cost.wall < result.pdftotext->wall) result.pdftotext = cost;
      }
      if (haveMutool) {
        const auto cost = zyvocr::bench::runMeasured({"mutool", "draw", "-F", "txt", "-o", "/dev/null", result.path});
        if (!result.mutool || cost.wall < result.mutool->wall) result.mutool = cost;
      }
    }
  }
  {
    const auto library = quorrel::pdfium::Library::init();
    quorrel::pdfium::probe::set_timing(true);
    for (FileResult& result : results) {
      try {
        result.pages = library.load_document(result.path).page_count();
        // Warm-up: fonts and caches PDFium builds at its first use.
        OurTimes warm;
        extractOnce(library, result.path, warm);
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
  std::printf("best of %d rounds; milliseconds per page\n", rounds);
  std::printf("%-28s %5s %8s %9s %8s %8s %8s\n", "file", "pages", "ours", "pdftotext", "mutool", "ours/pt", "ours/mu");
  int pages = 0;
  double ours = 0, pdfium = 0, probe = 0, pt = 0, mu = 0;
  long ptPeak = 0, muPeak = 0;
  for (const FileResult& r : results) {
    const double ourMs = msPerPage(r.ours.total, r.pages);
    std::printf("%-28.28s %5d %8.2f %9s %8s", r.name.c_str(), r.pages, ourMs, cell(r.pdftotext, r.pages).c_str(),
                cell(r.mutool, r.pages).c_str());
    std::printf(" %8s", r.pdftotext ? std::to_string(r.ours.total / r.pdftotext->wall).substr(0, 5).c_str() : "-");
    std::printf(" %8s\n", r.mutool ? std::to_string(r.ours.total / r.mutool->wall).substr(0, 5).c_str() : "-");
    pages += r.pages;
    ours += r.ours.total;
    pdfium += r.ours.pdfium;
    probe += r.ours.probe;
    if (r.pdftotext) {
      pt += r.pdftotext->wall;
      ptPeak = std::max(ptPeak, r.pdftotext->peakKiB);
    }
    if (r.mutool) {
      mu += r.mutool->wall;
      muPeak = std::max(muPeak, r.mutool->peakKiB);
    }
  }
  if (pages == 0) return 1;
  std::printf("%-28s %5d %8.2f %9.2f %8.2f", "all files", pages, msPerPage(ours, pages), msPerPage(pt, pages),
              msPerPage(mu, pages));
  std::printf(" %8.3f %8.3f\n", havePdftotext ? ours / pt : 0.0, haveMutool ? ours / mu : 0.0);
  if (havePdftotext) {
    std::printf("ours / pdftotext per page: %.2f (target at most 1.5: %s)\n", ours / pt, ours / pt <= 1.5 ? "met" : "NOT met");
  } else {
    std::printf("pdftotext not installed (scripts/bootstrap --bench-peers)\n");
  }
  if (!haveMutool) std::printf("mutool not installed (scripts/bootstrap --bench-peers)\n");
  const double ourCode = std::max(0.0, ours - pdfium - probe);
  std::printf("our time: PDFium %.2f ms/page (%.0f %%), char-code probe %.2f ms/page (%.0f %%), our code %.2f ms/page "
              "(%.0f %%)\n",
              msPerPage(pdfium, pages), 100 * pdfium / ours, msPerPage(probe, pages), 100 * probe / ours,
              msPerPage(ourCode, pages), 100 * ourCode / ours);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: ours %ld MiB, pdftotext %ld MiB, mutool %ld MiB\n", usage.ru_maxrss / 1024,
              ptPeak / 1024, muPeak / 1024);
  return 0;
}
