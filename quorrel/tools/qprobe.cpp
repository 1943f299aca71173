// qprobe: a developer's look at the PDFium this machine loads and at what it reads from a PDF.
//   qprobe libinfo                           the library's path and what the binding's table holds
//   qprobe page <file> <page>                the page's boxes, rotation, user unit and viewport size
//   qprobe render <file> <page> <png> [dpi]  a PNG of the page with its form fields (72 dpi default)
//   qprobe chars <file> <page>               every character with its code point, boxes, origin,
//                                            font, size, weight, colours and render mode
//   qprobe codes <file> <page> [password]    every character with its code in its font
//   qprobe fonts <file> <page> [code...]     each font the page draws with: type code, encoding,
//                                            ToUnicode and embedding, then for the given codes
//                                            (else the codes the page draws) glyph name and index
//   qprobe images <file> [--out <dir>]        image references and extracted images, duplicates
//                                            marked; --out writes the images
//   qprobe graphics <file> <page> [--vector] graphic primitives, or vector graphics
//   qprobe items <file> <page> [--metadata] [--words]
//                                            the page's text items; --metadata adds character
//                                            codes, --words word boxes
//   qprobe annots|links|forms|struct <file> <page>
//                                            the page's annotations, web links, form-field widgets,
//                                            or structure nodes and structure tree
//   qprobe extract <file> [--pages N,N,...] [--limit N] [--continue] [--metadata] [--words]
//                  [--images DIR] [--annotations] [--forms] [--structure] [--vector] [--bounds] [--links]
//                                            the document's page records as extraction returns them,
//                                            page errors, flattened pages and extracted images
//   qprobe math <file> <page> [--raw]       the page's formulas (TeX, box, size, characters, whether
//                                            they replace page text); --raw the characters and rules
//                                            the math pass was given
//   qprobe grid|lines|regions <file> <page>  the page's grid text, its projected lines in reading
//                                            order, or its region tree
//   qprobe project <file> [page]             the page's, or every page's, grid text, lines (region
//                                            path, box, in_figure), figure and table rectangles
//   qprobe tables <file> [page] --ruled      the ruled tables on each page (or the one given),
//                                            their rows and the rectangles their text covers
//   qprobe tables <file> [page]              the ruled and text tables of each page's lines,
//                                            reconciled, with their rows
//   qprobe markdown <file> [--pages N,N,...] [--keep-headers-footers] [--images off]
//                                            the pages as Markdown, as a Markdown parse gives them
//   qprobe ocr <image> [--lang L] [--tessdata DIR | --ocr-server URL [--header N:V]... [--hedge MS,...]]
//                                            the words Tesseract or an OCR server reads in the image
//   qprobe parse <file> [--ocr] [--workers N] [--dpi D] [--lang L] [--tessdata DIR | --ocr-server URL ...]
//                                            every page after extraction, OCR and projection
//   qprobe screenshot <file> [PAGE,...] [--out DIR] [--set NAME=VALUE]...
//                                            the pages' screenshots as PNG files, solid fill and
//                                            solid rectangles and lines
//   qprobe meta <file> [--set password=TEXT] the document's raw-file forensics
// Pages are numbered from 1.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fs/files.h"
#include "base/unicode/convert.h"
#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_extract.h"
#include "quorrel/tools/qprobe_interactive.h"
#include "quorrel/tools/qprobe_items.h"
#include "quorrel/tools/qprobe_markdown.h"
#include "quorrel/tools/qprobe_math.h"
#include "quorrel/tools/qprobe_meta.h"
#include "quorrel/tools/qprobe_ocr.h"
#include "quorrel/tools/qprobe_parse.h"
#include "quorrel/tools/qprobe_pictures.h"
#include "quorrel/tools/qprobe_projection.h"
#include "quorrel/tools/qprobe_screenshot.h"
#include "quorrel/tools/qprobe_tables.h"
#include "quorrel/tools/qprobe_triage.h"
#include "platform/imageio/bitmap.h"
#include "platform/imageio/encoders.h"

namespace {

namespace dynamic = quorrel::pdfium_sys::dynamic;
using quorrel::pdfium::Document;
using quorrel::pdfium::Library;
using quorrel::pdfium::Page;

int libinfo() {
  if (const auto error = dynamic::load_default()) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  const dynamic::TableSummary summary = dynamic::pdfium().summary();
  std::printf("%s\n", summary.path.c_str());
  std::printf("%d entries: %d upstream required bound, %d served by our layer, %d of %d optional bound\n",
              summary.entries, summary.requiredBound, summary.extensionsOurs, summary.optionalBound,
              summary.optionalTotal);
  if (summary.extensionsFromLibrary > 0) {
    std::printf("%d extensions exported by the library\n", summary.extensionsFromLibrary);
  }
  std::string ours;
  for (const auto& name : summary.optionalOurs) ours += (ours.empty() ? "" : ", ") + name;
  if (!ours.empty()) std::printf("optional served by our layer: %s\n", ours.c_str());
  std::string empty;
  for (const auto& name : summary.emptyOptional) empty += (empty.empty() ? "" : ", ") + name;
  if (!empty.empty()) std::printf("empty: %s\n", empty.c_str());
  return 0;
}

void printBox(const char* name, const std::optional<quorrel::pdfium::Edges>& box) {
  if (!box) {
    std::printf("%s: none\n", name);
    return;
  }
  std::printf("%s: left %g top %g right %g bottom %g\n", name, static_cast<double>(box->left),
              static_cast<double>(box->top), static_cast<double>(box->right), static_cast<double>(box->bottom));
}

int printPage(const Page& page) {
  if (const auto media = page.media_box()) {
    printBox("media box", quorrel::pdfium::Edges{media->left, media->top, media->right, media->bottom});
  } else {
    std::printf("media box: inherited or none\n");
  }
  const auto viewBox = page.view_box();
  printBox("view box", viewBox);
  printBox("content bounds", page.content_bounds());
  std::printf("size: %g x %g points\n", static_cast<double>(page.width()), static_cast<double>(page.height()));
  std::printf("rotation: %d quarter turns clockwise\n", page.rotation());
  std::printf("user unit: %g\n", static_cast<double>(page.user_unit()));
  if (viewBox) {
    const auto size = page.viewport_size(*viewBox);
    std::printf("viewport: %g x %g\n", static_cast<double>(size.width), static_cast<double>(size.height));
  }
  std::printf("objects: %u\n", page.object_count());
  return 0;
}

std::string colourText(const std::optional<std::uint32_t>& packed) {
  if (!packed) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", *packed & 0xFFU, (*packed >> 8) & 0xFFU,
                (*packed >> 16) & 0xFFU, *packed >> 24);
  return text;
}

std::string optionalNumber(const std::optional<int>& value) { return value ? std::to_string(*value) : "-"; }

int printChars(const Page& page) {
  const quorrel::pdfium::TextPage text = page.text();
  std::printf("%d characters\n", text.char_count());
  for (const quorrel::pdfium::TextChar c : text.chars()) {
    const std::uint32_t unicode = c.unicode();
    std::string shown;
    if (unicode >= 0x20 && unicode <= 0x10FFFF && (unicode < 0xD800 || unicode > 0xDFFF)) {
      shown = zyvocr::base::unicode::fromCodePoints(std::u32string(1, static_cast<char32_t>(unicode)));
    }
    std::printf("%d U+%04X \"%s\"%s", c.index(), unicode, shown.c_str(), c.is_generated() ? " generated" : "");
    if (c.has_unicode_map_error()) std::printf(" map-error");
    if (const auto origin = c.origin()) std::printf(" origin %g %g", origin->x, origin->y);
    if (const auto box = c.char_box()) std::printf(" tight %g %g %g %g", box->left, box->right, box->bottom, box->top);
    if (const auto box = c.loose_char_box()) {
      std::printf(" loose %g %g %g %g", static_cast<double>(box->left), static_cast<double>(box->top),
                  static_cast<double>(box->right), static_cast<double>(box->bottom));
    }
    const auto font = c.font_name();
    std::printf(" font %s %g weight %d fill %s stroke %s mode %s\n", font ? font->c_str() : "-", c.font_size(),
                c.font_weight(), colourText(c.fill_color()).c_str(), colourText(c.stroke_color()).c_str(),
                optionalNumber(c.text_render_mode()).c_str());
  }
  return 0;
}

int printCodes(const Page& page) {
  const quorrel::pdfium::TextPage text = page.text();
  std::printf("%d characters\n", text.char_count());
  for (const quorrel::pdfium::TextChar c : text.chars()) {
    const std::uint32_t code = c.char_code();
    if (code == 0xFFFFFFFFU) {
      std::printf("%d U+%04X code none\n", c.index(), c.unicode());
    } else {
      std::printf("%d U+%04X code %u\n", c.index(), c.unicode(), code);
    }
  }
  return 0;
}

std::optional<std::uint32_t> codeNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return code;
}

int printFonts(const Page& page, const std::vector<std::uint32_t>& chosen) {
  const quorrel::pdfium::TextPage text = page.text();
  // Fonts in the order the page's characters first use them, each with the codes it draws.
  std::vector<std::pair<quorrel::pdfium::Font, std::set<std::uint32_t>>> fonts;
  for (const quorrel::pdfium::TextChar c : text.chars()) {
    const auto object = c.text_object();
    const auto font = object ? quorrel::pdfium::Font::from_text_object(*object) : std::nullopt;
    if (!font) continue;
    auto entry = std::find_if(fonts.begin(), fonts.end(), [&](const auto& f) { return f.first.handle() == font->handle(); });
    if (entry == fonts.end()) entry = fonts.insert(fonts.end(), {*font, {}});
    if (const std::uint32_t code = c.char_code(); code != 0xFFFFFFFFU) entry->second.insert(code);
  }
  for (const auto& [font, drawn] : fonts) {
    const auto name = font.base_name();
    const auto encoding = font.encoding();
    std::printf("font %s type %u encoding %s tounicode %s embedded %s\n", name && !name->empty() ? name->c_str() : "(none)",
                static_cast<unsigned>(font.font_type()), encoding ? encoding->c_str() : "none",
                font.has_to_unicode() ? "yes" : "no", font.is_embedded() ? "yes" : "no");
    const std::set<std::uint32_t> codes = chosen.empty() ? drawn : std::set<std::uint32_t>(chosen.begin(), chosen.end());
    for (const std::uint32_t code : codes) {
      const auto glyphName = font.char_glyph_name(code);
      const auto glyph = font.char_glyph_index(code);
      std::printf("  code %u name %s glyph %s\n", code, glyphName ? glyphName->c_str() : "none",
                  glyph ? std::to_string(*glyph).c_str() : "none");
    }
  }
  return 0;
}

int renderPage(const Document& document, const Page& page, const std::string& out, float dpi) {
  const auto form = document.form_environment();
  const auto rendered = page.render_with_form(form ? &*form : nullptr, dpi);
  auto image = zyvocr::platform::imageio::Bitmap::create(rendered.width(), rendered.height());
  if (!image) {
    std::fprintf(stderr, "qprobe: a %d x %d render is too large\n", rendered.width(), rendered.height());
    return 1;
  }
  // The render is opaque, so its straight alpha is also premultiplied.
  const auto rgba = rendered.to_rgba();
  std::copy(rgba.begin(), rgba.end(), image->bytes().begin());
  std::string png;
  const bool written = zyvocr::platform::imageio::encodePng(*image, std::nullopt, [&png](auto bytes) {
    png.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  });
  if (!written) {
    std::fprintf(stderr, "qprobe: the PNG encoder failed\n");
    return 1;
  }
  zyvocr::base::fs::writeFileAtomically(out, png);
  std::printf("%s: %d x %d pixels at %g dpi\n", out.c_str(), rendered.width(), rendered.height(),
              static_cast<double>(dpi));
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: qprobe libinfo\n"
               "       qprobe page <file> <page>\n"
               "       qprobe render <file> <page> <out.png> [dpi]\n"
               "       qprobe chars <file> <page>\n"
               "       qprobe codes <file> <page> [password]\n"
               "       qprobe fonts <file> <page> [code...]\n"
               "       qprobe images <file> [--out <dir>]\n"
               "       qprobe graphics <file> <page> [--vector]\n"
               "       qprobe items <file> <page> [--metadata] [--words]\n"
               "       qprobe math <file> <page> [--raw]\n"
               "       qprobe annots|links|forms|struct <file> <page>\n"
               "       qprobe extract <file> [--pages N,N,...] [--limit N] [--continue] [--metadata] [--words]\n"
               "               [--images DIR] [--annotations] [--forms] [--structure] [--vector] [--bounds] [--links]\n"
               "       qprobe grid|lines|regions <file> <page>\n"
               "       qprobe project <file> [page]\n"
               "       qprobe triage <file>\n"
               "       qprobe tables <file> [page] [--ruled]\n"
               "       qprobe markdown <file> [--pages N,N,...] [--keep-headers-footers] [--images off]\n"
               "       qprobe ocr <image> [--lang L] [--tessdata DIR | --ocr-server URL [--header N:V]... "
               "[--hedge MS,...]]\n"
               "       qprobe parse <file> [--ocr] [--workers N] [--dpi D] [--lang L] [--tessdata DIR | "
               "--ocr-server URL [--header N:V]... [--hedge MS,...]]\n"
               "       qprobe screenshot <file> [PAGE,PAGE,...] [--out DIR] [--set NAME=VALUE]...\n"
               "       qprobe meta <file> [--set password=TEXT]\n");
  return 2;
}

int run(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "libinfo" && argc == 2) return libinfo();
  if (command == "images") return qprobe::images(argc, argv);
  if (command == "graphics") return qprobe::graphics(argc, argv);
  if (command == "ocr") return qprobe::ocr(argc, argv);
  if (command == "parse") return qprobe::parse(argc, argv);
  if (command == "screenshot") return qprobe::screenshot(argc, argv);
  if (command == "meta") return qprobe::meta(argc, argv);
  if (command == "items") return qprobe::items(argc, argv);
  if (command == "math") return qprobe::math(argc, argv);
  if (command == "triage") return qprobe::triage(argc, argv);
  if (command == "tables") return qprobe::tables(argc, argv);
  if (command == "markdown") return qprobe::markdown(argc, argv);
  if (command == "extract") return qprobe::extract(argc, argv);
  if (command == "annots" || command == "links" || command == "forms" || command == "struct") {
    return qprobe::interactive(argc, argv);
  }
  if (command == "grid" || command == "lines" || command == "regions" || command == "project") {
    return qprobe::projection(argc, argv);
  }
  const bool pageCommand = command == "page" && argc == 4;
  const bool charsCommand = command == "chars" && argc == 4;
  const bool codesCommand = command == "codes" && (argc == 4 || argc == 5);
  const bool renderCommand = command == "render" && (argc == 5 || argc == 6);
  const bool fontsCommand = command == "fonts" && argc >= 4;
  if (!pageCommand && !charsCommand && !codesCommand && !renderCommand && !fontsCommand) return usage();
  std::vector<std::uint32_t> chosenCodes;
  for (int i = 4; fontsCommand && i < argc; ++i) {
    const auto code = codeNumber(argv[i]);
    if (!code) return usage();
    chosenCodes.push_back(*code);
  }
  const auto number = qprobe::pageNumber(argv[3]);
  if (!number) return usage();
  float dpi = 72;
  if (renderCommand && argc == 6) {
    const std::string_view text = argv[5];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
    if (error != std::errc{} || end != text.data() + text.size() || !(dpi > 0 && dpi <= 2400)) return usage();
  }
  const Library library = Library::init();
  const std::optional<std::string> password =
      codesCommand && argc == 5 ? std::optional<std::string>(argv[4]) : std::nullopt;
  const Document document = library.load_document(argv[2], password);
  const Page loaded = document.page(*number - 1);
  if (pageCommand) return printPage(loaded);
  if (charsCommand) return printChars(loaded);
  if (codesCommand) return printCodes(loaded);
  if (fontsCommand) return printFonts(loaded, chosenCodes);
  return renderPage(document, loaded, argv[4], dpi);
}

}  // namespace

// Every command lets its errors go: they are reported here, once, in the same words.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qprobe: %s\n", e.what());
    return 1;
  }
}
