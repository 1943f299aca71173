// Text-object metadata and runs read from real PDFs through PDFium: embedded and substituted
// fonts, generic subset names, private-use maps, colours, sizes and text matrices.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "pdfium/tests/font_fixtures.h"
#include "quorrel/extract/obj_meta.h"
#include "quorrel/extract/segment_builder.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::extract {
namespace {

using types::TextItem;

constexpr float kPageHeight = 792.0f;

TEST(TextItemNames, GenericSubsetNames) {
  struct Case {
    const char* name;
    std::uint8_t type;
    bool generic;
  };
  const Case cases[] = {
      {"TT1A2B", 2, true},      {"ABCDEF+TTF9", 2, true}, {"Ab1234_Font", 1, true}, {"Ab1234_Font", 2, false},
      {"TT", 0, true},          {"T", 0, false},          {"Helvetica", 1, false},   {"ABCDEF+Arial", 2, false},
      {"Ab123_", 1, false},     {"xTT", 2, false},        {"ABCDEF_", 1, true},     {"ABCDE_F", 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_generic_subset_name(c.name, c.type), c.generic) << c.name;
}

TEST(TextItemNames, TextMatrixScaleIsTheSmallerSingularValue) {
  struct Case {
    pdfium::Matrix matrix;
    float scale;
  };
  const Case cases[] = {
      {{2, 0, 0, 3, 0, 0}, 2.0f},
      {{0, 1, -1, 0, 0, 0}, 1.0f},  // a quarter turn
      {{3, 0, 0, 2, 50, 60}, 2.0f},
      {{12, 0, 0, 12, 0, 0}, 12.0f},
      {{1, 0, 1, 1, 0, 0}, 0.618034f},  // a shear
      {{0, 0, 0, 0, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(text_matrix_scale(c.matrix), c.scale, 1e-5f) << c.scale;
  EXPECT_EQ(text_matrix_scale({std::nanf(""), 0, 0, 1, 0, 0}), 1.0f);
}

// One page drawing with: F1 DejaVu Sans embedded under its own name, its ToUnicode sending A to
// U+E001, B to U+E000 and C to U+0085; F2 the same program named TT1A2B; F3 a TrueType font named
// TT1A2B that is not embedded; F4 Helvetica.
struct NamedFonts {
  std::string pdf;
  std::map<std::uint32_t, int> widths;  // F1's /Widths by code
};

NamedFonts namedFonts() {
  const pdfium::testing::DejaVuSans font;
  NamedFonts fixture;
  std::string widths;
  for (std::uint32_t code = 32; code <= 126; ++code) {
    fixture.widths[code] = font.pdfWidth(static_cast<char32_t>(code));
    widths += std::to_string(fixture.widths[code]) + " ";
  }
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
      "2 beginbfrange\n<20> <40> <0020>\n<44> <7E> <0044>\nendbfrange\n"
      "3 beginbfchar\n<41> <E001>\n<42> <E000>\n<43> <0085>\nendbfchar\n"
      "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Hello) Tj ET\n"
      "BT /F1 12 Tf 72 680 Td (AD) Tj ET\n"
      "BT /F1 12 Tf 72 660 Td (BD) Tj ET\n"
      "BT /F1 12 Tf 72 640 Td (CD) Tj ET\n"
      "BT /F2 12 Tf 72 620 Td (Hi) Tj ET\n"
      "BT /F3 12 Tf 72 600 Td (Hi) Tj ET\n"
      "BT 1 0.501961 0 rg /F4 12 Tf 72 580 Td (-) Tj ET\n"
      "BT /F4 10 Tf 2 0 0 3 72 500 Tm (Tall) Tj ET\n";
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R /F2 8 0 R "
                "/F3 9 0 R /F4 11 0 R >> >> /Contents 4 0 R >>");
  pdf.stream(4, "", content);
  pdf.stream(5, "/Filter /FlateDecode /Length1 " + std::to_string(font.program().size()),
             zyvocr::testing::deflate(font.program()));
  pdf.object(6, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 100 /FontFile2 5 0 R >>");
  pdf.object(7, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" +
                    widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R /ToUnicode 12 0 R >>");
  pdf.object(8, "<< /Type /Font /Subtype /TrueType /BaseFont /TT1A2B /FirstChar 32 /LastChar 126 /Widths [" + widths +
                    "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  pdf.object(9, "<< /Type /Font /Subtype /TrueType /BaseFont /TT1A2B /FirstChar 32 /LastChar 126 /Widths [" + widths +
                    "] /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R >>");
  pdf.object(10, "<< /Type /FontDescriptor /FontName /TT1A2B /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                 "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 100 >>");
  pdf.object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.stream(12, "", cmap);
  fixture.pdf = pdf.build();
  return fixture;
}

Box viewportBox(const pdfium::Edges& edges) { return {edges.left, kPageHeight - edges.top, edges.right, kPageHeight - edges.bottom}; }

struct Runs {
  std::vector<TextItem> items;
  // The metadata each run started from.
  std::vector<std::shared_ptr<const ObjTextMeta>> metas;
};

// One run per text object, in PDFium's order; generated characters are left out.
Runs runsByTextObject(const pdfium::TextPage& text, ObjMetaCache& cache) {
  Runs runs;
  SegmentBuilder builder(true, true);
  std::optional<FPDF_PAGEOBJECT> current;
  for (const pdfium::TextChar c : text.chars()) {
    const pdfium::CharRef ref{std::nullopt, c};
    const auto object = ref.text_object();
    if (!object) continue;
    const auto loose = ref.loose_box();
    if (!loose) continue;
    const Box box = viewportBox(*loose);
    const auto codePoint = static_cast<char32_t>(ref.unicode());
    if (builder.active && object == current) {
      builder.push_char(codePoint, box, box, ref, false);
      continue;
    }
    builder.flush(runs.items);
    const auto meta = cache.meta_for(c, object);
    runs.metas.push_back(meta);
    builder.start(codePoint, box, box, ref, false, 0, *meta);
    current = object;
  }
  builder.flush(runs.items);
  return runs;
}

// A font's facts reach the items of its runs: names, space width and text width from the font's
// widths, ascent and descent, the generic-name and private-use flags, colours and the text
// matrix's scale.
TEST(TextItemsFromPdf, FontFactsReachTheRuns) {
  const NamedFonts fixture = namedFonts();
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(fixture.pdf);
  const pdfium::Page page = document.page(0);
  const pdfium::TextPage text = page.text();
  ObjMetaCache cache;
  const Runs runs = runsByTextObject(text, cache);
  ASSERT_EQ(runs.items.size(), 8U);

  const ObjTextMeta& dejaVu = *runs.metas[0];
  ASSERT_TRUE(dejaVu.font);
  EXPECT_EQ(dejaVu.font_name, "DejaVuSans");
  EXPECT_TRUE(dejaVu.named_embedded);
  EXPECT_FALSE(dejaVu.generic_name);
  ASSERT_TRUE(dejaVu.space_width);
  EXPECT_FLOAT_EQ(*dejaVu.space_width, static_cast<float>(fixture.widths.at(32)) / 1000.0f);
  EXPECT_EQ(dejaVu.font_size, 12.0f);
  ASSERT_TRUE(dejaVu.font_ascent && dejaVu.font_descent);
  EXPECT_GT(*dejaVu.font_ascent, 0.0f);
  EXPECT_LT(*dejaVu.font_descent, 0.0f);
  EXPECT_EQ(dejaVu.scale, 1.0f);
  EXPECT_EQ(dejaVu.fill_color, "ff000000");

  const TextItem& hello = runs.items[0];
  EXPECT_EQ(hello.text, "Hello");
  EXPECT_EQ(hello.charCodes, (std::vector<std::uint32_t>{72, 101, 108, 108, 111}));
  float widthSum = 0;
  for (const char c : std::string("Hello")) widthSum += static_cast<float>(fixture.widths.at(static_cast<std::uint32_t>(c)));
  ASSERT_TRUE(hello.textWidth);
  EXPECT_NEAR(*hello.textWidth, widthSum / 1000.0f * 12.0f, 1e-3f);
  EXPECT_EQ(hello.fontAscent, dejaVu.font_ascent);
  EXPECT_EQ(hello.fontHeight, 12.0f);
  EXPECT_EQ(hello.words, (std::vector<types::WordBox>{{"Hello", hello.x, hello.y, hello.width, hello.height}}));
  EXPECT_FALSE(hello.fontIsBuggy);

  // PDFium's values from the private-use map: U+E001 and a C1 control mark the font, U+E000 does not.
  EXPECT_TRUE(runs.items[1].fontIsBuggy) << runs.items[1].text;
  EXPECT_FALSE(runs.items[2].fontIsBuggy) << runs.items[2].text;
  EXPECT_TRUE(runs.items[3].fontIsBuggy) << runs.items[3].text;

  // A generic name marks an embedded font only.
  EXPECT_TRUE(runs.metas[4]->generic_name);
  EXPECT_TRUE(runs.items[4].fontIsBuggy);
  EXPECT_EQ(runs.items[4].fontName, "TT1A2B");
  EXPECT_FALSE(runs.metas[5]->named_embedded);
  EXPECT_FALSE(runs.metas[5]->generic_name);
  EXPECT_FALSE(runs.items[5].fontIsBuggy);

  const TextItem& hyphen = runs.items[6];
  EXPECT_EQ(hyphen.text, "-");
  EXPECT_EQ(hyphen.charCodes, std::vector<std::uint32_t>{45});
  ASSERT_TRUE(hyphen.textWidth);
  EXPECT_NEAR(*hyphen.textWidth, 0.333f * 12.0f, 1e-3f);
  EXPECT_EQ(hyphen.fillColor, "ffff8000");
  EXPECT_EQ(hyphen.fontName, "Helvetica");
  ASSERT_TRUE(runs.metas[6]->space_width);
  EXPECT_NEAR(*runs.metas[6]->space_width, 0.278f, 1e-4f);

  // The text matrix (2 0 0 3) scales the 10-point size by its smaller singular value: the item
  // has the size as drawn.
  EXPECT_EQ(runs.items[7].text, "Tall");
  EXPECT_EQ(runs.metas[7]->scale, 2.0f);
  EXPECT_EQ(runs.metas[7]->font_size, 10.0f);
  EXPECT_EQ(runs.metas[7]->drawn_size, 20.0f);
  EXPECT_EQ(runs.items[7].fontSize, 20.0f);
  EXPECT_EQ(runs.items[7].fontHeight, 20.0f);
}

// Repeated questions about one text object are answered with the same record; fonts keep their
// entry across objects; a character without a text object gets a record without font facts.
TEST(TextItemsFromPdf, MetadataIsSharedPerTextObject) {
  const pdfium::testing::FontFixture fixture = pdfium::testing::fontFixture();
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(fixture.pdf);
  const pdfium::Page page = document.page(0);
  const pdfium::TextPage text = page.text();
  ObjMetaCache cache;

  std::vector<pdfium::TextChar> drawn;
  std::optional<pdfium::TextChar> generated;
  for (const pdfium::TextChar c : text.chars()) {
    if (c.text_object()) {
      drawn.push_back(c);
    } else if (!generated) {
      generated = c;
    }
  }
  ASSERT_GE(drawn.size(), 3U);
  const auto first = cache.meta_for(drawn[0], drawn[0].text_object());
  const auto second = cache.meta_for(drawn[1], drawn[1].text_object());
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->space_width, static_cast<float>(fixture.winAnsiWidths.at(32)) / 1000.0f);

  ASSERT_TRUE(generated) << "PDFium inserts a space inside \"AVA Hello\"";
  const auto none = cache.meta_for(*generated, std::nullopt);
  EXPECT_NE(none.get(), first.get());
  EXPECT_FALSE(none->font);
  EXPECT_FALSE(none->font_ascent || none->font_descent || none->space_width || none->scale);
  EXPECT_FALSE(none->named_embedded || none->generic_name);
  // Asking again after a character without an object does not reuse that record.
  const auto again = cache.meta_for(drawn[0], drawn[0].text_object());
  EXPECT_NE(again.get(), none.get());
  EXPECT_EQ(again->font_name, first->font_name);
  EXPECT_EQ(again->space_width, first->space_width);
}

// A size that is not positive (PDFium skips text at size 0; a negative one mirrors the glyphs)
// leaves the object's ascent and descent absent; the run then measures them at its loose box's
// height and turns half a turn.
TEST(TextItemsFromPdf, NegativeFontSizeHasNoObjectMetrics) {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R >>");
  pdf.stream(4, "", "BT /F1 -12 Tf 72 700 Td (Z) Tj ET");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string bytes = pdf.build();
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const pdfium::Page page = document.page(0);
  const pdfium::TextPage text = page.text();
  ASSERT_GE(text.char_count(), 1);
  const pdfium::TextChar c = *text.char_at(0);
  ObjMetaCache cache;
  const auto meta = cache.meta_for(c, c.text_object());
  EXPECT_EQ(meta->font_size, -12.0f);
  EXPECT_TRUE(meta->font);
  EXPECT_FALSE(meta->font_ascent);
  EXPECT_FALSE(meta->font_descent);

  SegmentBuilder builder(false, false);
  const pdfium::CharRef ref{std::nullopt, c};
  const Box box = viewportBox(*ref.loose_box());
  builder.start(U'Z', box, box, ref, false, 0, *meta);
  std::vector<TextItem> out;
  builder.flush(out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].fontSize, std::fabs(box.y1 - box.y0));
  EXPECT_EQ(out[0].fontAscent, meta->font->ascent(*out[0].fontSize));
  EXPECT_NEAR(out[0].rotation, 180.0f, 0.01f);
}

}  // namespace
}  // namespace quorrel::extract
