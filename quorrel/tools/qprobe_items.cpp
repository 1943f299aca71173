/*
 * Prints the text items of a single page. All arguments are checked before the document is opened,
 * so a bad option or page number costs only the usage message. The page's path objects are
 * collected first, because the text pass takes them as input together with the view box and the
 * optional font database.
 */
#include "quorrel/tools/qprobe_items.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/extract/text_pass.h"

namespace qprobe {

namespace {

int usage() {
  std::fprintf(stderr, "usage: qprobe items <file> <page> [--metadata] [--words]\n");
  return 2;
}

}  // namespace

int items(int argc, char** argv) {
  if (argc < 4) return usage();
  bool metadata = false, words = false;
  for (int i = 4; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--metadata") {
      metadata = true;
    } else if (option == "--words") {
      words = true;
    } else {
      return usage();
    }
  }
  const std::optional<int> number = pageNumber(argv[3]);
  if (!number) return usage();

  const auto resolver = fontDbResolverFromEnvironment();
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(argv[2]);
  // Converts the typed page, counted from 1, to PDFium's index from 0.
  const quorrel::pdfium::Page page = document.page(*number - 1);
  const quorrel::pdfium::Edges viewBox = page.view_box_or_size();
  const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(viewBox);
  const std::vector<quorrel::types::TextItem> found =
      quorrel::extract::text_pass(page, viewBox, paths, resolver.get(), words, metadata);
  for (const quorrel::types::TextItem& item : found) printTextItem(item, metadata, words);
  return 0;
}

}  // namespace qprobe
