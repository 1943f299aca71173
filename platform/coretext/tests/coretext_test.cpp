/*
 * Checks the invisible text layer at three depths: the glyph-less TrueType program as FreeType
 * loads it, the clusters and widths Line works out, and finished PDFs read back through qpdf and
 * pdftotext. pageOfLines makes small one-page documents, which the sharing tests then import into
 * one document or take apart for their resources. The numbering of codes belongs to a PdfContext,
 * so the order in which text or pages reach a context decides the codes expected here. The tests
 * need a font that answers to Helvetica, another with Arabic, and pdftotext in /usr/bin.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <sstream>

#include "platform/coretext/glyphless_font.h"
#include "platform/coretext/glyphless_font_sharing.h"
#include "platform/coretext/line.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::coretext {
namespace {

// A missing font is recorded as a failure but still returned, because the fatal ASSERT macros
// cannot be used in a function that returns a value. A null pointer can therefore reach the
// caller.
std::shared_ptr<const Font> helvetica() {
  auto font = Font::named("Helvetica", 12);
  EXPECT_NE(font, nullptr);
  return font;
}

TEST(GlyphlessFont, ProgramLoadsWithItsAdvancesAndBoxes) {
  // Glyphs 0 and 2 have no advance and must come out empty. Glyphs 1 and 3 must get a box as wide
  // as their advance.
  const std::uint16_t advances[] = {0, 556, 0, 1000};
  const std::string program = glyphlessTrueType(advances, 800, 200);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  // FreeType reads the program from this memory without copying it, so the string has to outlive
  // the face.
  ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                               static_cast<FT_Long>(program.size()), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 4);
  EXPECT_EQ(face->units_per_EM, 1000);
  EXPECT_EQ(face->ascender, 800);
  EXPECT_EQ(face->descender, -200);
  struct Expected {
    unsigned glyph;
    long advance;
    long width;  // of the box, 0 for an empty glyph
  };
  for (const Expected& e : {Expected{0, 0, 0}, Expected{1, 556, 556}, Expected{2, 0, 0}, Expected{3, 1000, 1000}}) {
    // Unscaled loading gives the metrics in font units, so they compare directly with the advances
    // above and no size has to be set.
    ASSERT_EQ(FT_Load_Glyph(face, e.glyph, FT_LOAD_NO_SCALE), 0) << e.glyph;
    EXPECT_EQ(face->glyph->metrics.horiAdvance, e.advance) << e.glyph;
    EXPECT_EQ(face->glyph->metrics.width, e.width) << e.glyph;
    if (e.width > 0) {
      // The box spans ascent and descent together: 800 + 200 = 1000.
      EXPECT_EQ(face->glyph->metrics.height, 1000) << e.glyph;
    }
  }
  // The face goes first, because closing the library also frees the faces opened from it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(Line, MeasuresShapesAndOrdersClusters) {
  const auto font = helvetica();
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->hasCharacter(U'A'));
  EXPECT_GT(font->ascent(), 0);
  EXPECT_GT(font->descent(), 0);

  // Two letters and two spaces must stay four clusters, so the spaces are neither dropped nor
  // merged.
  const Line word = Line::create("ab  ", font);
  ASSERT_EQ(word.clusters().size(), 4u);
  const TypographicBounds bounds = word.typographicBounds();
  // The width includes the trailing spaces. Both are the same cluster with the same advance, so
  // one advance is doubled.
  EXPECT_DOUBLE_EQ(bounds.width, word.clusters()[0].advance + word.clusters()[1].advance + 2 * word.clusters()[2].advance);
  EXPECT_DOUBLE_EQ(word.trailingWhitespaceWidth(), 2 * word.clusters()[2].advance);
  EXPECT_DOUBLE_EQ(bounds.ascent, font->ascent());

  // Right-to-left text comes in visual order: the logical start of each cluster falls.
  const Line arabic = Line::create("مرحبا", font);
  // The exact count depends on the font that shapes the word, which may join letters. With fewer
  // than two clusters the loop below would check nothing.
  ASSERT_GE(arabic.clusters().size(), 2u);
  for (std::size_t i = 1; i < arabic.clusters().size(); ++i) {
    EXPECT_TRUE(arabic.clusters()[i].rightToLeft);
    EXPECT_LT(arabic.clusters()[i].logicalStart, arabic.clusters()[i - 1].logicalStart);
  }
  // Helvetica's stand-in has no Arabic: another installed font shapes it.
  EXPECT_NE(arabic.clusters().front().font, font);
  // Trailing white space is at the logical end, which is the visual start of a right-to-left line.
  const Line spaced = Line::create("مرحبا ", font);
  EXPECT_GT(spaced.trailingWhitespaceWidth(), 0);
  EXPECT_DOUBLE_EQ(spaced.trailingWhitespaceWidth(), spaced.clusters().front().advance);

  // A character no font has takes one em, and keeps its text.
  const Line missing = Line::create("\U0010FFFD", font);
  ASSERT_EQ(missing.clusters().size(), 1u);
  // 12 is the size helvetica() asks for, so it is one em here.
  EXPECT_DOUBLE_EQ(missing.clusters()[0].advance, 12);
  EXPECT_EQ(missing.clusters()[0].text, U"\U0010FFFD");
  // A combining mark stays in its base letter's cluster.
  const Line accented = Line::create("e\u0301x", font);
  // Three code points give two clusters: the letter with its accent, then "x".
  ASSERT_EQ(accented.clusters().size(), 2u);
  EXPECT_EQ(accented.clusters()[0].text, U"e\u0301");
  EXPECT_TRUE(Line::create("", font).clusters().empty());
}

TEST(Line, DrawsEachDistinctClusterOnceInTheDocumentFont) {
  auto context = quartz::PdfContext::createInMemory({});
  context->beginPage({0, 0, 200, 100});
  context->setTextDrawingMode(quartz::TextDrawingMode::invisible);
  const auto font = helvetica();
  const Line line = Line::create("abab", font);
  line.draw(*context);
  // Drawing moves the text position on by the width of the line, so text drawn next would continue
  // after it.
  EXPECT_DOUBLE_EQ(context->textPosition().x, line.typographicBounds().width);
  auto& embedded = GlyphlessTextFont::of(*context);
  // The same object must come back for the same context, or each drawn line would start its own
  // numbering.
  EXPECT_EQ(&embedded, &GlyphlessTextFont::of(*context));
  // "a" and "b" got codes 1 and 2; asking again gives the same codes.
  const double a = line.clusters()[0].advance * 1000 / 12;
  EXPECT_EQ(embedded.code(U"a", a, 0, 0).code, 1);
  // "c" has not been drawn, so it takes the next free code even though it is given the width of
  // "a". Repeating "a" and "b" in the line used up no codes.
  EXPECT_EQ(embedded.code(U"c", a, 0, 0).code, 3);
  context->close();
  const std::string& pdf = context->data();
  // These names are looked for in the raw bytes, which works only while the font's dictionaries
  // are written uncompressed.
  EXPECT_NE(pdf.find("/Identity-H"), std::string::npos);
  EXPECT_NE(pdf.find("/ToUnicode"), std::string::npos);
}

// A one-page PDF of its own drawing each line invisibly in the document's glyph-less font.
std::string pageOfLines(const std::vector<std::string>& lines) {
  auto context = quartz::PdfContext::createInMemory({});
  context->beginPage({0, 0, 400, 300});
  double y = 250;
  for (const std::string& text : lines) {
    context->saveGState();
    context->setTextDrawingMode(quartz::TextDrawingMode::invisible);
    context->setTextPosition(20, y);
    Line::create(text, helvetica()).draw(*context);
    context->restoreGState();
    y -= 40;
  }
  context->close();
  return context->data();
}

// pdftotext's words of a page with their boxes.
std::string wordBoxes(const std::filesystem::path& file, int page) {
  const std::string out = testing::runProgram("/usr/bin/pdftotext", {"-f", std::to_string(page), "-l",
                                                                     std::to_string(page), "-bbox", file.string(), "-"})
                              .stdoutText;
  std::istringstream lines(out);
  std::string words;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<word") != std::string::npos) words += line + "\n";
  }
  return words;
}

// Goes through all objects of the file instead of its pages, so a second font that no page refers
// to would be counted too.
std::size_t type0FontCount(const std::filesystem::path& file) {
  QPDF pdf;
  pdf.processFile(file.c_str());
  std::size_t count = 0;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/Type0")) ++count;
  }
  return count;
}

TEST(GlyphlessFontSharing, PagesOfTheirOwnDocumentsShareOneFontAndKeepEveryWordAndBox) {
  const testing::ScratchDir folder;
  // The second page's codes land past the first page's, among them the bytes a literal string
  // escapes (parentheses, backslash, line ends).
  std::string ascii;
  // The 94 printable characters from "~" down to "!", split below into two lines of 47.
  for (char c = 126; c > 32; --c) ascii.push_back(c);
  const std::vector<std::vector<std::string>> pages = {
      {"Invoice 1001 was paid", "d\u00e9j\u00e0 vu (twice)"}, {ascii.substr(0, 47), ascii.substr(47), "paid twice"}};
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    files.push_back(folder / ("page-" + std::to_string(i) + ".pdf"));
    // Each page is also a document of its own, which later gives the words and boxes to compare
    // with.
    testing::writeFile(files.back(), pageOfLines(pages[i]));
  }
  const auto assembled = folder / "assembled.pdf";
  {
    auto context = quartz::PdfContext::createWithFile(assembled, {});
    for (const auto& file : files) {
      // The sharing is asked for again with each page, so what earlier pages put into the font has
      // to be kept with the context.
      context->addImportedPage(file, 0, {0, 0, 400, 300}, {}, glyphlessFontSharing(*context));
    }
    context->close();
  }
  EXPECT_EQ(type0FontCount(assembled), 1u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Two empty reports would be equal, so a word that both pages contain is looked for first.
    const std::string words = wordBoxes(files[i], 1);
    EXPECT_NE(words.find("paid"), std::string::npos) << i;
    EXPECT_EQ(wordBoxes(assembled, static_cast<int>(i) + 1), words) << i;
  }
}

// An empty result from sharedGlyphlessFontEdit means that the page keeps its own content and
// fonts.
TEST(GlyphlessFontSharing, ContentOrFontsItCannotReadExactlyStayAsTheyWere) {
  QPDF glyphless;
  const std::string page = pageOfLines({"ab"});
  // qpdf reads from this buffer for as long as the document is in use, so the string must stay
  // alive and unchanged. The changed variant below is made in a copy.
  glyphless.processMemoryFile("glyphless", page.data(), page.size());
  QPDFObjectHandle resources = QPDFPageDocumentHelper(glyphless).getAllPages().at(0).getAttribute("/Resources", false);

  // The same font with one width changed no longer matches its program.
  std::string changed = page;
  const std::size_t widths = changed.find("/W [1 [");
  ASSERT_NE(widths, std::string::npos);
  // The searched text is seven characters long, so the digit lands right before the first width:
  // 556 would become 1556.
  changed.insert(widths + 7, "1");
  QPDF tampered;
  // The added byte moves later objects away from their recorded offsets, which qpdf repairs with
  // warnings.
  tampered.setSuppressWarnings(true);
  tampered.processMemoryFile("tampered", changed.data(), changed.size());
  QPDFObjectHandle tamperedResources =
      QPDFPageDocumentHelper(tampered).getAllPages().at(0).getAttribute("/Resources", false);

  QPDF helvetica;
  const std::string plain = platform::pdfkit::testing::makePdf({{}});
  helvetica.processMemoryFile("helvetica", plain.data(), plain.size());
  QPDFObjectHandle helveticaResources =
      QPDFPageDocumentHelper(helvetica).getAllPages().at(0).getAttribute("/Resources", false);

  // The content holds octal escapes for the bytes 0 1 0 2, which are the two-byte codes 1 and 2 of
  // "a" and "b".
  const std::string shown = "BT /F1 12 Tf (\\000\\001\\000\\002) Tj ET";
  // The last three cases use the intact font, so the content alone must cause the refusal: an
  // image with raw data, a string of three bytes, and code 3 in a font that has only two.
  const struct {
    const char* name;
    QPDFObjectHandle resources;
    std::string content;
  } cases[] = {
      {"a font that is not glyph-less", helveticaResources, shown},
      {"a changed glyph-less font", tamperedResources, shown},
      {"an inline image", resources, shown + " BI /W 1 /H 1 /BPC 8 /CS /G ID x EI"},
      {"an odd byte count", resources, "BT /F1 12 Tf (\\000\\001\\000) Tj ET"},
      {"a code the font lacks", resources, "BT /F1 12 Tf (\\000\\003) Tj ET"},
  };
  for (const auto& test : cases) {
    // A new context for each case keeps one case from leaving codes behind for the next.
    auto context = quartz::PdfContext::createInMemory({});
    EXPECT_FALSE(sharedGlyphlessFontEdit(*context, test.resources, test.content)) << test.name;
  }

  // After another page's codes, this page's are re-numbered where its font is current, and only there.
  auto context = quartz::PdfContext::createInMemory({});
  QPDF other;
  const std::string otherPage = pageOfLines({"xyz"});
  other.processMemoryFile("other", otherPage.data(), otherPage.size());
  // "xyz" takes codes 1 to 3. The content is empty, so the codes come from the font itself and not
  // from the text shown.
  ASSERT_TRUE(sharedGlyphlessFontEdit(
      *context, QPDFPageDocumentHelper(other).getAllPages().at(0).getAttribute("/Resources", false), ""));
  // Q brings back the state from before q, in which no font was set. The same kind of string must
  // therefore keep its bytes here.
  const std::string restored = "Q (\\000\\001) Tj";
  const auto edit =
      sharedGlyphlessFontEdit(*context, resources, "q BT /F1 12 Tf [(\\000\\001\\000\\002) -5] TJ ET " + restored);
  ASSERT_TRUE(edit);
  // Codes 1 and 2 become 4 and 5, high byte first. The serializer builds the expected text because
  // it chooses how such bytes are escaped.
  const std::string renumbered = ZyvOCRPdfSyntax::serialize(ZyvOCRPdfSyntax::Value::makeString({0, 4, 0, 5}));
  EXPECT_EQ(edit->content, "q BT /F1 12 Tf [" + renumbered + " -5] TJ ET " + restored);
  ASSERT_EQ(edit->fonts.size(), 1u);
  EXPECT_TRUE(edit->fonts.count("F1"));
}

}  // namespace
}  // namespace zyvocr::platform::coretext
