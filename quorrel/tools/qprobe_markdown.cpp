/*
 * Converts a document to Markdown and prints it. Reading and rendering are kept apart: the first
 * stage opens the PDF, extracts and projects its pages and collects the outline, and the second
 * lays out that result with a configuration built from the switches. Errors from the first stage
 * are reported on standard error before any output has been written.
 */
#include "quorrel/tools/qprobe_markdown.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/parser/apply_layout.h"
#include "quorrel/stages/outline.h"
#include "quorrel/stages/project.h"
#include "quorrel/tools/qprobe_args.h"

namespace qprobe {
namespace {

int usage() {
  std::fprintf(stderr, "usage: qprobe markdown <file> [--pages N,N,...] [--keep-headers-footers] [--images off]\n");
  return 2;
}

struct Request {
  std::string file;
  std::optional<std::vector<std::uint32_t>> pages;
  bool keep_headers_footers = false;
  quorrel::config::ImageMode image_mode = quorrel::config::ImageMode::Placeholder;
};

std::optional<Request> parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Request request;
  request.file = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    const bool has_value = i + 1 < argc;
    if (option == "--pages" && has_value) {
      request.pages = pageList(argv[++i]);
      if (!request.pages) return std::nullopt;
    } else if (option == "--images" && has_value && std::string_view(argv[i + 1]) == "off") {
      request.image_mode = quorrel::config::ImageMode::Off;
      ++i;
    } else if (option == "--keep-headers-footers") {
      request.keep_headers_footers = true;
    } else {
      return std::nullopt;
    }
  }
  return request;
}

// Carries what rendering needs out of read, whose PDFium library and document are destroyed on
// return. It is distinct from quorrel::pdfium::Document.
struct Document {
  std::vector<quorrel::types::ParsedPage> pages;
  std::vector<quorrel::types::OutlineTarget> outline;
};

// Extraction as a Markdown parse runs it: word boxes and links on.
Document read(const Request& request) {
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(request.file);
  // Extraction passes over pages the document lacks; a page asked for by number must be there.
  for (const std::uint32_t page : request.pages.value_or(std::vector<std::uint32_t>{})) {
    // A negative count is raised to 0 before the cast, as it would otherwise become a huge
    // unsigned number and let every page through. With 3 pages, a request for 5 throws "page 5 not
    // found: the document has 3 pages".
    if (page > static_cast<std::uint32_t>(std::max(document.page_count(), 0))) {
      throw std::runtime_error("page " + std::to_string(page) + " not found: the document has " +
                               std::to_string(document.page_count()) + " pages");
    }
  }
  const auto resolver = fontDbResolverFromEnvironment();
  quorrel::extract::ExtractOptions options;
  options.word_boxes = true;
  quorrel::extract::ExtractedPages extracted = quorrel::extract::extract_pages_and_images(
      document, request.pages, static_cast<std::uint64_t>(document.page_count()), /*markdownLinks=*/true, resolver.get(),
      options);
  // The braces evaluate left to right, so the pages are moved into projection first and the
  // outline is then read while the document is still open.
  return Document{quorrel::stages::project(std::move(extracted.pages)), quorrel::stages::outline(document)};
}

}  // namespace

int markdown(int argc, char** argv) {
  const auto request = parse(argc, argv);
  if (!request) return usage();
  // Declared outside the try block so that the result survives it for rendering.
  Document document;
  try {
    document = read(*request);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qprobe: %s\n", error.what());
    return 1;
  }
  quorrel::config::QuorrelConfig config;
  config.output_format = quorrel::config::OutputFormat::Markdown;
  config.keep_headers_footers = request->keep_headers_footers;
  config.image_mode = request->image_mode;
  const auto out = quorrel::parser::apply_layout(config, document.pages, document.outline);
  // Without a rendered result only the line break is printed, and the status is still 0.
  std::printf("%s\n", out ? out->c_str() : "");
  return 0;
}

}  // namespace qprobe
