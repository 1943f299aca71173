/*
 * Runs extraction over a document and prints the result as text records. The arguments are first
 * gathered into one request, and any argument that can't be used ends in the usage message before
 * PDFium is started. The request then drives a single extraction call, whose result is printed in
 * a fixed order: pages, page errors, flattened pages, images and the image error count. The same
 * options that steer extraction also tell the printer which text details to show.
 */
#include "quorrel/tools/qprobe_extract.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/extract/driver.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

int usage() {
  std::fprintf(stderr,
               "usage: qprobe extract <file> [--pages N,N,...] [--limit N] [--continue] [--metadata] [--words]\n"
               "       [--images DIR] [--annotations] [--forms] [--structure] [--vector] [--bounds] [--links]\n");
  return 2;
}

// Unlike a page number, a limit of 0 is accepted. Parsing into an unsigned type rejects a minus
// sign, and trailing characters or overflow give an absent result.
std::optional<std::uint64_t> limitNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Request {
  std::string file;
  // Stays absent without --pages, which keeps "no selection" distinct from a list; pageList never
  // returns an empty one.
  std::optional<std::vector<std::uint32_t>> pages;
  std::uint64_t limit = 1000;
  bool links = false;
  std::optional<std::filesystem::path> imageDir;
  quorrel::extract::ExtractOptions options;
};

// Options start at argv[3], after the program, the command and the file. A repeated option with a
// value overwrites the earlier one.
std::optional<Request> parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Request request;
  request.file = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    // An option that needs a value but comes last matches none of the value branches and falls
    // through to the final else, so "--limit" at the end gives the usage message instead of
    // reading past argv.
    const bool hasValue = i + 1 < argc;
    if (option == "--pages" && hasValue) {
      request.pages = pageList(argv[++i]);
      if (!request.pages) return std::nullopt;
    } else if (option == "--limit" && hasValue) {
      const auto limit = limitNumber(argv[++i]);
      if (!limit) return std::nullopt;
      request.limit = *limit;
    } else if (option == "--images" && hasValue) {
      request.imageDir = argv[++i];
      // The directory alone would not make extraction produce images, so the switch sets both the
      // destination and the extraction option.
      request.options.images = true;
    } else if (option == "--continue") {
      request.options.continue_on_page_error = true;
    } else if (option == "--metadata") {
      request.options.text_metadata = true;
    } else if (option == "--words") {
      request.options.word_boxes = true;
    } else if (option == "--annotations") {
      request.options.annotations = true;
    } else if (option == "--forms") {
      request.options.form_fields = true;
    } else if (option == "--structure") {
      request.options.structure_tree = true;
    } else if (option == "--vector") {
      request.options.vector_graphics = true;
    } else if (option == "--bounds") {
      request.options.content_bounds = true;
    } else if (option == "--links") {
      request.links = true;
    } else {
      return std::nullopt;
    }
  }
  return request;
}

// Text items, graphics, structure nodes and image references get a count line even when there are
// none. The optional parts are printed only when the page holds them, so "0 annotations" means an
// empty list was returned, while no such line means there was no list at all.
void printPage(const quorrel::types::Page& page, const quorrel::extract::ExtractOptions& options) {
  std::printf("page %u width %s height %s label %s bounds %s\n", page.pageNum, number(page.width).c_str(),
              number(page.height).c_str(), shown(page.pageLabel).c_str(), box(page.contentBounds).c_str());
  std::printf("%zu text items\n", page.textItems.size());
  for (const auto& item : page.textItems) printTextItem(item, options.text_metadata, options.word_boxes);
  std::printf("%zu graphics\n", page.graphics.size());
  for (const auto& primitive : page.graphics) printGraphicPrimitive(primitive);
  if (page.vectorGraphics) {
    std::printf("vector graphics: %zu shapes, %zu lines\n", page.vectorGraphics->shapes.size(),
                page.vectorGraphics->lines.size());
    printVectorGraphics(*page.vectorGraphics);
  }
  std::printf("%zu structure nodes\n", page.structNodes.size());
  for (const auto& node : page.structNodes) printStructNode(node);
  std::printf("%zu image references\n", page.imageRefs.size());
  for (const auto& ref : page.imageRefs) printImageRef(ref);
  if (page.annotations) {
    std::printf("%zu annotations\n", page.annotations->size());
    for (const auto& annotation : *page.annotations) printAnnotation(annotation, "");
  }
  if (page.formFields) {
    std::printf("%zu form fields\n", page.formFields->size());
    for (const auto& field : *page.formFields) printFormField(field);
  }
  if (page.structureTree) {
    std::printf("structure tree: %zu roots\n", page.structureTree->roots.size());
    printStructureTree(page.structureTree->roots);
  }
}

int run(const Request& request) {
  const auto resolver = fontDbResolverFromEnvironment();
  // The library is declared before the document, so it is destroyed after it. The resolver
  // likewise outlives the extraction call, which receives only a raw pointer to it.
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(request.file);
  const quorrel::extract::ExtractedPages result = quorrel::extract::extract_pages_and_images(
      document, request.pages, request.limit, request.links, resolver.get(), request.options);
  for (const auto& page : result.pages) printPage(page, request.options);
  for (const auto& error : result.page_errors) std::printf("page error %u: %s\n", error.pageNum, error.message.c_str());
  std::printf("flattened pages:");
  for (const std::uint32_t page : result.flattened_pages) std::printf(" %u", page);
  std::printf("\n");
  // The directory, with any missing parents, has to exist before the loop below hands it to the
  // image printer. An existing directory is no error, while a failure to create it throws.
  if (request.imageDir) std::filesystem::create_directories(*request.imageDir);
  for (const auto& image : result.images) printExtractedImage(image, request.imageDir);
  std::printf("image errors: %u\n", result.image_error_count);
  // Page errors and image errors are part of the printed report and don't change the exit status.
  return 0;
}

}  // namespace

int extract(int argc, char** argv) {
  const auto request = parse(argc, argv);
  if (!request) return usage();
  return run(*request);
}

}  // namespace qprobe
