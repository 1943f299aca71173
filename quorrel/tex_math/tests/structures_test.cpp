#include "quorrel/tex_math/structures.h"

#include <gtest/gtest.h>

#include <numeric>

#include "quorrel/tex_math/encodings.h"

namespace quorrel::tex_math::structures {
namespace {

using enum FontRole;

constexpr float kPageHeight = 1000;

// Glyphs of a page 1000 high; a glyph's top lies 0.7 of its size above its baseline.
struct Page {
  std::vector<G> glyphs;
  std::vector<MathRule> rules;

  G& add(std::string text, float x0, float x1, float baseline, float size = 10, FontRole role = Italic) {
    G g;
    g.text = std::move(text);
    g.font = role == Text ? "CMR" : "CMMI";
    g.size = size;
    g.baseline = baseline;
    g.x0 = x0;
    g.x1 = x1;
    g.bottom = kPageHeight - baseline;
    g.top = g.bottom - 0.7f * size;
    g.loose_top = g.top;
    g.loose_bottom = g.bottom;
    g.role = role;
    g.chars = {static_cast<std::uint32_t>(glyphs.size())};
    glyphs.push_back(std::move(g));
    return glyphs.back();
  }
  void rule(float x0, float x1, float y) { rules.push_back({x0, x1, y, x1 - x0}); }

  GlyphList fold_all() {
    GlyphList live(glyphs.size());
    std::iota(live.begin(), live.end(), std::size_t{0});
    return fold(glyphs, std::move(live), rules, kPageHeight);
  }
  // The TeX of the live glyphs made by folding, in the order they were made.
  std::vector<std::string> folded() {
    std::vector<std::string> tex;
    for (const std::size_t index : fold_all()) {
      if (glyphs[index].font == "SYN") tex.push_back(glyphs[index].text.substr(1));
    }
    return tex;
  }
};

using Texts = std::vector<std::string>;

TEST(TexMathStructures, Fractions) {
  Page simple;
  simple.add("a", 1, 9, 108);
  simple.add("b", 1, 9, 95);
  simple.rule(0, 10, 105);
  const GlyphList live = simple.fold_all();
  ASSERT_EQ(live, (GlyphList{2}));
  const G& frac = simple.glyphs[2];
  EXPECT_EQ(frac.text, code_table_text("\\frac{a}{b}"));
  EXPECT_EQ(frac.role, Italic);
  EXPECT_EQ(frac.chars, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(frac.size, 10.0f);
  EXPECT_EQ(frac.baseline, 102.5f);
  EXPECT_EQ(frac.top, simple.glyphs[0].top);
  EXPECT_EQ(frac.bottom, simple.glyphs[1].bottom);

  // The narrower inner bar folds first; the outer fraction holds it.
  Page nested;
  nested.add("c", 1, 11, 80);
  nested.rule(0, 12, 90);
  nested.add("a", 1, 9, 108);
  nested.add("b", 1, 9, 95);
  nested.rule(0, 10, 105);
  EXPECT_EQ(nested.folded(), Texts{"\\frac{\\frac{a}{b}}{c}"});

  // Operator names are no running words; three other letters are, so the bar is an overline of
  // what lies below.
  const auto overLetters = [](const char* first) {
    Page page;
    for (const char* letter : {first, "a", "n", "k"}) {
      const float x0 = 1 + 2 * static_cast<float>(page.glyphs.size());
      page.add(letter, x0, x0 + 2, 108, 10, Text);
    }
    page.add("x", 1, 9, 95);
    page.rule(0, 10, 105);
    return page.folded();
  };
  EXPECT_EQ(overLetters("r"), Texts{"\\frac{\\operatorname{rank}}{x}"});
  EXPECT_EQ(overLetters("w"), Texts{"\\overline{x}"});

  // Set in script size: the size is raised by 1/0.7, but never above the page's median size.
  for (const auto& [size, expected] : {std::pair{6.0f, 6.0f / 0.7f}, std::pair{8.0f, 10.0f}}) {
    Page script;
    for (int i = 0; i < 3; ++i) script.add("z", 100, 108, 300, 10);
    script.add("a", 1, 9, 107, size);
    script.add("b", 1, 9, 105 - 0.6f * size - 0.2f, size);
    script.rule(0, 10, 105);
    const GlyphList folded = script.fold_all();
    ASSERT_EQ(folded.size(), 4u) << size;
    const G& scaled = script.glyphs[folded.back()];
    EXPECT_EQ(scaled.size, expected) << size;
    EXPECT_EQ(scaled.baseline, 105 - 0.25f * expected) << size;
  }
}

TEST(TexMathStructures, RulesThatFoldNothing) {
  Page none;
  none.add("a", 1, 9, 108);
  EXPECT_EQ(none.fold_all(), (GlyphList{0}));
  EXPECT_EQ(none.glyphs.size(), 1u);
  EXPECT_TRUE(fold(none.glyphs, {}, std::vector<MathRule>{{0, 10, 105, 10}}, kPageHeight).empty());

  // A rule just over the limit is no fraction bar; one at the limit is.
  for (const auto& [width, folds] : {std::pair{367.2f, true}, std::pair{367.3f, false}}) {
    Page wide;
    wide.add("a", 0.5f, 366.5f, 108);
    wide.add("b", 0.5f, 366.5f, 95);
    wide.rule(0, width, 105);
    EXPECT_EQ(wide.folded().size(), folds ? 1u : 0u) << width;
  }

  Page underline;
  underline.add("x", 0, 10, 106);
  underline.rule(0, 10, 105);
  EXPECT_TRUE(underline.folded().empty());
}

TEST(TexMathStructures, Overlines) {
  struct Case {
    const char* name;
    FontRole role;
    float ruleWidth;
    Texts tex;
  };
  for (const Case& c : {Case{"math letters", Italic, 10, {"\\overline{AB}"}}, Case{"text letters", Text, 10, {}},
                        Case{"wider than its glyphs", Italic, 14, {}}}) {
    Page page;
    page.add("A", 0, 5, 95, 10, c.role);
    page.add("B", 5, 10, 95, 10, c.role);
    page.rule(0, c.ruleWidth, 105);
    EXPECT_EQ(page.folded(), c.tex) << c.name;
  }
}

TEST(TexMathStructures, SquareRoots) {
  // The radical's bar also has a glyph above it, so it would pass as a fraction bar: the root wins.
  for (const std::string& radical : {std::string("\u221A"), code_table_text(kSqrtPlaceholder)}) {
    Page page;
    page.add(radical, -8, 0, 95);
    page.add("x", 1, 9, 95);
    page.add("a", 1, 9, 108);
    page.rule(0, 10, 105);
    const GlyphList live = page.fold_all();
    ASSERT_EQ(live, (GlyphList{2, 3}));
    const G& root = page.glyphs[3];
    EXPECT_EQ(root.text, code_table_text("\\sqrt{x}"));
    EXPECT_EQ(root.x0, -8.0f);
    EXPECT_EQ(root.x1, 10.0f);
    EXPECT_EQ(root.chars, (std::vector<std::uint32_t>{1, 0}));
  }

  // Two radicands far apart: their median baseline lies between them and keeps neither.
  Page empty;
  empty.add("\u221A", -8, 0, 98);
  empty.add("x", 1, 4, 100).top = kPageHeight - 105;
  empty.add("y", 5, 9, 70).top = kPageHeight - 105;
  empty.rule(0, 10, 108);
  EXPECT_EQ(empty.folded(), Texts{"\\sqrt{}"});
}

}  // namespace
}  // namespace quorrel::tex_math::structures
