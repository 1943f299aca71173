// The text pass around the character stream: the TeX-math pre-pass through a replaced set of math
// entry points, the rules it offers, math items, and the debug traces of the stream.
#include "quorrel/extract/text_pass.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "pdfium/tests/char_info_batch.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"

namespace quorrel::extract {
namespace {

using types::TextItem;

constexpr float kPi = std::numbers::pi_v<float>;

// Line 1 in Helvetica: "a+b". Line 2 in a font named ABCDEF+CMMI10 with a ToUnicode map: "xyz",
// where z maps to U+0001 and its glyph is named g1 (nothing can read it). A bar 100 × 1 stroked
// with line width 0.3, which PDFium's bounds take in: a box 100.6 × 1.6, 1.0 high inside the stroke.
std::string mathPage() {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
      "3 beginbfchar\n<78> <0078>\n<79> <0079>\n<7A> <0001>\nendbfchar\n"
      "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                "/F2 << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMMI10 /ToUnicode 5 0 R "
                "/Encoding << /Type /Encoding /Differences [122 /g1] >> >> >> >> /Contents 4 0 R >>");
  pdf.stream(4, "", "BT /F1 12 Tf 72 700 Td (a+b) Tj ET BT /F2 12 Tf 72 650 Td (xyz) Tj ET 0.3 w 72 600 100 1 re S");
  pdf.stream(5, "", cmap);
  return pdf.build();
}

// Calls CMMI a math font and answers one span made of every CMMI character it was offered.
class FakeMath final : public tex_math::TexMath {
 public:
  tex_math::FontInfo font_info(std::string_view family) const override {
    return family == "CMMI" ? tex_math::FontInfo{tex_math::FontRole::Italic, tex_math::GlyphEncoding::Oml}
                            : tex_math::FontInfo{};
  }
  std::optional<std::vector<tex_math::MathSpan>> page_math(const std::vector<tex_math::RawChar>& chars,
                                                           const std::vector<tex_math::Rule>& rules,
                                                           float viewportHeight) const override {
    height = viewportHeight;
    offered = chars;
    offeredRules = rules;
    tex_math::MathSpan span{"x^{y}", {}, 10, 60, 100, 112, 11};
    for (const tex_math::RawChar& c : chars) {
      if (c.font_name && c.font_name->find("CMMI") != std::string::npos) span.consumed.push_back(c.index);
    }
    return std::vector{span};
  }
  mutable float height = 0;
  mutable std::vector<tex_math::RawChar> offered;
  mutable std::vector<tex_math::Rule> offeredRules;
};

// The product's entry points, counting the pre-passes that reach the reconstruction.
class CountingMath final : public tex_math::TexMath {
 public:
  std::optional<std::vector<tex_math::MathSpan>> page_math(const std::vector<tex_math::RawChar>& chars,
                                                           const std::vector<tex_math::Rule>& rules,
                                                           float viewportHeight) const override {
    ++calls;
    return tex_math::page_math(chars, rules, viewportHeight);
  }
  mutable int calls = 0;
};

std::vector<TextItem> pass(const std::string& bytes, const tex_math::TexMath& math) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const pdfium::Page page = document.page(0);
  const pdfium::Edges viewBox = page.view_box().value();
  const std::vector<pdfium::PathObject> paths = page.path_objects(viewBox);
  return text_pass(page, viewBox, paths, nullptr, false, false, math);
}

TEST(TextPassMath, SpansLeaveTheOrdinaryItemsAndComeAfterThem) {
  const FakeMath math;
  const std::vector<TextItem> found = pass(mathPage(), math);
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].text, "a+b");
  EXPECT_FALSE(found[0].isMath);
  EXPECT_EQ(found[1].text, "$x^{y}$");
  EXPECT_TRUE(found[1].isMath);
  EXPECT_EQ(found[1].x, 10.0f);
  EXPECT_EQ(found[1].y, 100.0f);
  EXPECT_EQ(found[1].width, 50.0f);
  EXPECT_EQ(found[1].height, 12.0f);
  EXPECT_EQ(found[1].fontSize, 11.0f);
  EXPECT_EQ(found[1].fontHeight, 11.0f);

  EXPECT_EQ(math.height, 792.0f);
  ASSERT_EQ(math.offered.size(), 6U);
  const tex_math::RawChar& x = math.offered[3];
  EXPECT_EQ(x.ch, U'x');
  EXPECT_EQ(x.raw_code, 0U);
  EXPECT_EQ(*x.font_name, "ABCDEF+CMMI10");
  EXPECT_EQ(x.size, 12.0f);
  EXPECT_EQ(x.has_tight, 1U);
  EXPECT_NEAR(x.origin_y, 142.0f, 1e-3f);
  EXPECT_LT(x.tight_top, 142.0f);
  EXPECT_GE(x.tight_bottom, 141.9f);
  EXPECT_LT(x.loose_top, 142.0f);
  EXPECT_GT(x.loose_bottom, 142.0f);
  EXPECT_LT(x.descent, 0.0f);
  // U+0001 with an unreadable glyph: the character code stands in, flagged.
  const tex_math::RawChar& z = math.offered[5];
  EXPECT_EQ(z.ch, U'z');
  EXPECT_EQ(z.raw_code, 1U);

  // The stroked bar, inset by its line width, is offered as a rule measured from the bottom.
  ASSERT_EQ(math.offeredRules.size(), 1U);
  EXPECT_NEAR(math.offeredRules[0].left, 72.0f, 0.01f);
  EXPECT_NEAR(math.offeredRules[0].right, 172.0f, 0.01f);
  EXPECT_NEAR(math.offeredRules[0].y, 600.5f, 0.01f);

  // Through the batch seam the same.
  const pdfium::testing::ScopedCharInfoBatch batch(&pdfium::testing::batchFromSingleCalls);
  const FakeMath batched;
  EXPECT_EQ(pass(mathPage(), batched), found);
}

// The product knows CMMI as a math font, so the pre-pass runs once; "xyz" shows no structure, so
// it replaces nothing and the page's text stays as it is.
TEST(TextPassMath, ProductEntryPointsRunThePrePassOnMathPages) {
  const CountingMath math;
  const std::vector<TextItem> found = pass(mathPage(), math);
  EXPECT_EQ(math.calls, 1);
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[1].text.substr(0, 2), "xy");
}

TEST(TextPassMath, RulesAreThinLongBars) {
  const auto bar = [](float x0, float y0, float x1, float y1, bool stroked, float width) {
    pdfium::PathObject path;
    path.x0 = x0;
    path.y0 = y0;
    path.x1 = x1;
    path.y1 = y1;
    path.stroked = stroked;
    path.stroke_width = width;
    return path;
  };
  const std::vector<pdfium::PathObject> paths{
      bar(0, 100, 100, 101.6f, true, 0.3f),  // inner height 1.0: a rule
      bar(0, 200, 1.4f, 201.6f, true, 0.3f),  // too short
      bar(0, 300, 100, 301.6f, false, 0.3f),  // filled: 1.6 high, too thick
  };
  const std::vector<pdfium::ImageBox> images{{5, 400, 50, 1}, {5, 500, 50, 2}};
  const std::vector<tex_math::Rule> rules = page_rules(paths, images, 792);
  ASSERT_EQ(rules.size(), 2U);
  EXPECT_FLOAT_EQ(rules[0].left, 0.3f);
  EXPECT_FLOAT_EQ(rules[0].right, 99.7f);
  EXPECT_FLOAT_EQ(rules[0].y, 792 - 100.8f);
  EXPECT_FLOAT_EQ(rules[0].length, 99.4f);
  EXPECT_FLOAT_EQ(rules[1].left, 5);
  EXPECT_FLOAT_EQ(rules[1].right, 55);
  EXPECT_FLOAT_EQ(rules[1].y, 792 - 400.5f);
}

TEST(TextPassMath, UprightFollowsThePageRotation) {
  struct Case {
    float angle;
    int rotation;
    bool upright;
  };
  const Case cases[] = {
      {0, 0, true},          {-1, 0, true},           {kPi / 2, 0, false}, {0.009f, 0, true},
      {6.28f, 0, true},      {3 * kPi / 2, 1, true},  {0, 1, false},       {kPi, 2, true},
      {kPi / 2, 3, true},    {0.02f, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_upright(c.angle, c.rotation), c.upright) << c.angle << " " << c.rotation;
}

TEST(TextPassMath, MathItemOfASpan) {
  const TextItem item = math_item({"\\frac{a}{b}", {1}, 10, 60, 100, 112, 11});
  TextItem expected;
  expected.text = "$\\frac{a}{b}$";
  expected.x = 10;
  expected.y = 100;
  expected.width = 50;
  expected.height = 12;
  expected.fontSize = 11;
  expected.fontHeight = 11;
  expected.isMath = true;
  EXPECT_EQ(item, expected);
}

std::string twoLetters() {
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(1);
  pdf.stream(5, "", "BT /F1 10 Tf 100 700 Td (AB) Tj ET");
  return pdf.build();
}

TEST(TextPassTraces, ExtractDebugAndGapLines) {
  const zyvocr::testing::ScopedEnv env({{"QUORREL_DEBUG", ""}, {"QUORREL_DEBUG_GAPS", ""}});
  ::testing::internal::CaptureStderr();
  const std::vector<TextItem> found = pass(twoLetters(), tex_math::default_tex_math());
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(found.size(), 1U);
  EXPECT_NE(err.find("[extract-debug] char_count=2, skip_invisible=false\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[extract-debug] items before dedup: 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[gap] merge gap="), std::string::npos) << err;
  EXPECT_NE(err.find(" ps=0 -> after='A' next='B'\n"), std::string::npos) << err;
}

TEST(TextPassTraces, QuietWithoutTheSwitches) {
  const zyvocr::testing::ScopedEnv env({{"QUORREL_DEBUG", std::nullopt}, {"QUORREL_DEBUG_GAPS", std::nullopt}});
  ::testing::internal::CaptureStderr();
  pass(twoLetters(), tex_math::default_tex_math());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quorrel::extract
