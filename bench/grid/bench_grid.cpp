// Times text projection alone against `pdftotext -layout` on the same PDFs: every page's text
// items are extracted beforehand (not timed); then, per page, the items become projected items,
// are laid on the character grid and ordered into projected lines (no figure or table
// rectangles), as the parser's per-page driver does it. `pdftotext -layout FILE -` runs once per
// file, its whole process timed.
//
// Prints ms/page of both and the ratio projection / pdftotext (target: at most 0.5). The fastest
// of the rounds is kept on each side.
//
// Usage: bench_grid [PDF...]   (default: the text PDFs of the shared test data)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/measured_run.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/text_pass.h"
#include "quorrel/projection/project_to_grid.h"
#include "quorrel/projection/projected_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

struct PageItems {
  float width = 0;
  float height = 0;
  std::vector<quorrel::types::TextItem> items;
};

std::vector<std::string> default_corpus() {
  const std::string root = ZYV_SHARED_TESTDATA;
  return {root + "/camelot/column_span_1.pdf",   root + "/camelot/twotables_2.pdf",
          root + "/camelot/population_growth.pdf", root + "/camelot/missing_values.pdf",
          root + "/camelot/m27.pdf",             root + "/ocrmypdf/linn.pdf",
          root + "/ocrmypdf/tagged.pdf",         root + "/ocrmypdf/vector.pdf"};
}

std::vector<PageItems> extract(const quorrel::pdfium::Library& library, const std::string& file) {
  std::vector<PageItems> pages;
  const quorrel::pdfium::Document document = library.load_document(file);
  for (int index = 0; index < document.page_count(); ++index) {
    const quorrel::pdfium::Page page = document.page(index);
    const quorrel::pdfium::Edges view_box =
        page.view_box().value_or(quorrel::pdfium::Edges{0, page.height(), page.width(), 0});
    const quorrel::pdfium::Size size = page.viewport_size(view_box);
    const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(view_box);
    pages.push_back({size.width, size.height, quorrel::extract::text_pass(page, view_box, paths, nullptr, false, false)});
  }
  return pages;
}

// The per-page projection steps; returns the number of lines so that nothing is optimised away.
std::size_t project(const PageItems& page) {
  std::vector<quorrel::types::ProjectedTextItem> items;
  items.reserve(page.items.size());
  for (const quorrel::types::TextItem& item : page.items) {
    items.push_back(quorrel::types::ProjectedTextItem::from_text_item(item));
  }
  const quorrel::projection::GridProjection grid =
      quorrel::projection::project_to_grid(page.width, page.height, std::move(items));
  return quorrel::projection::build_projected_lines(grid.items, page.width, page.height, {}).lines.size() +
         grid.text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) files = default_corpus();
  try {
    std::vector<PageItems> pages;
    {
      const auto library = quorrel::pdfium::Library::init();
      for (const std::string& file : files) {
        std::vector<PageItems> found = extract(library, file);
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
      const auto start = Clock::now();
      for (const PageItems& page : pages) checksum += project(page);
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
