/*
 * Builds a one-page PDF in memory together with the codes, text and widths a test should read back
 * from it. FreeType supplies glyph indices and advances from the same font program that gets
 * embedded, so the expected numbers and the file cannot drift apart. The fixture first works out
 * each line's codes, collecting a glyph-to-text map on the way, then turns that map into the width
 * array and the ToUnicode stream, and last writes the content and the numbered objects.
 */
#include "pdfium/tests/font_fixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium::testing {

// Keeps the FreeType types out of the header, which only forward-declares this struct.
struct DejaVuSans::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

// FreeType reads the face from program_ without copying it, so the string must stay unchanged for
// as long as the face is open.
DejaVuSans::DejaVuSans() : face_(new Face), program_(zyvocr::testing::readFile(kDejaVuSans)) {
  if (FT_Init_FreeType(&face_->library) != 0 ||
      FT_New_Memory_Face(face_->library, reinterpret_cast<const FT_Byte*>(program_.data()),
                         static_cast<FT_Long>(program_.size()), 0, &face_->face) != 0) {
    throw std::runtime_error("FreeType cannot read DejaVu Sans");
  }
}

// The face goes before the library that owns it, and both before program_ is destroyed.
DejaVuSans::~DejaVuSans() {
  if (face_->face != nullptr) FT_Done_Face(face_->face);
  if (face_->library != nullptr) FT_Done_FreeType(face_->library);
  delete face_;
}

long DejaVuSans::unitsPerEm() const { return face_->face->units_per_EM; }

// Index 0 is the font's missing glyph, so it counts as a failure. Loading unscaled keeps the
// metrics in font units. The lower edge is derived: a top bearing of 1000 and a height of 1200
// give yMin -200.
GlyphMetrics DejaVuSans::glyph(char32_t c) const {
  const FT_UInt index = FT_Get_Char_Index(face_->face, c);
  if (index == 0 || FT_Load_Glyph(face_->face, index, FT_LOAD_NO_SCALE) != 0) {
    throw std::runtime_error("DejaVu Sans has no glyph for U+" + std::to_string(static_cast<unsigned>(c)));
  }
  const FT_Glyph_Metrics& m = face_->face->glyph->metrics;
  return {index, m.horiAdvance, m.horiBearingX, m.horiBearingY - m.height, m.horiBearingX + m.width, m.horiBearingY};
}

// An advance of 1024 in a font with 2048 units per em gives 500.
int DejaVuSans::pdfWidth(char32_t c) const {
  return static_cast<int>(std::lround(static_cast<double>(glyph(c).advance) * 1000.0 / static_cast<double>(unitsPerEm())));
}

namespace {

// Only the low 16 bits are kept: 65 becomes "0041" and 0xFB03 becomes "FB03".
std::string hex4(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFU);
  return text;
}

// The two-byte codes of `glyphs` as a hex string operand.
std::string hexCodes(const std::vector<std::uint32_t>& codes) {
  std::string text = "<";
  for (const std::uint32_t code : codes) text += hex4(code);
  return text + ">";
}

// Writes one byte per code with no escaping, so codes must fit a byte and must not be a
// parenthesis or a backslash.
std::string literal(const std::vector<std::uint32_t>& codes) {
  std::string text = "(";
  for (const std::uint32_t code : codes) text += static_cast<char>(code);
  return text + ")";
}

}  // namespace

FontFixture fontFixture() {
  const DejaVuSans font;
  FontFixture fixture;

  // F1: WinAnsi codes are the ASCII letters themselves.
  FixtureLine winAnsi{"F1", {}, U"AVA Hello", 72, 700, 12};
  for (const char32_t c : winAnsi.text) winAnsi.codes.push_back(c);
  std::string widths;
  // The range must match /FirstChar 32 and /LastChar 126 in objects 7 and 8, because a /Widths
  // entry is found by its distance from /FirstChar.
  for (std::uint32_t code = 32; code <= 126; ++code) {
    const int width = font.pdfWidth(static_cast<char32_t>(code));
    fixture.winAnsiWidths[code] = width;
    widths += std::to_string(width) + " ";
  }
  // F2: codes 65 and 66 name the glyphs B and C.
  const FixtureLine differences{"F2", {65, 66}, U"BC", 72, 650, 12};
  std::string differenceWidths;
  for (std::uint32_t code = 32; code <= 126; ++code) {
    // The width must belong to the glyph drawn, not to the code: entry 65 holds the width of B and
    // entry 66 that of C.
    const char32_t shown = code == 65 ? U'B' : code == 66 ? U'C' : static_cast<char32_t>(code);
    differenceWidths += std::to_string(font.pdfWidth(shown)) + " ";
  }

  // F3: glyph indices as codes. "office" uses the ffi ligature; the right-to-left lines are
  // drawn in visual order (last letter first).
  std::map<std::uint32_t, std::u32string> toUnicode;
  // Besides returning the codes, each call records them in toUnicode, so every F3 line has to pass
  // through here before the map is written out. A given meaning is attached to each glyph in the
  // string, so it is passed with a single glyph only.
  const auto codesOf = [&](const std::u32string& glyphs, std::u32string meaning = {}) {
    std::vector<std::uint32_t> codes;
    for (const char32_t c : glyphs) {
      const unsigned index = font.glyph(c).index;
      codes.push_back(index);
      toUnicode[index] = meaning.empty() ? std::u32string(1, c) : meaning;
    }
    return codes;
  };
  FixtureLine office{"F3", {}, U"office", 72, 600, 12};
  for (const char32_t c : std::u32string(U"o")) office.codes.push_back(codesOf(std::u32string(1, c)).front());
  // One code stands for three letters, so this line has four codes for six characters of text.
  office.codes.push_back(codesOf(U"\uFB03", U"ffi").front());
  for (const std::uint32_t code : codesOf(U"ce")) office.codes.push_back(code);
  const std::u32string hebrew = U"\u05E9\u05DC\u05D5\u05DD";
  const std::u32string arabic = U"\u0633\u0644\u0627\u0645";
  // Codes are reversed into drawing order while the text stays in reading order, so the first code
  // here belongs to the last letter.
  const FixtureLine hebrewLine{"F3", codesOf(std::u32string(hebrew.rbegin(), hebrew.rend())), hebrew, 72, 550, 12};
  const FixtureLine arabicLine{"F3", codesOf(std::u32string(arabic.rbegin(), arabic.rend())), arabic, 72, 500, 12};

  std::string cidWidths;
  std::string bfchar;
  for (const auto& [glyph, meaning] : toUnicode) {
    // Widths are looked up by character, not by glyph index. The ligature is the one entry whose
    // meaning is longer than one character, so its own code point stands in for "ffi".
    const char32_t first = meaning.size() == 1 ? meaning.front() : U'\uFB03';
    cidWidths += std::to_string(glyph) + " [" + std::to_string(font.pdfWidth(first)) + "] ";
    std::string target;
    // The ligature's target comes out as <006600660069>.
    for (const char32_t c : meaning) target += hex4(c);
    bfchar += "<" + hex4(glyph) + "> <" + target + ">\n";
  }
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
      std::to_string(toUnicode.size()) + " beginbfchar\n" + bfchar +
      "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

  // F4: two hand-drawn glyphs, a square and a triangle.
  const FixtureLine type3{"F4", {97, 98, 98, 97}, U"abba", 72, 450, 12};

  std::string content;
  // Each line gets its own text object, so Td counts from the page origin and not from the line
  // before. Size and position are written as whole numbers.
  const auto show = [&content](const FixtureLine& line, const std::string& operand) {
    content += "BT /" + line.font + " " + std::to_string(static_cast<int>(line.size)) + " Tf " +
               std::to_string(static_cast<int>(line.x)) + " " + std::to_string(static_cast<int>(line.y)) + " Td " +
               operand + " Tj ET\n";
  };
  show(winAnsi, literal(winAnsi.codes));
  show(differences, literal(differences.codes));
  show(office, hexCodes(office.codes));
  show(hebrewLine, hexCodes(hebrewLine.codes));
  show(arabicLine, hexCodes(arabicLine.codes));
  show(type3, literal(type3.codes));

  // The font references here and those between the objects below are fixed numbers, so renumbering
  // one object means changing each place that names it.
  auto pdf = zyvocr::testing::onePageDocument("/MediaBox [0 0 612 792]", content,
                                              "/Font << /F1 7 0 R /F2 8 0 R /F3 9 0 R /F4 12 0 R >>");
  // /Length1 is the size of the font program before compression.
  pdf.stream(5, "/Filter /FlateDecode /Length1 " + std::to_string(font.program().size()),
             zyvocr::testing::deflate(font.program()));
  pdf.object(6, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 100 "
                "/FontFile2 5 0 R >>");
  pdf.object(7, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" +
                    widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  pdf.object(8, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" +
                    differenceWidths +
                    "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B /C] >> "
                    "/FontDescriptor 6 0 R >>");
  pdf.object(9, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                "/DescendantFonts [10 0 R] /ToUnicode 11 0 R >>");
  // Identity-H and the identity glyph map together make a two-byte code equal the glyph index,
  // which is why the /W array can be keyed by the indices collected above.
  pdf.object(10, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /CIDToGIDMap /Identity /DW 1000 /W [" +
                     cidWidths + "] >>");
  pdf.stream(11, "", cmap);
  // The matrix scales glyph space by 0.001, so the 500 advance of code 97 is 6 points at size 12.
  pdf.object(12, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << /a 13 0 R /b 14 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
                 "/FirstChar 97 /LastChar 98 /Widths [500 600] /Resources << >> >>");
  // The first d1 operand repeats the glyph's /Widths entry, 500 here and 600 for the triangle; the
  // last four are its bounding box.
  pdf.stream(13, "", "500 0 0 0 400 400 d1\n0 0 400 400 re f");
  pdf.stream(14, "", "600 0 0 0 500 500 d1\n0 0 m 500 0 l 250 500 l h f");
  fixture.pdf = pdf.build();
  fixture.lines = {winAnsi, differences, office, hebrewLine, arabicLine, type3};
  return fixture;
}

}  // namespace quorrel::pdfium::testing
