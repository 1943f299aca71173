/*
 * Loads pages with known content and checks what comes back for their characters, fonts and
 * colours, through the PDFium wrapper and through the qprobe program. The usual path runs from
 * bytes to document, page and text page, then to a character, its text object and the font.
 * Batched character records need a query that the stock library lacks, so the tests that read them
 * install batchFromSingleCalls for their own scope first. String reading and colour packing are
 * tested directly, without a document.
 */
#include "pdfium/text_page.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "base/unicode/convert.h"
#include "pdfium/pdfium.h"
#include "pdfium/tests/char_info_batch.h"
#include "pdfium/tests/font_fixtures.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace quorrel::pdfium {
namespace {

using pdfium_sys::dynamic::pdfium;
using testing::batchFromSingleCalls;

// Content coordinates are points from the lower left of a 612 by 792 page, and `resources` holds
// only dictionary entries, such as kHelvetica.
std::string onePage(const std::string& content, const std::string& resources = "") {
  return zyvocr::testing::onePageDocument("/MediaBox [0 0 612 792]", content, resources).build();
}

const std::string kHelvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

TEST(PdfiumTextPage, AnEmptyPageHasNoCharacters) {
  const auto library = Library::init();
  const std::string bytes = onePage("");
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const TextPage text = page.text();
  EXPECT_EQ(text.char_count(), 0);
  EXPECT_EQ(text.chars().begin(), text.chars().end());
  EXPECT_FALSE(text.char_at(0));
  EXPECT_FALSE(text.char_at(-1));
  // The stock library has no batched query; the probe says so without an error.
  EXPECT_FALSE(text.char_infos_batch(0, {}));
  // From here to the end of the scope the batch query is answered, so the result changes from an
  // empty optional to 0: the query exists and had nothing to fill.
  const testing::ScopedCharInfoBatch batch(&batchFromSingleCalls);
  EXPECT_EQ(text.char_infos_batch(0, {}), 0U);
  CharInfo record{};
  EXPECT_EQ(text.char_infos_batch(0, {&record, 1}), 0U);
}

TEST(PdfiumTextPage, CharactersByIndexStayInsideTheCount) {
  const auto library = Library::init();
  const std::string bytes = onePage("BT /F1 12 Tf 72 700 Td (Hi) Tj ET", kHelvetica);
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const TextPage text = page.text();
  ASSERT_EQ(text.char_count(), 2);
  EXPECT_FALSE(text.char_at(-1));
  EXPECT_FALSE(text.char_at(2));
  ASSERT_TRUE(text.char_at(1));
  EXPECT_EQ(text.char_at(1)->unicode(), U'i');
  int seen = 0;
  for (const TextChar c : text.chars()) EXPECT_EQ(c.index(), seen++);
  EXPECT_EQ(seen, 2);
}

// Values set in the content stream come back through each kind of result: doubles (origin, size,
// tight box), floats (angle, matrix, loose box), ints (weight, render mode, marked-content id)
// and the colour channels.
TEST(PdfiumTextPage, KnownValuesRoundTrip) {
  const auto library = Library::init();
  // q and Q confine the colours and render mode 3 to the A, and EMC ends id 7 before the B, which
  // therefore shows the defaults: opaque black, mode 0, no id.
  const std::string bytes = onePage(
      "q /P << /MCID 7 >> BDC BT /F1 20 Tf 1 0.50196 0 rg 0 0 1 RG 3 Tr 100 200 Td (A) Tj ET EMC Q\n"
      "BT /F1 10 Tf 0 1 -1 0 300 300 Tm (B) Tj ET\n",
      kHelvetica);
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const TextPage text = page.text();
  ASSERT_GE(text.char_count(), 2);

  const TextChar a = *text.char_at(0);
  EXPECT_EQ(a.unicode(), U'A');
  const auto origin = a.origin();
  ASSERT_TRUE(origin);
  EXPECT_DOUBLE_EQ(origin->x, 100);
  EXPECT_DOUBLE_EQ(origin->y, 200);
  EXPECT_DOUBLE_EQ(a.font_size(), 20);
  EXPECT_EQ(a.text_render_mode(), 3);
  EXPECT_EQ(a.marked_content_id(), 7);
  // 0.50196 of 255 rounds to 128, or 0x80. Red FF is the lowest byte, then green 80, blue 00 and
  // alpha FF on top.
  EXPECT_EQ(a.fill_color(), 0xFF0080FFU);
  EXPECT_EQ(a.stroke_color(), 0xFFFF0000U);
  EXPECT_FALSE(a.is_generated());
  EXPECT_FALSE(a.has_unicode_map_error());
  const auto info = a.font_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "Helvetica");
  EXPECT_EQ(a.font_name(), "Helvetica");
  EXPECT_EQ(a.font_weight(), 0) << "a standard font states no weight";
  const auto tight = a.char_box();
  const auto loose = a.loose_char_box();
  ASSERT_TRUE(tight && loose);
  EXPECT_LT(tight->left, tight->right);
  EXPECT_LT(tight->bottom, tight->top);
  // The A stands on the baseline, so the bottom of its outline is near the origin's y of 200,
  // while the loose box starts at the origin's x.
  EXPECT_NEAR(tight->bottom, 200, 0.5);
  EXPECT_NEAR(loose->left, 100, 0.01);
  EXPECT_GT(loose->top, loose->bottom);
  EXPECT_LE(loose->bottom, tight->bottom);
  EXPECT_GE(loose->top, tight->top - 0.5);
  EXPECT_NEAR(a.angle(), 0, 1e-6);

  // The quarter-turned B, the last character.
  const TextChar b = *text.char_at(text.char_count() - 1);
  EXPECT_EQ(b.unicode(), U'B');
  const auto matrix = b.matrix();
  ASSERT_TRUE(matrix);
  // These are the Tm operands alone: the font size of 10 is not multiplied in, or b would read 10.
  EXPECT_NEAR(matrix->a, 0, 1e-6);
  EXPECT_NEAR(matrix->b, 1, 1e-6);
  EXPECT_NEAR(matrix->c, -1, 1e-6);
  EXPECT_NEAR(matrix->d, 0, 1e-6);
  EXPECT_FLOAT_EQ(matrix->e, 300);
  EXPECT_FLOAT_EQ(matrix->f, 300);
  // PDFium measures the angle the other way round: a quarter turn anticlockwise reads 3π/2.
  EXPECT_NEAR(b.angle(), 3 * std::acos(-1.0F) / 2, 1e-5);
  EXPECT_EQ(b.text_render_mode(), 0);
  EXPECT_FALSE(b.marked_content_id());
  EXPECT_EQ(b.fill_color(), 0xFF000000U);

  // Between the two runs PDFium generates a break that has no text object.
  bool sawGenerated = false;
  for (const TextChar c : text.chars()) {
    if (!c.is_generated()) continue;
    sawGenerated = true;
    EXPECT_FALSE(c.text_object());
    EXPECT_FALSE(c.text_render_mode());
    EXPECT_FALSE(c.marked_content_id());
  }
  // Ensures the loop met a generated character, so the checks inside it ran.
  EXPECT_TRUE(sawGenerated);
}

TEST(PdfiumTextPage, ColoursPackRedLowAlphaHigh) {
  EXPECT_EQ(pack_color(255, 128, 0, 255), 0xFF0080FFU);
  EXPECT_EQ(pack_color(0, 0, 255, 255), 0xFFFF0000U);
  // 0x1FF keeps FF as red, 0x100 keeps 00 as green, and 0x180 keeps 80 as alpha.
  EXPECT_EQ(pack_color(0x1FF, 0x100, 0, 0x180), 0x800000FFU) << "each channel keeps its low 8 bits";
}

TEST(PdfiumTextPage, FontsOfTheFixtureReadBack) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(fixture.pdf);
  const Page page = document.page(0);
  const TextPage text = page.text();

  // Group the drawn characters by the baseline of their line.
  std::map<int, std::vector<TextChar>, std::greater<>> byLine;
  for (const TextChar c : text.chars()) {
    if (c.is_generated()) continue;
    const auto origin = c.origin();
    ASSERT_TRUE(origin);
    // Rounding to a whole number absorbs small float errors, so characters of one line share a key
    // and the key matches line.y below.
    byLine[static_cast<int>(std::lround(origin->y))].push_back(c);
  }
  // Lines sharing a baseline would merge into one entry, so each fixture line needs its own y.
  ASSERT_EQ(byLine.size(), fixture.lines.size());
  for (const testing::FixtureLine& line : fixture.lines) {
    SCOPED_TRACE(line.font + " at " + std::to_string(line.y));
    const auto& chars = byLine[static_cast<int>(line.y)];
    std::u32string read;
    for (const TextChar& c : chars) read.push_back(static_cast<char32_t>(c.unicode()));
    std::u32string expected = line.text;
    // PDFium returns right-to-left runs in reading order, and expands one code into the three
    // letters of "ffi", all at the ligature's origin.
    EXPECT_EQ(zyvocr::base::unicode::fromCodePoints(read), zyvocr::base::unicode::fromCodePoints(expected));
    for (const TextChar& c : chars) {
      EXPECT_DOUBLE_EQ(c.font_size(), line.size);
      // Only the Type3 font's glyph names go through no map PDFium trusts.
      EXPECT_EQ(c.has_unicode_map_error(), line.font == "F4");
    }
  }
  const auto& office = byLine[600];
  // Indexes 1 to 3 are f, f and i, which come from one code and so share an x; index 4 is the next
  // glyph, farther right.
  ASSERT_EQ(office.size(), 6U);
  EXPECT_DOUBLE_EQ(office[1].origin()->x, office[2].origin()->x);
  EXPECT_DOUBLE_EQ(office[2].origin()->x, office[3].origin()->x);
  EXPECT_LT(office[3].origin()->x, office[4].origin()->x);

  // The WinAnsi font: its name, weight, flags, the embedded program and the widths.
  const TextChar a = byLine[700].front();
  const auto info = a.font_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "DejaVuSans");
  // Only the low seven bits are compared; whatever the higher bits hold is ignored.
  EXPECT_EQ(info->flags & 0x7FU, 32U) << "Nonsymbolic, as the descriptor says";
  EXPECT_EQ(a.font_weight(), 500) << "from the descriptor's StemV 100";
  const auto object = a.text_object();
  ASSERT_TRUE(object);
  const auto font = Font::from_text_object(*object);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->base_name(), "DejaVuSans");
  EXPECT_TRUE(font->is_embedded());
  const auto width = font->glyph_width(U'A', 12);
  ASSERT_TRUE(width);
  // Widths are in thousandths of the font size, so a width of 500 at size 12 would be 6.
  EXPECT_FLOAT_EQ(*width, static_cast<float>(fixture.winAnsiWidths.at(65)) * 12 / 1000);
  const auto ascent = font->ascent(12);
  const auto descent = font->descent(12);
  ASSERT_TRUE(ascent && descent);
  EXPECT_GT(*ascent, 0);
  EXPECT_LT(*descent, 0);

  QPDF qpdf;
  qpdf.processMemoryFile("fixture", fixture.pdf.data(), fixture.pdf.size());
  // Object 5 is the font program in the fixture's numbering, so renumbering there breaks this.
  // qpdf decodes it independently of PDFium; the result is checked against the font file first,
  // then PDFium's data against the result.
  const auto decoded = qpdf.getObjectByID(5, 0).getStreamData(qpdf_dl_all);
  const std::string program(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
  EXPECT_EQ(program, zyvocr::testing::readFile(testing::kDejaVuSans));
  const auto data = font->font_data();
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), program);

  // Tight box from the glyph's outline, loose box from the advance, in their own orders.
  const testing::DejaVuSans dejaVu;
  const testing::GlyphMetrics glyphA = dejaVu.glyph(U'A');
  // Turns glyph units into points at size 12: with 2048 units per em, a coordinate of 1024 would
  // be 6 points. The outline is then shifted by the origin 72, 700.
  const double unit = 12.0 / static_cast<double>(dejaVu.unitsPerEm());
  const auto tight = a.char_box();
  ASSERT_TRUE(tight);
  EXPECT_NEAR(tight->left, 72 + static_cast<double>(glyphA.xMin) * unit, 0.05);
  EXPECT_NEAR(tight->right, 72 + static_cast<double>(glyphA.xMax) * unit, 0.05);
  EXPECT_NEAR(tight->bottom, 700 + static_cast<double>(glyphA.yMin) * unit, 0.05);
  EXPECT_NEAR(tight->top, 700 + static_cast<double>(glyphA.yMax) * unit, 0.05);
  const auto loose = a.loose_char_box();
  ASSERT_TRUE(loose);
  EXPECT_NEAR(loose->left, 72, 0.01);
  EXPECT_NEAR(loose->right, 72 + fixture.winAnsiWidths.at(65) * 12.0 / 1000, 0.01);
  EXPECT_GT(loose->top, 700);
  EXPECT_LT(loose->bottom, 700);
}

// Every character answers the same through its record as through the per-character calls, read
// in windows the way extraction reads them.
TEST(PdfiumTextPage, BatchedRecordsAnswerAsTheCharactersDo) {
  const testing::FontFixture fixture = testing::fontFixture();
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(fixture.pdf);
  const Page page = document.page(0);
  const TextPage text = page.text();
  const testing::ScopedCharInfoBatch batch(&batchFromSingleCalls);
  ASSERT_EQ(text.char_infos_batch(0, {}), 0U);

  // A page longer than seven characters takes several queries, so starts other than 0 are tested
  // as well.
  std::vector<CharInfo> window(7);
  int compared = 0;
  // The header has no step: start moves by the number of records filled, which may be less than
  // the window. That is also why a query filling nothing must stop the test, or the loop would
  // never end.
  for (int start = 0; start < text.char_count();) {
    const auto filled = text.char_infos_batch(start, window);
    ASSERT_TRUE(filled);
    ASSERT_GT(*filled, 0U);
    for (std::size_t i = 0; i < *filled; ++i, ++compared) {
      const TextChar c = *text.char_at(start + static_cast<int>(i));
      // Both hold the same character; only the first has a record, so the second must answer by
      // single calls.
      const CharRef viaRecord{window[i], c};
      const CharRef viaCalls{std::nullopt, c};
      SCOPED_TRACE(c.index());
      EXPECT_EQ(viaRecord.text_object(), viaCalls.text_object());
      EXPECT_EQ(viaRecord.unicode(), viaCalls.unicode());
      EXPECT_EQ(viaRecord.char_code(), viaCalls.char_code());
      EXPECT_EQ(viaRecord.is_generated(), viaCalls.is_generated());
      EXPECT_EQ(viaRecord.has_unicode_map_error(), viaCalls.has_unicode_map_error());
      EXPECT_EQ(viaRecord.render_mode(), viaCalls.render_mode());
      const auto boxA = viaRecord.char_box(), boxB = viaCalls.char_box();
      ASSERT_TRUE(boxA && boxB);
      EXPECT_EQ(std::tie(boxA->left, boxA->right, boxA->bottom, boxA->top),
                std::tie(boxB->left, boxB->right, boxB->bottom, boxB->top));
      const auto looseA = viaRecord.loose_box(), looseB = viaCalls.loose_box();
      ASSERT_TRUE(looseA && looseB);
      EXPECT_EQ(std::tie(looseA->left, looseA->top, looseA->right, looseA->bottom),
                std::tie(looseB->left, looseB->top, looseB->right, looseB->bottom));
    }
    start += static_cast<int>(*filled);
  }
  EXPECT_EQ(compared, text.char_count());
  EXPECT_EQ(text.char_infos_batch(text.char_count(), window), 0U) << "past the end nothing is filled";
}

TEST(PdfiumFont, TwoCallStringsDropOneTrailingNulAndRepairUtf8) {
  struct Case {
    const char* what;
    std::string bytes;              // what the second call writes
    std::size_t reported;           // what both calls answer
    std::optional<std::string> expected;
  };
  // Strings holding a NUL state their length, since a plain literal would end at the first one.
  // Literals are split after \xE9 and \xBD because d, e and f are hex digits and would be read as
  // part of the escape.
  const std::vector<Case> cases = {
      {"trailing NUL", std::string("Name\0", 5), 5, "Name"},
      {"no trailing NUL", "Name", 4, "Name"},
      {"inner NUL kept", std::string("Na\0me\0", 6), 6, std::string("Na\0me", 5)},
      {"only the last NUL dropped", std::string("Ab\0\0", 4), 4, std::string("Ab\0", 3)},
      {"not UTF-8", std::string("Abc\xE9" "def\0", 8), 8, "Abc\xEF\xBF\xBD" "def"},
      {"truncated sequence", std::string("\xE2\x82\0", 3), 3, "\xEF\xBF\xBD"},
      {"size 0", "", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Imitates a two-call query: the size is reported each time, and bytes are written only when a
    // large enough buffer is given.
    const auto read = detail::readByteString([&c](char* buffer, std::size_t length) -> std::size_t {
      if (buffer != nullptr && length >= c.bytes.size()) std::copy(c.bytes.begin(), c.bytes.end(), buffer);
      return c.reported;
    });
    EXPECT_EQ(read, c.expected);
  }
  int calls = 0;
  // The first call promises 4 bytes and the second reports 0, which must give no string rather
  // than four unfilled bytes.
  EXPECT_FALSE(detail::readByteString([&calls](char*, std::size_t) -> std::size_t { return calls++ == 0 ? 4 : 0; }))
      << "the second call failing";
  // The sizing call passes length 0 and is told 4; the second then claims 9. Accepting that would
  // read past the buffer.
  EXPECT_FALSE(detail::readByteString([](char*, std::size_t length) -> std::size_t { return length == 0 ? 4 : 9; }))
      << "more written than the buffer holds";
}

TEST(PdfiumFont, BaseNamesAndTypeCodes) {
  const auto library = Library::init();
  // #E9 in a PDF name is the single byte E9, which is not valid UTF-8 before a d, so the name
  // comes back with U+FFFD in its place.
  const std::string bytes = onePage("BT /F1 12 Tf 72 700 Td (x) Tj ET",
                                    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Abc#E9def >> >>");
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const TextPage text = page.text();
  const auto object = text.char_at(0)->text_object();
  ASSERT_TRUE(object);
  const auto font = Font::from_text_object(*object);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->base_name(), "Abc\xEF\xBF\xBD" "def");
  EXPECT_FALSE(font->is_embedded());

  // Codes 0, 1 and 6 map to themselves; 7 and -1, outside on either side, fall back to 0.
  for (const auto& [code, type] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {6, 6}, {7, 0}, {-1, 0}}) {
    EXPECT_EQ(font_type_from_code(code), type) << code;
  }
}

TEST(PdfiumTextPage, ProbeListsEveryCharacter) {
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe");
  const auto pdf = dir / "chars.pdf";
  zyvocr::testing::writeFile(
      pdf, onePage("q BT /F1 20 Tf 1 0.50196 0 rg 3 Tr 100 200 Td (A) Tj ET Q BT /F1 10 Tf 0 1 -1 0 100 100 Tm (b) Tj ET",
                   kHelvetica));
  const auto result = zyvocr::testing::runProgram(qprobePath(), {"chars", pdf.string(), "1"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const std::string& out = result.stdoutText;
  // The count includes generated characters: only A and b are drawn, and index 1 is a generated
  // carriage return.
  EXPECT_EQ(out.rfind("4 characters\n", 0), 0U) << out;
  EXPECT_NE(out.find("0 U+0041 \"A\" origin 100 200 "), std::string::npos) << out;
  // qprobe prints colours as red, green, blue, alpha, so the fill reads FF8000FF here but
  // 0xFF0080FF when packed.
  EXPECT_NE(out.find(" font Helvetica 20 weight 0 fill #FF8000FF stroke #000000FF mode 3\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("1 U+000D \"\" generated"), std::string::npos) << out;
  EXPECT_NE(out.find(" font Helvetica 10 weight 0 fill #000000FF stroke #000000FF mode 0\n"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace quorrel::pdfium
