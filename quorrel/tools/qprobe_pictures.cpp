/*
 * Prints what extraction finds to draw on a page: images for the whole document, or paths for one
 * page as primitives or as vector graphics. Both commands open the document with pdfium, pass its
 * page objects to the extraction functions and leave the output format to the shared record
 * printers. Problems with single images are counted and reported at the end, without stopping the
 * run.
 */
#include "quorrel/tools/qprobe_pictures.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/fs/files.h"
#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/extract/graphics.h"
#include "quorrel/extract/images.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

int imagesOf(const std::string& file, const std::optional<std::filesystem::path>& out) {
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(file);
  // One cache serves the whole document, so what it holds after one page is there for the next.
  // Created inside the loop, it would start empty on each page.
  quorrel::extract::ImageCache cache;
  std::uint32_t errors = 0;
  for (int index = 0; index < document.page_count(); ++index) {
    const auto pageNumber = static_cast<std::uint32_t>(index + 1);
    const quorrel::pdfium::Page page = document.page(index);
    quorrel::pdfium::ImageObjects objects =
        page.image_objects(true, quorrel::extract::kMinImageSize, quorrel::extract::kMaxImagePageFraction);
    // The total joins two kinds of trouble: image objects that could not be read and references
    // whose extraction failed. It does not affect the exit status.
    errors += objects.unreadable;
    std::vector<quorrel::types::ImageRef> refs = quorrel::extract::image_refs(std::move(objects.images), pageNumber);
    for (const quorrel::types::ImageRef& ref : refs) printImageRef(ref);
    const quorrel::extract::ExtractedImages extracted = quorrel::extract::extract_images(page, refs, pageNumber, cache);
    errors += extracted.failures;
    for (const quorrel::types::ExtractedImage& image : extracted.images) printExtractedImage(image, out);
  }
  std::printf("image errors: %u\n", errors);
  return 0;
}

int graphicsOf(const std::string& file, int pageNumber, bool vector) {
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(file);
  // Pages count from 1 on the command line and from 0 in pdfium, so page 3 is index 2.
  const quorrel::pdfium::Page page = document.page(pageNumber - 1);
  // The paths are read against the view box, so without one there is nothing to print and the
  // command ends with 1.
  const auto viewBox = page.view_box();
  if (!viewBox) {
    std::fprintf(stderr, "qprobe: the page has no view box\n");
    return 1;
  }
  const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(*viewBox);
  if (!vector) {
    for (const quorrel::types::GraphicPrimitive& primitive : quorrel::extract::graphic_primitives(paths)) {
      printGraphicPrimitive(primitive);
    }
    return 0;
  }
  // Extraction passes the page's content bounds only when they are asked for; here they are not.
  printVectorGraphics(quorrel::extract::vector_graphics(paths, std::nullopt));
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: qprobe images <file> [--out <dir>]\n"
               "       qprobe graphics <file> <page> [--vector]\n");
  return 2;
}

}  // namespace

int images(int argc, char** argv) {
  std::optional<std::filesystem::path> out;
  // Exactly three or five arguments pass; `--out` without a directory makes four and gets the
  // usage text.
  if (argc == 5 && std::string_view(argv[3]) == "--out") {
    out = argv[4];
  } else if (argc != 3) {
    return usage();
  }
  return imagesOf(argv[2], out);
}

int graphics(int argc, char** argv) {
  // The flag can be true only with five arguments, so the next test accepts four arguments, or
  // five that end in `--vector`.
  const bool vector = argc == 5 && std::string_view(argv[4]) == "--vector";
  if (argc != 4 && !vector) return usage();
  const std::optional<int> page = pageNumber(argv[3]);
  if (!page) return usage();
  return graphicsOf(argv[2], *page, vector);
}

}  // namespace qprobe
