// Times reading every character's code and width through the probe against reading the text
// page alone, on generated pages whose fonts have no ToUnicode map (DejaVu Sans embedded as a
// WinAnsi TrueType font and as an Identity-H Type0 font), and against `pdftotext` on the same file:
//
//   text page:  load each page and its text page; per character its code point, origin and box;
//   codes:      the same, plus each character's code (the probe made on the way);
//   probe:      the same, plus each character's code and its width by code;
//   pdftotext:  one process over the whole file.
//
// Prints seconds of each side, the ratios probe / text page (target: at most 2.2) and probe /
// pdftotext, where the probe's time goes (codes; widths; PDFium's save where it serves, the qpdf
// page copies, loading them; PDFium's own reading of the probe's pages), characters left without
// a code, and peak resident memory. The fastest of the rounds is kept.
//
// Usage: bench_pdfium_probe [pages] [rounds]   (defaults: 50 pages, 5 rounds)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/fs/files.h"
#include "base/tempfile/tempfile.h"
#include "pdfium/pdfium.h"
#include "pdfium/probe.h"
#include "tests/support/pdf_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorrel::pdfium::Document;
using quorrel::pdfium::Font;
using quorrel::pdfium::Library;
using quorrel::pdfium::Page;
using quorrel::pdfium::TextChar;
using quorrel::pdfium::TextPage;
namespace dynamic = quorrel::pdfium_sys::dynamic;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `pages` pages of 40 WinAnsi lines and 10 Identity-H lines (codes are glyph indices 36 to 1400).
std::string benchDocument(int pages) {
  const std::string program =
      zyvocr::base::fs::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::size_t{1} << 24);
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int page = 0; page < pages; ++page) kids += std::to_string(10 + 2 * page) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  pdf.stream(3, "/Filter /FlateDecode /Length1 " + std::to_string(program.size()), zyvocr::testing::deflate(program));
  pdf.object(4, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 3 0 R >>");
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += std::to_string(500 + code % 100) + " ";
  pdf.object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" +
                    widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>");
  pdf.object(6, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [7 0 R] >>");
  pdf.object(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 4 0 R /CIDToGIDMap /Identity /DW 600 >>");
  for (int page = 0; page < pages; ++page) {
    std::string content = "BT /F1 9 Tf 11 TL 40 760 Td\n";
    for (int line = 0; line < 40; ++line) {
      content += "(Page " + std::to_string(page + 1) + " line " + std::to_string(line + 1) +
                 ": the quick brown fox jumps over the lazy dog 0123456789) '\n";
    }
    content += "ET\nBT /F2 9 Tf 11 TL 40 300 Td\n";
    for (int line = 0; line < 10; ++line) {
      std::string codes;
      for (int i = 0; i < 60; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", 36 + (page * 131 + line * 61 + i * 7) % 1364);
        codes += hex;
      }
      content += "<" + codes + "> '\n";
    }
    content += "ET\n";
    const int number = 10 + 2 * page;
    pdf.object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
                       "/F2 6 0 R >> >> /Contents " + std::to_string(number + 1) + " 0 R >>");
    pdf.stream(number + 1, "", content);
  }
  return pdf.build();
}

struct Times {
  double total = 1e9;
  long characters = 0;
  long withoutCode = 0;
};

enum class Reading { TextPage, Codes, CodesAndWidths };

// Reads every page; beyond the text page, each drawn character's code and its width by code. No
// clock is read per character: where the time goes comes from the differences between readings.
Times readAll(const std::string& bytes, Reading reading) {
  Times times;
  const auto start = Clock::now();
  const Library library = Library::init();
  const Document document = library.load_document_from_bytes(bytes);
  for (int index = 0; index < document.page_count(); ++index) {
    const Page page = document.page(index);
    const TextPage text = page.text();
    // The font is taken once per text object, as the parser's per-object cache takes it.
    FPDF_PAGEOBJECT fontObject = nullptr;
    std::optional<Font> font;
    for (const TextChar c : text.chars()) {
      ++times.characters;
      volatile std::uint32_t unicode = c.unicode();
      (void)unicode;
      (void)c.origin();
      (void)c.loose_char_box();
      if (reading == Reading::TextPage) continue;
      // Generated characters answer no code: only those answers ask whether the character was drawn.
      const std::uint32_t code = c.char_code();
      if (code == quorrel::pdfium::probe::kNoCode) {
        if (!c.is_generated()) ++times.withoutCode;
        continue;
      }
      if (reading == Reading::Codes) continue;
      if (const auto object = c.text_object()) {
        if (*object != fontObject) {
          fontObject = *object;
          font = Font::from_text_object(*object);
        }
        if (font) (void)font->glyph_width_from_char_code(code, 9);
      }
    }
  }
  times.total = since(start);
  return times;
}

// The probes' making alone, as the probe makes them here, a run of kProbePages pages each: qpdf
// copies the pages from the document's own bytes (sound and not encrypted), else from PDFium's saved
// copy (`save` then times PDFium's save); then loading each. `pages` times PDFium's own reading of
// the probes: each page and its text page, loaded and closed.
struct Making {
  double save = 0;
  double edit = 0;
  double load = 0;
  double pages = 0;
};

Making probeMaking(const std::string& bytes) {
  namespace probe = quorrel::pdfium::probe;
  Making making;
  const Library library = Library::init();
  const Document document = library.load_document_from_bytes(bytes);
  const auto& api = dynamic::pdfium();
  auto start = Clock::now();
  std::optional<probe::ProbeSource> source = probe::ProbeSource::open({bytes, -1, document.page_count()});
  making.edit = since(start);
  if (!source) {
    start = Clock::now();
    const auto saved = probe::saved_copy(document.handle());
    making.save = since(start);
    start = Clock::now();
    source = probe::ProbeSource::saved(saved.value_or(""));
    making.edit = since(start);
  }
  if (!source) return making;
  for (int first = 0; first < document.page_count(); first += probe::kProbePages) {
    start = Clock::now();
    const auto made = source->page_probe(first, probe::kProbePages, 0, false);
    making.edit += since(start);
    if (!made) continue;
    start = Clock::now();
    FPDF_DOCUMENT probeDocument = api.FPDF_LoadMemDocument64(made->bytes.data(), made->bytes.size(), nullptr);
    making.load += since(start);
    if (probeDocument == nullptr) continue;
    start = Clock::now();
    for (int index = 0; index < made->count; ++index) {
      FPDF_PAGE page = api.FPDF_LoadPage(probeDocument, index);
      if (page == nullptr) continue;
      if (FPDF_TEXTPAGE text = api.FPDFText_LoadPage(page)) api.FPDFText_ClosePage(text);
      api.FPDF_ClosePage(page);
    }
    making.pages += since(start);
    api.FPDF_CloseDocument(probeDocument);
  }
  return making;
}

double pdftotext(const std::string& path) {
  const auto start = Clock::now();
  const std::string command = "pdftotext -q '" + path + "' /dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  return since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string bytes = benchDocument(pages);
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-probe");
  const std::string path = (dir / "bench.pdf").string();
  zyvocr::base::fs::writeFileAtomically(path, bytes);
  Times plain, codes, probed;
  double poppler = 1e9;
  Making best{1e9, 1e9, 1e9, 1e9};
  for (int round = 0; round < rounds; ++round) {
    const Times a = readAll(bytes, Reading::TextPage);
    if (a.total < plain.total) plain = a;
    const Times b = readAll(bytes, Reading::Codes);
    if (b.total < codes.total) codes = b;
    const Times c = readAll(bytes, Reading::CodesAndWidths);
    if (c.total < probed.total) probed = c;
    const Making making = probeMaking(bytes);
    best.save = std::min(best.save, making.save);
    best.edit = std::min(best.edit, making.edit);
    best.load = std::min(best.load, making.load);
    best.pages = std::min(best.pages, making.pages);
    const double p = pdftotext(path);
    if (p >= 0) poppler = std::min(poppler, p);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%d pages, %ld characters, %zu bytes, best of %d rounds\n", pages, probed.characters, bytes.size(), rounds);
  std::printf("text page alone   %8.3f s\n", plain.total);
  std::printf("with the probe    %8.3f s   ratio %.2f (target at most 2.2)\n", probed.total, probed.total / plain.total);
  std::printf("  codes           %8.3f s   (text page and codes, less the text page alone; the probe made on the way)\n",
              codes.total - plain.total);
  std::printf("  widths by code  %8.3f s   (all, less text page and codes)\n", probed.total - codes.total);
  std::printf("  probe making    %8.3f s   save %.3f, qpdf page copies %.3f, load %.3f\n", best.save + best.edit + best.load,
              best.save, best.edit, best.load);
  std::printf("  probe pages     %8.3f s   (PDFium's own reading of the probe: its pages and text pages; the rest\n"
              "                               of codes, less the making, is ours: reading the probe and matching)\n",
              best.pages);
  std::printf("pdftotext         %8.3f s   ratio probe / pdftotext %.2f\n", poppler, probed.total / poppler);
  std::printf("characters without a code: %ld\n", probed.withoutCode);
  std::printf("peak resident memory: %ld MiB\n", usage.ru_maxrss / 1024);
  return 0;
}
