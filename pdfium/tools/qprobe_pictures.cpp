/*
 * Lists a document's images, or the drawn shapes of one page, and can save the images to a folder.
 * images and graphics check the arguments and turn exceptions into exit code 1, while imagesOf and
 * graphicsOf do the work and let exceptions pass. imagesOf walks all the pages, with one cache and
 * one error count shared between them. graphicsOf reads the path objects of a single page and
 * shows them either as simple primitives or as vector shapes and lines.
 */
#include "pdfium/tools/qprobe_pictures.h"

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
#include "pdfium/tools/qprobe_args.h"
#include "quorrel/extract/graphics.h"
#include "quorrel/extract/images.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

std::string text(const std::optional<std::string>& value) { return value ? *value : "-"; }

std::string box(const quorrel::types::Rect& r) {
  return number(r.x) + " " + number(r.y) + " " + number(r.width) + " " + number(r.height);
}

// Called from the catch blocks of images and graphics, so both report an exception in the same way
// and with the same code.
int failed(const std::exception& e) {
  std::fprintf(stderr, "qprobe: %s\n", e.what());
  return 1;
}

// Without a folder in out, the images are still extracted and their sizes printed, but nothing is
// written. The return value is 0 even when some images failed; the last line of output gives their
// number.
int imagesOf(const std::string& file, const std::optional<std::filesystem::path>& out) {
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(file);
  // Lives outside the loop so that extract_images sees the same cache on each page.
  quorrel::extract::ImageCache cache;
  std::uint32_t errors = 0;
  for (int index = 0; index < document.page_count(); ++index) {
    const auto pageNumber = static_cast<std::uint32_t>(index + 1);
    const quorrel::pdfium::Page page = document.page(index);
    quorrel::pdfium::ImageObjects objects =
        page.image_objects(true, quorrel::extract::kMinImageSize, quorrel::extract::kMaxImagePageFraction);
    // Adds up two kinds of trouble: objects the page could not read, here, and images that failed
    // to extract, further down.
    errors += objects.unreadable;
    // The image objects are moved into the references; from here on refs is used both for the
    // listing and for the extraction.
    std::vector<quorrel::types::ImageRef> refs = quorrel::extract::image_refs(std::move(objects.images), pageNumber);
    for (const quorrel::types::ImageRef& ref : refs) {
      std::printf("%s %s object %llu box %s pixels %ux%u rotation %s bpp %u colorspace %d\n", ref.id.c_str(),
                  ref.format.c_str(), static_cast<unsigned long long>(ref.objectIndex), box(ref.bbox).c_str(),
                  ref.pixelWidth, ref.pixelHeight, number(ref.rotation).c_str(), ref.bitsPerPixel, ref.colorspace);
    }
    const quorrel::extract::ExtractedImages extracted = quorrel::extract::extract_images(page, refs, pageNumber, cache);
    errors += extracted.failures;
    for (const quorrel::types::ExtractedImage& image : extracted.images) {
      // The line is left open here and is ended either by the duplicate branch or after the
      // optional write.
      std::printf("%s %zu bytes", image.name.c_str(), image.bytes->size());
      // A duplicate names the image it repeats and is not written. This branch ends the line
      // itself, because continue skips the newline at the bottom.
      if (image.duplicateOf) {
        std::printf(" duplicate of %s\n", image.duplicateOf->c_str());
        continue;
      }
      if (out) {
        // The path is printed only after the write has returned. If the write throws, the run
        // stops there and images reports the error.
        const std::filesystem::path path = *out / image.name;
        zyvocr::base::fs::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(image.bytes->data()), image.bytes->size()));
        std::printf(" written to %s", path.c_str());
      }
      std::printf("\n");
    }
  }
  std::printf("image errors: %u\n", errors);
  return 0;
}

// pageNumber counts from 1. vector chooses between two readings of the same paths, each with its
// own output format.
int graphicsOf(const std::string& file, int pageNumber, bool vector) {
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(file);
  const quorrel::pdfium::Page page = document.page(pageNumber - 1);
  const auto viewBox = page.view_box();
  // Path coordinates are asked for relative to the view box, so a page without one ends here with
  // an error.
  if (!viewBox) {
    std::fprintf(stderr, "qprobe: the page has no view box\n");
    return 1;
  }
  const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(*viewBox);
  if (!vector) {
    for (const quorrel::types::GraphicPrimitive& primitive : quorrel::extract::graphic_primitives(paths)) {
      if (const auto* r = std::get_if<quorrel::types::RectPrimitive>(&primitive)) {
        std::printf("rect %s fill %s stroke %s\n", box({r->x, r->y, r->width, r->height}).c_str(),
                    text(r->fillColor).c_str(), text(r->strokeColor).c_str());
      } else {
        // What is not a rectangle is taken to be a stroke; std::get throws if another kind is ever
        // added to the variant.
        const auto& s = std::get<quorrel::types::StrokePrimitive>(primitive);
        std::printf("stroke %s %s %s %s width %s colour %s\n", number(s.x1).c_str(), number(s.y1).c_str(),
                    number(s.x2).c_str(), number(s.y2).c_str(), number(s.lineWidth).c_str(),
                    text(s.strokeColor).c_str());
      }
    }
    return 0;
  }
  // Extraction passes the page's content bounds only when they are asked for; here they are not.
  const quorrel::types::VectorGraphics graphics = quorrel::extract::vector_graphics(paths, std::nullopt);
  for (const quorrel::types::VectorShape& shape : graphics.shapes) {
    // filled, stroked and curved appear only when set, so a shape with none of them goes straight
    // from its box to its colours.
    std::printf("shape %s%s%s%s fill %s stroke %s\n", box(shape.bbox).c_str(), shape.fill ? " filled" : "",
                shape.stroke ? " stroked" : "", shape.hasCurve ? " curved" : "", text(shape.fillColor).c_str(),
                text(shape.strokeColor).c_str());
  }
  for (const quorrel::types::VectorLine& line : graphics.lines) {
    // The width is optional and prints as - when the line has none, which keeps it distinct from a
    // width of 0.
    std::printf("line %s %s %s %s%s%s width %s fill %s stroke %s\n", number(line.x1).c_str(), number(line.y1).c_str(),
                number(line.x2).c_str(), number(line.y2).c_str(), line.fill ? " filled" : "",
                line.stroke ? " stroked" : "", line.strokeWidth ? number(*line.strokeWidth).c_str() : "-",
                text(line.fillColor).c_str(), text(line.strokeColor).c_str());
  }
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
  // Five arguments are accepted only with --out in fourth place; otherwise there must be exactly
  // three, so --out without a folder gives the usage text.
  if (argc == 5 && std::string_view(argv[3]) == "--out") {
    out = argv[4];
  } else if (argc != 3) {
    return usage();
  }
  try {
    return imagesOf(argv[2], out);
  } catch (const std::exception& e) {
    return failed(e);
  }
}

int graphics(int argc, char** argv) {
  // True only for exactly five arguments ending in --vector. With another fifth word it is false,
  // argc is not 4 either, and the next line shows the usage text.
  const bool vector = argc == 5 && std::string_view(argv[4]) == "--vector";
  if (argc != 4 && !vector) return usage();
  const std::optional<int> page = pageNumber(argv[3]);
  if (!page) return usage();
  try {
    return graphicsOf(argv[2], *page, vector);
  } catch (const std::exception& e) {
    return failed(e);
  }
}

}  // namespace qprobe
