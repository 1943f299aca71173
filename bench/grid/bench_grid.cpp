// Times the parser's page projection against `pdftotext -layout` on the same PDFs: every page is
// extracted beforehand as a parse extracts it, and copied once per round (neither timed); then
// each page goes through the page driver (grid text, figure and ruled-table rectangles, lines in
// reading order). `pdftotext -layout FILE -` runs once per file, its whole process timed.
//
// Prints ms/page of both and the ratio projection / pdftotext (target: at most 0.5). The fastest
// of the rounds is kept on each side.
//
// Usage: bench_grid [PDF...]   (default: text PDFs of the test data, framed and turned pages among them)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/measured_run.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/projection/project_page.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

std::vector<std::string> default_corpus() {
  const std::string root = ZYV_TESTDATA;
  return {root + "/camelot/column_span_1.pdf",   root + "/camelot/twotables_2.pdf",
          root + "/camelot/population_growth.pdf", root + "/camelot/missing_values.pdf",
          root + "/camelot/m27.pdf",             root + "/ocrmypdf/linn.pdf",
          root + "/ocrmypdf/tagged.pdf",         root + "/ocrmypdf/vector.pdf",
          root + "/review/reading-order/paper-framed.pdf", root + "/review/reading-order/paper-r90.pdf",
          root + "/review/reading-order/rot90-table.pdf"};
}

std::vector<quorrel::types::Page> extract(const quorrel::pdfium::Library& library, const std::string& file) {
  const quorrel::pdfium::Document document = library.load_document(file);
  return quorrel::extract::extract_pages_and_images(document, std::nullopt,
                                                    static_cast<std::uint64_t>(document.page_count()), false,
                                                    nullptr, {})
      .pages;
}

// The page driver; returns a size of its result so that nothing is optimised away.
std::size_t project(quorrel::types::Page page) {
  const quorrel::types::ParsedPage result = quorrel::projection::project_page(std::move(page));
  return result.projected_lines.size() + result.figure_rects.size() + result.text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) files = default_corpus();
  try {
    std::vector<quorrel::types::Page> pages;
    {
      const auto library = quorrel::pdfium::Library::init();
      for (const std::string& file : files) {
        std::vector<quorrel::types::Page> found = extract(library, file);
        std::move(found.begin(), found.end(), std::back_inserter(pages));
      }
    }
    if (pages.empty()) {
      std::fprintf(stderr, "bench_grid: no pages\n");
      return 1;
    }
    double projection = 1e300;
    std::size_t checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<quorrel::types::Page> copies = pages;
      const auto start = Clock::now();
      for (quorrel::types::Page& page : copies) checksum += project(std::move(page));
      projection = std::min(projection, std::chrono::duration<double>(Clock::now() - start).count());
    }
    double pdftotext = 1e300;
    for (int round = 0; round < kRounds; ++round) {
      double total = 0;
      for (const std::string& file : files) total += zyvocr::bench::runMeasured({"pdftotext", "-layout", file, "-"}).wall;
      pdftotext = std::min(pdftotext, total);
    }
    const double count = static_cast<double>(pages.size());
    std::printf("%zu files, %zu pages (checksum %zu)\n", files.size(), pages.size(), checksum);
    std::printf("projection: %.3f ms/page\n", 1000 * projection / count);
    std::printf("pdftotext -layout: %.3f ms/page\n", 1000 * pdftotext / count);
    std::printf("ratio projection / pdftotext: %.3f (target: at most 0.5)\n", projection / pdftotext);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_grid: %s\n", e.what());
    return 1;
  }
}
