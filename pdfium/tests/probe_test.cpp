#include "pdfium/probe.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>

#include "base/fs/fd.h"
#include "base/tempfile/tempfile.h"
#include "pdfium/pdfium.h"
#include "pdfium/tests/font_fixtures.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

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
    const auto& chars = lines.at(y);
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const Drawn& d = chars[i];
      const auto font = Font::from_text_object(*d.c.text_object());
      ASSERT_TRUE(font);
      const auto width = font->glyph_width_from_char_code(d.code, 12);
      ASSERT_TRUE(width) << d.code;
      EXPECT_FLOAT_EQ(*width, static_cast<float>(cidWidths.at(d.code)) * 12 / 1000) << d.code;
      // Outlines by code are the glyphs' own, as the real font gives them for a code's one letter
      // (the letters of the ligature share their code and origin: they are left out).
      const bool shared = (i > 0 && chars[i - 1].x == d.x) || (i + 1 < chars.size() && chars[i + 1].x == d.x);
      if (shared) continue;
      FPDF_GLYPHPATH real = api.FPDFFont_GetGlyphPath(font->handle(), d.c.unicode(), 10);
      ASSERT_NE(real, nullptr) << d.code;
      const auto outline = font->glyph_path_segments(d.code, 10);
      ASSERT_TRUE(outline) << d.code;
      expectSameOutline(*outline, segmentsOf(real));
    }
  }
}

// `pages` Letter pages (one unless asked) each drawing `content` in DejaVu Sans embedded as a Type0
// Identity-H font (/F1) whose glyph ids are its two-byte codes, with the given /W entries.
std::string dejaVuType0Page(const std::string& content, const std::string& widths, int pages = 1) {
  const testing::DejaVuSans dejaVu;
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids = "3 0 R";
  for (int page = 1; page < pages; ++page) kids += " " + std::to_string(8 + page) + " 0 R";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  const std::string pageDictionary =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>";
  pdf.object(3, pageDictionary);
  for (int page = 1; page < pages; ++page) pdf.object(8 + page, pageDictionary);
  pdf.stream(4, "", content);
  pdf.object(5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
  pdf.object(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /W [" +
                    widths + "] >>");
  pdf.object(7, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>");
  pdf.stream(8, "/Filter /FlateDecode /Length1 " + std::to_string(dejaVu.program().size()),
             zyvocr::testing::deflate(dejaVu.program()));
  return pdf.build();
}

// Text objects of one glyph each (PDFium drops a text object of no width, which such an object
// would be without its glyph's box) keep their codes and widths.
TEST(PdfiumProbe, OneGlyphTextObjectsOfATwoByteFont) {
  const std::string bytes = dejaVuType0Page("BT /F1 12 Tf 100 700 Td <0024> Tj ET\nBT /F1 12 Tf 100 680 Td <0025> Tj ET\n"
                                            "BT /F1 12 Tf 100 660 Td <002600270028> Tj ET\n",
                                            "36 [684 686 698 770 632]");
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const TextPage text = page.text();
  const std::map<std::uint32_t, int> widths{{36, 684}, {37, 686}, {38, 698}, {39, 770}, {40, 632}};
  std::vector<std::uint32_t> codes;
  for (const auto& [y, chars] : linesOf(text)) {
    for (const Drawn& d : chars) {
      codes.push_back(d.code);
      const auto font = Font::from_text_object(*d.c.text_object());
      ASSERT_TRUE(font);
      const auto width = font->glyph_width_from_char_code(d.code, 12);
      ASSERT_TRUE(width) << d.code;
      EXPECT_FLOAT_EQ(*width, static_cast<float>(widths.at(d.code)) * 12 / 1000);
    }
  }
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{36, 37, 38, 39, 40}));
}

TEST(PdfiumProbe, AFontWithoutAMapKeepsItsFigures) {
  const auto library = Library::init();
  const Document document =
      library.load_document(zyvocr::testing::testData("ocrmypdf/truetype_font_nomapping.pdf").string());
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
    // The figures of this file's five glyphs.
    constexpr std::size_t kSegments[] = {58, 39, 74, 39, 55};
    EXPECT_EQ(outline->size(), kSegments[checked]);
    if (checked < 2) {
      constexpr float kWidthsAt12[] = {8.80f, 8.54f};
      const auto at12 = font->glyph_width_from_char_code(code, 12);
      ASSERT_TRUE(at12);
      EXPECT_NEAR(*at12, kWidthsAt12[checked], 0.005f);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

std::string spelled(const TextPage& text) {
  // Characters without a code read as '#'.
  std::string codes;
  for (const TextChar c : text.chars()) {
    if (c.is_generated()) continue;
    const std::uint32_t code = c.char_code();
    codes += code < 128 ? static_cast<char>(code) : '#';
  }
  return codes;
}

TEST(PdfiumProbe, ZeroWidthSpacesKeepTheLettersAfterThem) {
  // A space of no width shares its origin with the letter after it; each real character still
  // takes its own twin, so neither the letters nor the kerned run turn into spaces.
  auto builder = zyvocr::testing::textDocument(1);
  std::string widths = "[0";
  for (int code = 33; code <= 97; ++code) widths += " 556";
  builder.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                    "/FirstChar 32 /LastChar 97 /Widths " + widths + "] >>");
  builder.stream(5, "", "BT /F1 12 Tf 72 700 Td (a a a a a aa) Tj 0 -20 Td [(a ) -200 (a ) 100 (a)] TJ ET");
  const std::string pdf = builder.build();
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(pdf);
  const Page page = document.page(0);
  EXPECT_EQ(spelled(page.text()), "a a a a a aa" "a a a");
}

TEST(PdfiumProbe, EncryptedAndRepairedDocuments) {
  const auto library = Library::init();
  {
    // The decrypted copy never touches the disk.
    const auto scratch = zyvocr::base::tempfile::TempDir::create("probe");
    const zyvocr::testing::ScopedEnv env({{"TMPDIR", scratch.path().string()}});
    const Document document =
        library.load_document(zyvocr::testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf").string(), "view");
    const Page page = document.page(0);
    EXPECT_EQ(spelled(page.text()), "Potato 0");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  }
  {
    const Document document =
        library.load_document(zyvocr::testing::testData("qpdf/append-page-content-damaged.pdf").string());
    const Page page = document.page(0);
    EXPECT_EQ(spelled(page.text()), "Potato 0 new");
  }
}

// The document's own input serves only while qpdf reads it as PDFium does: soundly, with PDFium's
// page count; otherwise the probe falls back to PDFium's saved copy.
TEST(PdfiumProbe, OwnInputServesOnlyWhenSound) {
  const testing::FontFixture fixture = testing::fontFixture();
  const std::string damaged =
      zyvocr::testing::readFile(zyvocr::testing::testData("qpdf/append-page-content-damaged.pdf"));
  const auto dir = zyvocr::base::tempfile::TempDir::create("probe-input");
  const std::string path = (dir.path() / "fixture.pdf").string();
  zyvocr::testing::writeFile(path, fixture.pdf);
  const zyvocr::base::fs::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct Case {
    const char* what;
    std::optional<probe::ProbeSource> source;
    bool made;
  };
  Case cases[] = {
      {"sound bytes", probe::ProbeSource::open({fixture.pdf, -1, 1}), true},
      {"sound file", probe::ProbeSource::open({{}, file.get(), 1}), true},
      {"another page count", probe::ProbeSource::open({fixture.pdf, -1, 2}), false},
      {"repaired by qpdf", probe::ProbeSource::open({damaged, -1, 1}), false},
      {"a saved copy may be repaired", probe::ProbeSource::saved(damaged), true},
  };
  for (Case& c : cases) {
    const auto made = c.source ? c.source->page_probe(0, 1, 0, false) : std::nullopt;
    EXPECT_EQ(made.has_value(), c.made) << c.what;
    if (!made) continue;
    QPDF qpdf;
    qpdf.processMemoryFile("probe", made->bytes.data(), made->bytes.size());
    for (QPDFObjectHandle page : qpdf.getAllPages()) {
      for (auto [name, font] : page.getKey("/Resources").getKey("/Font").getDictAsMap()) {
        EXPECT_TRUE(font.hasKey("/ToUnicode")) << c.what << " " << name;
      }
    }
  }
}

// `pages` pages under nodes of ten, which give them their font and media box; each page draws
// "Page N" and links to the first page.
std::string treeDocument(int pages) {
  zyvocr::testing::PdfFixtureBuilder pdf;
  const int groups = (pages + 9) / 10;
  std::string groupKids;
  for (int group = 0; group < groups; ++group) groupKids += std::to_string(10 + group) + " 0 R ";
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [" + groupKids + "] /Count " + std::to_string(pages) + " >>");
  pdf.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int firstPage = 10 + groups;
  for (int group = 0; group < groups; ++group) {
    std::string kids;
    const int count = std::min(10, pages - 10 * group);
    for (int i = 0; i < count; ++i) kids += std::to_string(firstPage + 2 * (10 * group + i)) + " 0 R ";
    pdf.object(10 + group, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + std::to_string(count) +
                               " /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 612 792] >>");
  }
  for (int page = 0; page < pages; ++page) {
    const int number = firstPage + 2 * page;
    pdf.object(number, "<< /Type /Page /Parent " + std::to_string(10 + page / 10) + " 0 R /Contents " +
                           std::to_string(number + 1) + " 0 R /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] "
                           "/Dest [" + std::to_string(firstPage) + " 0 R /Fit] >>] >>");
    pdf.stream(number + 1, "", "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(page + 1) + ") Tj ET");
  }
  return pdf.build();
}

// A page's probe holds that page and what it draws with, nothing of the other pages: as many
// objects in a document of 300 pages as in one of 30, its inherited font and media box with it. A
// probe of a run of pages stops at the last page.
TEST(PdfiumProbe, AProbeHoldsOnlyItsPages) {
  std::vector<std::size_t> objectCounts;
  for (const int pages : {30, 300}) {
    const std::string document = treeDocument(pages);
    auto source = probe::ProbeSource::open({document, -1, pages});
    ASSERT_TRUE(source) << pages;
    for (const int index : {17, pages - 1}) {
      const auto made = source->page_probe(index, 1, 0, false);
      ASSERT_TRUE(made) << pages << " " << index;
      EXPECT_EQ(made->count, 1);
      QPDF qpdf;
      qpdf.processMemoryFile("probe", made->bytes.data(), made->bytes.size());
      const auto probePages = qpdf.getAllPages();
      ASSERT_EQ(probePages.size(), 1u);
      QPDFObjectHandle page = probePages.front();
      const auto content = page.getKey("/Contents").getStreamData();
      EXPECT_NE(std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize())
                    .find("(Page " + std::to_string(index + 1) + ")"),
                std::string::npos);
      EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").getKey("/F1").hasKey("/ToUnicode"));
      EXPECT_TRUE(page.getKey("/MediaBox").isArray());
      objectCounts.push_back(qpdf.getObjectCount());
    }
    const auto run = source->page_probe(pages - 3, 16, 0, false);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->count, 3);
  }
  EXPECT_EQ(std::count(objectCounts.begin(), objectCounts.end(), objectCounts.front()),
            static_cast<long>(objectCounts.size()));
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

// The probe's pages are closed once their codes are read, except the one a font was taken from:
// widths and outlines asked after later pages were read stay right, and a page read again gets its
// codes from a probe page loaded anew.
TEST(PdfiumProbe, FontsOutliveTheProbePagesClosedAfterReading) {
  const std::string bytes = dejaVuType0Page("BT /F1 12 Tf 100 700 Td <002400250026> Tj ET\n", "36 [684 686 698]", 3);
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(bytes);
  const std::map<std::uint32_t, int> widths{{36, 684}, {37, 686}, {38, 698}};
  const auto codesOf = [](const TextPage& text) {
    std::vector<std::uint32_t> codes;
    for (const auto& [y, chars] : linesOf(text)) {
      for (const Drawn& d : chars) codes.push_back(d.code);
    }
    return codes;
  };
  for (int index = 0; index < 3; ++index) {
    const Page page = document.page(index);
    EXPECT_EQ(codesOf(page.text()), (std::vector<std::uint32_t>{36, 37, 38})) << index;
  }
  const Page page = document.page(2);
  for (int round = 0; round < 2; ++round) {
    const TextPage text = page.text();
    EXPECT_EQ(codesOf(text), (std::vector<std::uint32_t>{36, 37, 38})) << round;
    for (const auto& [y, chars] : linesOf(text)) {
      for (const Drawn& d : chars) {
        const auto font = Font::from_text_object(*d.c.text_object());
        ASSERT_TRUE(font);
        const auto width = font->glyph_width_from_char_code(d.code, 12);
        ASSERT_TRUE(width) << d.code;
        EXPECT_FLOAT_EQ(*width, static_cast<float>(widths.at(d.code)) * 12 / 1000);
        FPDF_GLYPHPATH path = pdfium().FPDFFont_GetGlyphPathFromCharCode(font->handle(), d.code, 12);
        ASSERT_NE(path, nullptr) << d.code;
        EXPECT_FALSE(segmentsOf(path).empty()) << d.code;
      }
    }
  }
}

// A page drawing `hex` in a non-embedded CID font of the given CMap and character collection.
std::string cjkPage(const std::string& encoding, const std::string& ordering, const std::string& hex) {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R >>");
  pdf.stream(4, "", "BT /F1 20 Tf 50 700 Td <" + hex + "> Tj ET");
  pdf.object(5, "<< /Type /Font /Subtype /Type0 /BaseFont /CJKTest /Encoding /" + encoding +
                    " /DescendantFonts [6 0 R] >>");
  pdf.object(6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CJKTest /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (" + ordering + ") /Supplement 4 >> /FontDescriptor 7 0 R /DW 1000 >>");
  pdf.object(7, "<< /Type /FontDescriptor /FontName /CJKTest /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 "
                "/Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
  return pdf.build();
}

// Codes past the first window that PDFium gives back unflagged: as their CID's Unicode, as
// themselves under a UCS-2 CMap (on a slot, for U+E000 on), or on a private-use code point from
// the collection's table. Each keeps its own code.
TEST(PdfiumProbe, TwoByteCodesPastTheFirstWindow) {
  struct Case {
    const char* encoding;
    const char* ordering;
    const char* hex;
    std::vector<std::uint32_t> codes;
  };
  const Case cases[] = {
      {"UniGB-UCS2-H", "GB1", "4E2D6587E0410041", {0x4E2D, 0x6587, 0xE041, 0x41}},
      {"UniJIS-UCS2-H", "Japan1", "E10030420030", {0xE100, 0x3042, 0x30}},
      {"Identity-H", "Japan1", "00011F40", {1, 8000}},
      // Adobe-CNS1's table sends CID 16070 to U+ED2B.
      {"Identity-H", "CNS1", "00013EC6", {1, 16070}},
      {"90ms-RKSJ-H", "Japan1", "82A082A2", {0x82A0, 0x82A2}},
  };
  const auto library = Library::init();
  for (const Case& c : cases) {
    const std::string bytes = cjkPage(c.encoding, c.ordering, c.hex);
    const Document document = library.load_document_from_bytes(bytes);
    const Page page = document.page(0);
    const TextPage text = page.text();
    std::vector<std::uint32_t> codes;
    for (const TextChar ch : text.chars()) {
      if (!ch.is_generated()) codes.push_back(ch.char_code());
    }
    EXPECT_EQ(codes, c.codes) << c.encoding << " " << c.ordering;
  }
}

// 7,000 distinct two-byte codes: those from 6,400 on come from the probe with every code as
// plane-15 slots and get their widths from a second window.
TEST(PdfiumProbe, SevenThousandTwoByteCodes) {
  constexpr std::uint32_t kFirst = 300;
  constexpr std::uint32_t kCount = 7000;
  const auto widthOf = [](std::uint32_t code) { return 200 + static_cast<int>(code % 300); };
  std::string widths;
  std::string content;
  for (std::uint32_t row = 0; row < kCount / 100; ++row) {
    std::string codes;
    for (std::uint32_t i = 0; i < 100; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", kFirst + row * 100 + i);
      codes += hex;
    }
    content += "BT /F1 6 Tf 20 " + std::to_string(780 - 11 * static_cast<int>(row)) + " Td <" + codes + "> Tj ET\n";
  }
  for (std::uint32_t code = kFirst; code < kFirst + kCount; ++code) widths += std::to_string(widthOf(code)) + " ";
  const std::string bytes = dejaVuType0Page(content, std::to_string(kFirst) + " [" + widths + "]");

  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const TextPage text = page.text();
  std::vector<std::uint32_t> codes;
  std::optional<Font> font;
  for (const auto& [y, chars] : linesOf(text)) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const Drawn& d = chars[i];
      // PDFium splits a few letters (U+0675 to U+0678 among these codes read as code points) into
      // two characters at one origin; both carry the one code.
      if (i > 0 && d.x == chars[i - 1].x) {
        EXPECT_EQ(d.code, chars[i - 1].code);
        continue;
      }
      codes.push_back(d.code);
      if (!font) font = Font::from_text_object(*d.c.text_object());
    }
  }
  ASSERT_EQ(codes.size(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(codes[i], kFirst + i) << i;
  ASSERT_TRUE(font);
  for (const std::uint32_t code : codes) {
    const auto width = font->glyph_width_from_char_code(code, 6);
    ASSERT_TRUE(width) << code;
    ASSERT_FLOAT_EQ(*width, static_cast<float>(widthOf(code)) * 6 / 1000) << code;
  }
}

// Widget flattening changes the document and calls the change hook itself: the reloaded page's new
// text has its codes.
TEST(PdfiumProbe, AFlattenedWidgetHasCodesAfterTheReload) {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] /Contents 4 0 R "
                "/Resources << /Font << /F1 7 0 R >> >> >>");
  pdf.stream(4, "", "BT /F1 12 Tf 10 150 Td (Page) Tj ET");
  pdf.object(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hi) /Rect [10 10 110 40] /P 3 0 R /F 4 "
                "/AP << /N 6 0 R >> >>");
  pdf.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 100 30] /Resources << /Font << /F1 7 0 R >> >>",
             "/Tx BMC BT /F1 12 Tf 2 10 Td (Hi) Tj ET EMC");
  pdf.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const std::string bytes = pdf.build();

  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(bytes);
  const auto& api = pdfium();
  ASSERT_TRUE(api.FPDFPage_Flatten);
  {
    const Page page = document.page(0);
    EXPECT_EQ(spelled(page.text()), "Page");
    ASSERT_EQ((*api.FPDFPage_Flatten)(page.handle(), 0), 1);
  }
  const Page page = document.page(0);
  EXPECT_EQ(spelled(page.text()), "PageHi");
}

TEST(PdfiumProbe, ProbePrintsCodes) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe");
  const auto pdf = dir / "fonts.pdf";
  zyvocr::testing::writeFile(pdf, fixture.pdf);
  const auto result = zyvocr::testing::runProgram(qprobePath(), {"codes", pdf.string(), "1"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_NE(result.stdoutText.find("0 U+0041 code 65\n"), std::string::npos) << result.stdoutText;
  EXPECT_NE(result.stdoutText.find(" code none\n"), std::string::npos);
}

}  // namespace
}  // namespace quorrel::pdfium
