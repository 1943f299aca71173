#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include "platform/coretext/glyphless_font.h"
#include "platform/coretext/line.h"

namespace zyvocr::platform::coretext {
namespace {

std::shared_ptr<const Font> helvetica() {
  auto font = Font::named("Helvetica", 12);
  EXPECT_NE(font, nullptr);
  return font;
}

TEST(GlyphlessFont, ProgramLoadsWithItsAdvancesAndBoxes) {
  const std::uint16_t advances[] = {0, 556, 0, 1000};
  const std::string program = glyphlessTrueType(advances, 800, 200);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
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
    ASSERT_EQ(FT_Load_Glyph(face, e.glyph, FT_LOAD_NO_SCALE), 0) << e.glyph;
    EXPECT_EQ(face->glyph->metrics.horiAdvance, e.advance) << e.glyph;
    EXPECT_EQ(face->glyph->metrics.width, e.width) << e.glyph;
    if (e.width > 0) {
      EXPECT_EQ(face->glyph->metrics.height, 1000) << e.glyph;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(Line, MeasuresShapesAndOrdersClusters) {
  const auto font = helvetica();
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->hasCharacter(U'A'));
  EXPECT_GT(font->ascent(), 0);
  EXPECT_GT(font->descent(), 0);

  const Line word = Line::create("ab  ", font);
  ASSERT_EQ(word.clusters().size(), 4u);
  const TypographicBounds bounds = word.typographicBounds();
  EXPECT_DOUBLE_EQ(bounds.width, word.clusters()[0].advance + word.clusters()[1].advance + 2 * word.clusters()[2].advance);
  EXPECT_DOUBLE_EQ(word.trailingWhitespaceWidth(), 2 * word.clusters()[2].advance);
  EXPECT_DOUBLE_EQ(bounds.ascent, font->ascent());

  // Right-to-left text comes in visual order: the logical start of each cluster falls.
  const Line arabic = Line::create("مرحبا", font);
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
  EXPECT_DOUBLE_EQ(missing.clusters()[0].advance, 12);
  EXPECT_EQ(missing.clusters()[0].text, U"\U0010FFFD");
  // A combining mark stays in its base letter's cluster.
  const Line accented = Line::create("e\u0301x", font);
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
  EXPECT_DOUBLE_EQ(context->textPosition().x, line.typographicBounds().width);
  auto& embedded = GlyphlessTextFont::of(*context);
  EXPECT_EQ(&embedded, &GlyphlessTextFont::of(*context));
  // "a" and "b" got codes 1 and 2; asking again gives the same codes.
  const double a = line.clusters()[0].advance * 1000 / 12;
  EXPECT_EQ(embedded.code(U"a", a, 0, 0).code, 1);
  EXPECT_EQ(embedded.code(U"c", a, 0, 0).code, 3);
  context->close();
  const std::string& pdf = context->data();
  EXPECT_NE(pdf.find("/Identity-H"), std::string::npos);
  EXPECT_NE(pdf.find("/ToUnicode"), std::string::npos);
}

}  // namespace
}  // namespace zyvocr::platform::coretext
