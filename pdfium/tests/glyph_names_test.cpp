// Glyph names and glyph indices by character code, from the font dictionaries and the embedded
// programs; and the standard encodings they rest on.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/encodings.h"
#include "pdfium/pdfium.h"
#include "pdfium/tests/font_fixtures.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

using quorrel::pdfium::testing::FixtureLine;

namespace quorrel::pdfium {
namespace {

using pdfium_sys::dynamic::pdfium;

// The cases sit where the tables differ or end: 0x27 is a different quote in two encodings, 0x81
// is an unassigned WinAnsi code that reads as bullet, 0x1F and 0x100 lie outside the table, and
// Identity-H has no table of names at all.
TEST(PdfiumEncodings, NamesAndCodePointsOfTheStandardTables) {
  const std::vector<std::tuple<const char*, std::uint32_t, std::optional<std::string_view>>> cases = {
      {"WinAnsiEncoding", 0x41, "A"},          {"WinAnsiEncoding", 0xE9, "eacute"},
      {"WinAnsiEncoding", 0x80, "Euro"},       {"WinAnsiEncoding", 0x27, "quotesingle"},
      {"WinAnsiEncoding", 0x81, "bullet"},     {"StandardEncoding", 0x27, "quoteright"},
      {"StandardEncoding", 0xAE, "fi"},        {"StandardEncoding", 0xA0, std::nullopt},
      {"MacRomanEncoding", 0x8E, "eacute"},    {"MacRomanEncoding", 0xDE, "fi"},
      {"MacRomanEncoding", 0xAD, std::nullopt}, {"Identity-H", 0x41, std::nullopt},
      {"WinAnsiEncoding", 0x100, std::nullopt}, {"WinAnsiEncoding", 0x1F, std::nullopt},
  };
  for (const auto& [encoding, code, name] : cases) {
    EXPECT_EQ(encodings::glyph_name(encoding, code), name) << encoding << " " << code;
  }
  // Besides listed names, the forms "uni" with four hexadecimal digits and "u" with a longer
  // number are read as code points. A name that fits none of these, such as g123, gives none and
  // not a guess.
  EXPECT_EQ(encodings::code_point_of("eacute"), U'\u00E9');
  EXPECT_EQ(encodings::code_point_of("Euro"), U'\u20AC');
  EXPECT_EQ(encodings::code_point_of("uni05D0"), U'\u05D0');
  EXPECT_EQ(encodings::code_point_of("u1F600"), U'\U0001F600');
  EXPECT_EQ(encodings::code_point_of("uni05d0"), std::nullopt) << "lower-case digits are not a uni name";
  EXPECT_EQ(encodings::code_point_of("uniD800"), std::nullopt) << "a surrogate is no code point";
  EXPECT_EQ(encodings::code_point_of("g123"), std::nullopt);
}

// One text object of each font the page draws with, in drawing order (a font drawn again after
// another counts again).
std::vector<Font> fontsInDrawingOrder(const Page& page) {
  // Walks the page's objects in content order and takes a font from each text object. Tests index
  // the result by position, so a new font in the fixture's page shifts the later entries.
  const auto& api = pdfium();
  std::vector<Font> fonts;
  const int count = api.FPDFPage_CountObjects(page.handle());
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page.handle(), i);
    // In PDFium's object types 1 is text; paths, images and the others have no font.
    if (api.FPDFPageObj_GetType(object) != 1) continue;
    const auto font = Font::from_text_object(object);
    // Compares with the last font only, so A A B A gives A B A. Handles are compared because the
    // fixture's fonts share a name.
    if (font && (fonts.empty() || fonts.back().handle() != font->handle())) fonts.push_back(*font);
  }
  return fonts;
}

// The number of path points FreeType's outline of a glyph has, counted as PDFium counts segments:
// one per move or line, three per curve.
int outlineSegments(FT_Face face, unsigned glyph) {
  // Unscaled and unhinted, so the outline is the one stored in the font and its point count does
  // not depend on a size. A failure gives -1, which no path size can equal.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return -1;
  FT_Outline_Funcs funcs{};
  // The comma expression counts and then returns 0, since FreeType stops the walk at any other
  // value.
  funcs.move_to = [](const FT_Vector*, void* count) { return ++*static_cast<int*>(count), 0; };
  funcs.line_to = [](const FT_Vector*, void* count) { return ++*static_cast<int*>(count), 0; };
  // A quadratic curve has two points here but counts three, as PDFium holds it as a cubic one. A
  // contour of one move, two lines and one curve thus gives 1 + 2 + 3 = 6.
  funcs.conic_to = [](const FT_Vector*, const FT_Vector*, void* count) { return *static_cast<int*>(count) += 3, 0; };
  funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* count) {
    return *static_cast<int*>(count) += 3, 0;
  };
  int count = 0;
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &count) != 0) return -1;
  return count;
}

// The fixture's fonts share the name DejaVuSans (F1 and F2 TrueType, F3 Type0): each handle is
// tied to its own dictionary through the page's content.
TEST(PdfiumFontFacts, GlyphNamesFollowDifferencesThenTheBaseEncoding) {
  const auto library = Library::init();
  const testing::FontFixture fixture = testing::fontFixture();
  const Document document = library.load_document_from_bytes(fixture.pdf);
  const Page page = document.page(0);
  const auto fonts = fontsInDrawingOrder(page);
  // Three lines in a row use F3 and make one entry, so positions 0 to 3 stand for F1 to F4 in the
  // checks below.
  ASSERT_EQ(fonts.size(), 4U) << "F1, F2, F3 (office, Hebrew and Arabic lines), F4";
  EXPECT_EQ(fonts[0].char_glyph_name(0x41), "A");
  EXPECT_EQ(fonts[0].char_glyph_name(0xE9), "eacute");
  EXPECT_EQ(fonts[0].char_glyph_name(0x1F), std::nullopt);
  // In F2 the differences move codes 65 and 66 one letter on, to B and C. Code 67 has no entry
  // there and keeps the C of its base encoding, so two codes share one name.
  EXPECT_EQ(fonts[1].char_glyph_name(65), "B") << "/Differences come first";
  EXPECT_EQ(fonts[1].char_glyph_name(66), "C");
  EXPECT_EQ(fonts[1].char_glyph_name(67), "C") << "then the base encoding";
  EXPECT_EQ(fonts[2].char_glyph_name(0x41), std::nullopt) << "CID fonts have no glyph names";
  EXPECT_EQ(fonts[3].char_glyph_name(97), "a");
  EXPECT_EQ(fonts[3].char_glyph_name(98), "b");
  EXPECT_EQ(fonts[3].char_glyph_name(99), std::nullopt) << "a Type3 font without a base encoding";
  EXPECT_EQ(fonts[3].char_glyph_index(97), std::nullopt) << "a Type3 font has no program";
}

// Glyph indices select the glyph PDFium draws: FreeType's outline of the index has as many
// segments as PDFium's outline by code; under Identity-H with an identity CIDToGIDMap the index is
// the code.
TEST(PdfiumFontFacts, GlyphIndicesSelectTheGlyphDrawn) {
  const auto library = Library::init();
  const testing::FontFixture fixture = testing::fontFixture();
  // Looks up glyphs in the font program itself, which gives expected indices that do not come from
  // the code under test.
  const testing::DejaVuSans dejaVu;
  const Document document = library.load_document_from_bytes(fixture.pdf);
  const Page page = document.page(0);
  const auto fonts = fontsInDrawingOrder(page);
  ASSERT_EQ(fonts.size(), 4U);
  // A second, separate reading of the same font file, from which outlineSegments counts what the
  // glyph at an index should look like.
  FT_Library freeType = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&freeType), 0);
  ASSERT_EQ(FT_New_Face(freeType, testing::kDejaVuSans, 0, &face), 0);
  // Size 10 scales the coordinates but not the number of segments, so both counts can be compared.
  // A failed ASSERT leaves only this lambda, and the loops below go on with the next code.
  const auto sameOutline = [&](const Font& font, std::uint32_t code, unsigned glyph) {
    const auto path = font.glyph_path_segments(code, 10);
    ASSERT_TRUE(path) << code;
    EXPECT_EQ(static_cast<int>(path->size()), outlineSegments(face, glyph)) << code;
  };
  for (const char32_t c : {U'A', U'V', U'e', U'\u00E9'}) {
    const auto index = fonts[0].char_glyph_index(static_cast<std::uint32_t>(c));
    ASSERT_TRUE(index) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(*index, dejaVu.glyph(c).index);
    sameOutline(fonts[0], static_cast<std::uint32_t>(c), *index);
  }
  // Code 65 would be A by the base encoding; the index must follow the name that replaced it.
  EXPECT_EQ(fonts[1].char_glyph_index(65), dejaVu.glyph(U'B').index) << "the /Differences name's glyph";
  for (const FixtureLine& line : fixture.lines) {
    if (line.font != "F3") continue;
    for (const std::uint32_t code : line.codes) {
      // The code is used directly as the glyph index, so the outline check passes it twice.
      EXPECT_EQ(fonts[2].char_glyph_index(code), code);
      sameOutline(fonts[2], code, code);
    }
  }
  // The face goes first: FT_Done_FreeType also destroys the faces still open, and releasing one
  // after that would touch freed memory.
  FT_Done_Face(face);
  FT_Done_FreeType(freeType);
}

// Runs the command line program on the same fixture and compares its whole output, so a change in
// wording, order or spacing fails here too.
TEST(PdfiumFontFacts, QprobeFontsPrintsFactsNamesAndIndices) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe-fonts");
  const auto pdf = dir / "fonts.pdf";
  zyvocr::testing::writeFile(pdf, fixture.pdf);
  // The arguments after the file are the page, counted from 1, and the codes to look up, in
  // decimal or hexadecimal; 0xE9 is printed as 233.
  const auto result = zyvocr::testing::runProgram(qprobePath(), {"fonts", pdf.string(), "1", "65", "0xE9"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const testing::DejaVuSans dejaVu;
  // Glyph numbers of the TrueType fonts are looked up in the font program, while the Type0 font
  // prints the code itself. The Type3 font names 97 and 98 but neither code asked for, hence none.
  // Fonts appear once each, in drawing order.
  const std::string expected =
      "font DejaVuSans type 2 encoding WinAnsiEncoding tounicode no embedded yes\n"
      "  code 65 name A glyph " + std::to_string(dejaVu.glyph(U'A').index) + "\n"
      "  code 233 name eacute glyph " + std::to_string(dejaVu.glyph(U'\u00E9').index) + "\n"
      "font DejaVuSans type 2 encoding WinAnsiEncoding tounicode no embedded yes\n"
      "  code 65 name B glyph " + std::to_string(dejaVu.glyph(U'B').index) + "\n"
      "  code 233 name eacute glyph " + std::to_string(dejaVu.glyph(U'\u00E9').index) + "\n"
      "font DejaVuSans type 5 encoding Identity-H tounicode yes embedded yes\n"
      "  code 65 name none glyph 65\n"
      "  code 233 name none glyph 233\n"
      "font (none) type 3 encoding none tounicode no embedded yes\n"
      "  code 65 name none glyph none\n"
      "  code 233 name none glyph none\n";
  EXPECT_EQ(result.stdoutText, expected);
}

}  // namespace
}  // namespace quorrel::pdfium
