// Renders every page of a generated multi-page PDF at 150 dpi through the helper's rendering
// functions (PNG files included), in one process, and compares the time with one
// `pdftoppm -r 150 -png` run over the same file. Prints both times and their ratio (ours /
// pdftoppm; the target is at most 1.0).
//
// Usage: bench_render [pages] [pdf]   (defaults: 30 generated pages)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "platform/pdfkit/document.h"
#include "platform/pdfkit/testing/pdf_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using zyvocr::platform::pdfkit::testing::FixturePage;
using zyvocr::platform::pdfkit::testing::formatNumber;

// A text-heavy page with rules and filled shapes, different on every page.
FixturePage benchPage(int index) {
  FixturePage page;
  std::string content = "BT /F1 10 Tf 12 TL 54 740 Td\n";
  for (int line = 0; line < 55; ++line) {
    content += "(Page " + std::to_string(index + 1) + " line " + std::to_string(line + 1) +
               ": The quick brown fox jumps over the lazy dog 0123456789.) '\n";
  }
  content += "ET\n";
  for (int i = 0; i < 20; ++i) {
    const double x = 40 + (i * 27 + index * 13) % 500;
    const double y = 40 + (i * 41 + index * 7) % 700;
    content += formatNumber(0.1 * (i % 10)) + " g " + formatNumber(x) + " " + formatNumber(y) + " 30 18 re f\n";
    content += "0 G 0.5 w " + formatNumber(x) + " " + formatNumber(y) + " m " + formatNumber(x + 120) + " " +
               formatNumber(y + 60) + " l S\n";
  }
  page.content = content;
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 30;
  auto work = zyvocr::base::tempfile::TempDir::create("bench-render");
  std::filesystem::path pdf;
  if (argc > 2) {
    pdf = argv[2];
  } else {
    std::vector<FixturePage> list;
    for (int i = 0; i < pages; ++i) list.push_back(benchPage(i));
    pdf = work / "bench.pdf";
    std::ofstream(pdf, std::ios::binary) << zyvocr::platform::pdfkit::testing::makePdf(list);
  }
  const auto document = zyvocr::platform::pdfkit::Document::open(pdf);
  const std::int64_t count = document.numberOfPages();

  // Warm-up: load PDFium and libvips once, outside the timing (pdftoppm's start-up is timed).
  (void)zyvocr::renderPdfPage(pdf.string(), 0, 0, 10);

  const auto ours0 = Clock::now();
  for (std::int64_t i = 0; i < count; ++i) {
    const auto page = document.page(i + 1);
    const zyvocr::base::Rect box = zyvocr::transformedPdfMediaBox(*page, 0);
    const double longEdge = std::fmax(box.width, box.height) * 150.0 / 72.0;
    const zyvocr::Image image = zyvocr::renderPdfPage(*page, pdf.string(), i, 0, longEdge);
    const auto png = zyvocr::saveTemporaryPng(image);
    std::filesystem::remove(png);
  }
  const double ours = std::chrono::duration<double>(Clock::now() - ours0).count();

  const auto theirs0 = Clock::now();
  const auto result = zyvocr::base::process::executeAndWait(
      {"pdftoppm", "-r", "150", "-png", pdf.string(), (work / "page").string()});
  const double theirs = std::chrono::duration<double>(Clock::now() - theirs0).count();
  if (!result.status.success()) {
    std::fprintf(stderr, "pdftoppm failed: %s\n", result.status.describe().c_str());
    return 1;
  }
  std::printf("pages: %lld\nours: %.3f s\npdftoppm: %.3f s\nratio: %.3f\n", static_cast<long long>(count), ours, theirs,
              ours / theirs);
  return 0;
}
