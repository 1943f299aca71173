#include "pdfium/probe.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/pdfium.h"
#include "pdfium/tests/font_fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium {
namespace {

using pdfium_sys::dynamic::pdfium;

struct Drawn {
  double x = 0;
  std::uint32_t code = 0;
  TextChar c;
};

// The drawn characters of each baseline, left to right (characters sharing an origin once).
std::map<int, std::vector<Drawn>, std::greater<>> linesOf(const TextPage& text) {
  std::map<int, std::vector<Drawn>, std::greater<>> lines;
  for (const TextChar c : text.chars()) {
    if (c.is_generated()) continue;
    const auto origin = c.origin();
    if (!origin) continue;
    lines[static_cast<int>(std::lround(origin->y))].push_back({origin->x, c.char_code(), c});
  }
  for (auto& [y, chars] : lines) {
    std::stable_sort(chars.begin(), chars.end(), [](const Drawn& a, const Drawn& b) { return a.x < b.x; });
  }
  return lines;
}

std::vector<GlyphSegment> segmentsOf(FPDF_GLYPHPATH path) {
  std::vector<GlyphSegment> segments;
  const auto& api = pdfium();
  const int count = api.FPDFGlyphPath_CountGlyphSegments(path);
  for (int i = 0; i < count; ++i) {
    FPDF_PATHSEGMENT segment = api.FPDFGlyphPath_GetGlyphPathSegment(path, i);
    float x = 0, y = 0;
    api.FPDFPathSegment_GetPoint(segment, &x, &y);
    segments.push_back({api.FPDFPathSegment_GetType(segment), x, y});
  }
  return segments;
}

void expectSameOutline(const std::vector<GlyphSegment>& a, const std::vector<GlyphSegment>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].kind, b[i].kind) << i;
    EXPECT_EQ(a[i].x, b[i].x) << i;
    EXPECT_EQ(a[i].y, b[i].y) << i;
  }
}

TEST(PdfiumProbe, CodesOfEveryFixtureLine) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(fixture.pdf);
  const Page page = document.page(0);
  const TextPage text = page.text();
  const auto lines = linesOf(text);
  for (const testing::FixtureLine& line : fixture.lines) {
    SCOPED_TRACE(line.font + " at " + std::to_string(line.y));
    const auto& chars = lines.at(static_cast<int>(line.y));
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      // The three letters PDFium makes of the ffi ligature all carry its one code.
      if (i > 0 && chars[i].x == chars[i - 1].x) {
        EXPECT_EQ(chars[i].code, chars[i - 1].code);
        continue;
      }
      codes.push_back(chars[i].code);
    }
    EXPECT_EQ(codes, line.codes);
  }
  int generated = 0;
  for (const TextChar c : text.chars()) {
    if (!c.is_generated()) continue;
    ++generated;
    EXPECT_EQ(c.char_code(), probe::kNoCode);
  }
  EXPECT_GT(generated, 0);
}

TEST(PdfiumProbe, WidthsAndOutlinesByCode) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(fixture.pdf);
  const Page page = document.page(0);
  const TextPage text = page.text();
  const auto lines = linesOf(text);
  const auto& api = pdfium();

  // The WinAnsi font: /Widths × size / 1000, and the outline the real font has for the letter.
  for (const Drawn& d : lines.at(700)) {
    const auto font = Font::from_text_object(*d.c.text_object());
    ASSERT_TRUE(font);
    SCOPED_TRACE(d.code);
    const auto width = font->glyph_width_from_char_code(d.code, 12);
    ASSERT_TRUE(width);
    EXPECT_FLOAT_EQ(*width, static_cast<float>(fixture.winAnsiWidths.at(d.code)) * 12 / 1000);
    const auto outline = font->glyph_path_segments(d.code, 10);
    FPDF_GLYPHPATH real = api.FPDFFont_GetGlyphPath(font->handle(), d.c.unicode(), 10);
    // A space has no outline either way.
    ASSERT_EQ(outline.has_value(), real != nullptr);
    if (real != nullptr) expectSameOutline(*outline, segmentsOf(real));
  }

  // The Identity-H font: its /W widths, read back through qpdf.
  QPDF qpdf;
  qpdf.processMemoryFile("fixture", fixture.pdf.data(), fixture.pdf.size());
  QPDFObjectHandle w = qpdf.getObjectByID(10, 0).getKey("/W");
  std::map<std::uint32_t, int> cidWidths;
  for (int i = 0; i + 1 < w.getArrayNItems(); i += 2) {
    cidWidths[static_cast<std::uint32_t>(w.getArrayItem(i).getIntValue())] =
        w.getArrayItem(i + 1).getArrayItem(0).getIntValueAsInt();
  }
  for (const int y : {600, 550, 500}) {
    for (const Drawn& d : lines.at(y)) {
      const auto font = Font::from_text_object(*d.c.text_object());
      ASSERT_TRUE(font);
      const auto width = font->glyph_width_from_char_code(d.code, 12);
      ASSERT_TRUE(width) << d.code;
      EXPECT_FLOAT_EQ(*width, static_cast<float>(cidWidths.at(d.code)) * 12 / 1000) << d.code;
    }
  }
}

TEST(PdfiumProbe, AFontWithoutAMapKeepsItsFigures) {
  ZYV_SHARED_TESTDATA_OR_SKIP();
  const auto library = Library::init();
  const Document document =
      library.load_document(zyvocr::testing::sharedTestdata("ocrmypdf/truetype_font_nomapping.pdf").string());
  const Page page = document.page(0);
  const TextPage text = page.text();
  const auto& api = pdfium();
  int checked = 0;
  for (const TextChar c : text.chars()) {
    if (c.is_generated() || checked >= 5) continue;
    const std::uint32_t code = c.char_code();
    ASSERT_NE(code, probe::kNoCode) << c.index();
    const auto font = Font::from_text_object(*c.text_object());
    ASSERT_TRUE(font);
    const auto width = font->glyph_width_from_char_code(code, static_cast<float>(c.font_size()));
    float realWidth = 0;
    ASSERT_TRUE(api.FPDFFont_GetGlyphWidth(font->handle(), c.unicode(), static_cast<float>(c.font_size()), &realWidth));
    ASSERT_TRUE(width);
    EXPECT_FLOAT_EQ(*width, realWidth);
    const auto outline = font->glyph_path_segments(code, 10);
    ASSERT_TRUE(outline);
    expectSameOutline(*outline, segmentsOf(api.FPDFFont_GetGlyphPath(font->handle(), c.unicode(), 10)));
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

std::string spelled(const TextPage& text) {
  std::string codes;
  for (const TextChar c : text.chars()) {
    if (c.is_generated()) continue;
    const std::uint32_t code = c.char_code();
    codes += code < 128 ? static_cast<char>(code) : '?';
  }
  return codes;
}

TEST(PdfiumProbe, EncryptedAndRepairedDocuments) {
  ZYV_SHARED_TESTDATA_OR_SKIP();
  const auto library = Library::init();
  {
    const Document document =
        library.load_document(zyvocr::testing::sharedTestdata("qpdf/enc-XI-R6,V5,U=view,O=master.pdf").string(), "view");
    const Page page = document.page(0);
    EXPECT_EQ(spelled(page.text()), "Potato 0");
  }
  {
    const Document document =
        library.load_document(zyvocr::testing::sharedTestdata("qpdf/append-page-content-damaged.pdf").string());
    const Page page = document.page(0);
    EXPECT_EQ(spelled(page.text()), "Potato 0 new");
  }
}

TEST(PdfiumProbe, AGlyphPathOutlivesItsPage) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(fixture.pdf);
  FPDF_GLYPHPATH path = nullptr;
  std::vector<GlyphSegment> before;
  {
    const Page page = document.page(0);
    const TextPage text = page.text();
    const TextChar a = *text.char_at(0);
    const auto font = Font::from_text_object(*a.text_object());
    ASSERT_TRUE(font);
    path = pdfium().FPDFFont_GetGlyphPathFromCharCode(font->handle(), a.char_code(), 10);
    ASSERT_NE(path, nullptr);
    before = segmentsOf(path);
  }
  // The page is closed; the path belongs to the probe, open until the document closes.
  const auto after = segmentsOf(path);
  EXPECT_FALSE(after.empty());
  expectSameOutline(after, before);
}

TEST(PdfiumProbe, ProbePrintsCodes) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe");
  const auto pdf = dir / "fonts.pdf";
  zyvocr::testing::writeFile(pdf, fixture.pdf);
  const auto result = zyvocr::testing::runProgram(ZYV_QPROBE, {"codes", pdf.string(), "1"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_NE(result.stdoutText.find("0 U+0041 code 65\n"), std::string::npos) << result.stdoutText;
  EXPECT_NE(result.stdoutText.find(" code none\n"), std::string::npos);
}

}  // namespace
}  // namespace quorrel::pdfium
