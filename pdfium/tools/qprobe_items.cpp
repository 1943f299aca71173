/*
 * Prints the text items text_pass finds on one page, with word boxes and character codes on
 * request. The entry point reads its options before it opens the file, then gathers the page's
 * path objects and gives them to text_pass together with the page, its view box and an optional
 * font database. The two option flags go both to text_pass and to print_item, so the extra data is
 * requested and shown under the same condition. Wrong usage gives 2 and a caught exception 1.
 */
#include "pdfium/tools/qprobe_items.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/trace/debug_text.h"
#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "pdfium/tools/qprobe_args.h"
#include "quorrel/extract/text_pass.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

int usage() {
  std::fprintf(stderr, "usage: qprobe items <file> <page> [--metadata] [--words]\n");
  return 2;
}

void print_item(const quorrel::types::TextItem& item, bool metadata, bool words) {
  std::printf("%s x %s y %s w %s h %s rot %s font %s size %s", zyvocr::base::trace::debugQuoted(item.text).c_str(),
              number(item.x).c_str(), number(item.y).c_str(), number(item.width).c_str(), number(item.height).c_str(),
              number(item.rotation).c_str(), item.fontName ? item.fontName->c_str() : "-",
              item.fontSize ? number(*item.fontSize).c_str() : "-");
  // From here on a mark appears only when it applies: no mcid means the item has none, and a
  // missing word means the flag is false.
  if (item.mcid) std::printf(" mcid %d", *item.mcid);
  if (item.garbled) std::printf(" garbled");
  if (item.fontIsBuggy) std::printf(" fontIsBuggy");
  if (item.isMath) std::printf(" isMath");
  if (metadata) {
    // "codes" is printed even when the list is empty, so the line keeps its shape.
    std::printf(" trailingSpaceGenerated %s codes", item.trailingSpaceGenerated ? "true" : "false");
    for (const std::uint32_t code : item.charCodes) std::printf(" %u", code);
  }
  std::printf("\n");
  // Words follow on indented lines of their own, after the item's line has been ended.
  if (!words) return;
  for (const quorrel::types::WordBox& word : item.words) {
    std::printf("  word %s x %s y %s w %s h %s\n", zyvocr::base::trace::debugQuoted(word.text).c_str(),
                number(word.x).c_str(), number(word.y).c_str(), number(word.width).c_str(),
                number(word.height).c_str());
  }
}

}  // namespace

int items(int argc, char** argv) {
  if (argc < 4) return usage();
  bool metadata = false, words = false;
  // Options start after the file and the page and may come in either order; repeating one changes
  // nothing, and an unknown one ends in the usage text.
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

  // Owned here for the whole run and lent to text_pass as a plain pointer, which is null when the
  // environment names no folder.
  const auto resolver = fontDbResolverFromEnvironment();
  try {
    const auto library = quorrel::pdfium::Library::init();
    const quorrel::pdfium::Document document = library.load_document(argv[2]);
    const quorrel::pdfium::Page page = document.page(*number - 1);
    // A page without a view box is still read: the edges then run from 0 to the page's own width
    // and height.
    const quorrel::pdfium::Edges viewBox =
        page.view_box().value_or(quorrel::pdfium::Edges{0, page.height(), page.width(), 0});
    // Paths and text are taken with the same view box, so text_pass can relate them in one
    // coordinate system.
    const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(viewBox);
    const std::vector<quorrel::types::TextItem> found =
        quorrel::extract::text_pass(page, viewBox, paths, resolver.get(), words, metadata);
    for (const quorrel::types::TextItem& item : found) print_item(item, metadata, words);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qprobe: %s\n", e.what());
    return 1;
  }
}

}  // namespace qprobe
