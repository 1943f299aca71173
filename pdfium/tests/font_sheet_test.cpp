#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "pdfium/probe.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium {
namespace {

// Every drawn character's code, and the width of that code at 10 points, page after page.
struct Read {
  std::vector<std::uint32_t> codes;
  std::vector<std::optional<float>> widths;
  probe::CodeSources sources;  // how the pages read their codes
};

Read readAll(const Library& library, const std::string& path, bool sheets) {
  probe::use_sheets(sheets);
  const probe::CodeSources before = probe::code_sources();
  Read read;
  {
    const Document document = library.load_document(path);
    for (int index = 0; index < document.page_count(); ++index) {
      const Page page = document.page(index);
      const TextPage text = page.text();
      for (const TextChar c : text.chars()) {
        read.codes.push_back(c.char_code());
        const auto object = c.text_object();
        const auto font = object ? Font::from_text_object(*object) : std::nullopt;
        read.widths.push_back(font ? font->glyph_width_from_char_code(c.char_code(), 10) : std::nullopt);
      }
    }
  }
  probe::use_sheets(true);
  const probe::CodeSources after = probe::code_sources();
  read.sources = {after.fromSheets - before.fromSheets, after.fromProbe - before.fromProbe};
  return read;
}

// The codes and widths a page reads from its fonts' sheets are the probe's: for simple fonts with
// a ToUnicode map (pdfLaTeX's Type1 fonts, which give ligatures several characters of one code),
// with an encoding and /Differences and no map (a Type3 font), and without either (a TrueType font
// read through its built-in encoding); where several codes give the same characters (LibreOffice's
// subsets map a glyph and its variant alike; WinAnsi gives the space of 0x20 and of 0xA0, pdfTeX's
// fonts repeat codes 0 to 10 from 161 on), the page's bytes tell which. A page with a Type0 font
// (tesseract's text layer) or right-to-left text, which PDFium reorders, reads the probe.
TEST(PdfiumFontSheet, CodesAndWidthsAreTheProbes) {
  struct Case {
    const char* file;
    bool fromSheets;
  };
  const Case cases[] = {
      {"review/markdown/hr.pdf", true},
      {"ocrmypdf/type3_font_nomapping.pdf", true},
      {"ocrmypdf/truetype_font_nomapping.pdf", true},
      {"review/markdown/f5-writer.pdf", true},
      {"review/text/text.pdf", true},
      {"review/markdown/f4-flow.pdf", true},
      {"review/ocr/small-page-scan.pdf", false},
      {"review/text/rtl.pdf", false},
  };
  const auto library = Library::init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = zyvocr::testing::testData(c.file).string();
    const Read probed = readAll(library, path, false);
    const Read sheets = readAll(library, path, true);
    EXPECT_EQ(probed.sources.fromSheets, 0);
    ASSERT_FALSE(probed.codes.empty());
    EXPECT_EQ(sheets.codes, probed.codes);
    EXPECT_EQ(sheets.widths, probed.widths);
    if (c.fromSheets) {
      EXPECT_GT(sheets.sources.fromSheets, 0);
      EXPECT_EQ(sheets.sources.fromProbe, 0);
    } else {
      EXPECT_EQ(sheets.sources.fromSheets, 0);
      EXPECT_GT(sheets.sources.fromProbe, 0);
    }
  }
}

}  // namespace
}  // namespace quorrel::pdfium
