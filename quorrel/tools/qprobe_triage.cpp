/*
 * Measures each page of a PDF and prints one line with its reasons for OCR and the figures behind
 * them. For each page the view box is fixed first; the size, path objects and text items are all
 * taken against that box, and together with facts read from the page they feed the complexity
 * calculation. A page's line is printed before the next page is opened.
 */
#include "quorrel/tools/qprobe_triage.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/extract/text_pass.h"
#include "quorrel/ocr_merge/page_complexity.h"
#include "quorrel/ocr_merge/pdf_page_facts.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

void print(const quorrel::ocr_merge::PageComplexityStats& stats) {
  // The casts make the counts match %llu whatever 64-bit type the platform uses. The formatted
  // numbers are temporaries that live until the printf statement ends, so their c_str pointers
  // stay valid for the call.
  std::printf(
      "page %llu %s textLength %llu textCoverage %s imageBlocks %llu imageCoverage %s largestImageCoverage %s "
      "fullPageImage %s garbled %s uncoveredVectorArea %s pageArea %s\n",
      static_cast<unsigned long long>(stats.pageNumber), reasons(stats).c_str(),
      static_cast<unsigned long long>(stats.textLength), number(stats.textCoverage).c_str(),
      static_cast<unsigned long long>(stats.imageBlockCount), number(stats.imageCoverage).c_str(),
      number(stats.largestImageCoverage).c_str(), stats.fullPageImage ? "yes" : "no", stats.isGarbled ? "yes" : "no",
      stats.uncoveredVectorArea ? number(*stats.uncoveredVectorArea).c_str() : "-", number(stats.pageArea).c_str());
}

}  // namespace

std::string reasons(const quorrel::ocr_merge::PageComplexityStats& stats) {
  std::string out = "[";
  for (std::size_t i = 0; i < stats.reasons.size(); ++i) {
    if (i > 0) out += ", ";
    out += quorrel::ocr_merge::reason_name(stats.reasons[i]);
  }
  return out + "]";
}

int triage(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qprobe triage <file>\n");
    return 2;
  }
  // Has to stay alive for the whole loop, since text_pass gets only the bare pointer.
  const auto resolver = fontDbResolverFromEnvironment();
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(argv[2]);
  const int pages = document.page_count();
  for (int index = 0; index < pages; ++index) {
    const quorrel::pdfium::Page page = document.page(index);
    const quorrel::pdfium::Edges viewBox = page.view_box_or_size();
    const quorrel::pdfium::Size size = page.viewport_size(viewBox);
    const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(viewBox);
    const std::vector<quorrel::types::TextItem> items =
        quorrel::extract::text_pass(page, viewBox, paths, resolver.get(), false, false);
    const quorrel::ocr_merge::PdfPageFacts facts(page);
    // Pages are fetched by an index from 0 but reported from 1, so index 0 is printed as page 1.
    print(quorrel::ocr_merge::calculate_page_complexity(
        {static_cast<std::uint64_t>(index) + 1, size.width, size.height, items}, facts));
  }
  return 0;
}

}  // namespace qprobe
