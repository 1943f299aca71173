/*
 * Runs page_math on whole pages of raw characters: which pages hold math, how codes become glyphs,
 * how glyphs gather into lines and formulas, and what box and characters each formula reports. A
 * Chars page collects characters and rules, spans() passes them on, and texts() keeps just the
 * TeX. The expected order of formulas is from the top of the page down, and from left to right on
 * one baseline. The last test feeds extreme numbers and large pages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/unicode/convert.h"
#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {
namespace {

constexpr float kHeight = 1000;

// The characters of a page 1000 high, by font name, baseline (measured upward) and size.
struct Chars {
  std::vector<RawChar> all;
  std::vector<Rule> rules;
  std::map<std::string, std::shared_ptr<const std::string>> fonts;

  // Characters of one font share a single name string. The prefix is the subset tag that PDF puts
  // before the name of an embedded font, so each case also shows that fonts are recognised behind
  // it. With rawCode, `ch` is a code of the font and not a Unicode character.
  RawChar& add(char32_t ch, std::string font, float x0, float baseline = 100, float size = 10, bool rawCode = false) {
    auto& name = fonts[font];
    if (!name) name = std::make_shared<const std::string>("ABCDEF+" + font);
    RawChar c;
    c.raw_code = rawCode ? 1 : 0;
    c.ch = ch;
    c.font_name = name;
    c.origin_y = kHeight - baseline;
    c.loose_top = c.origin_y - 0.8f * size;
    c.loose_bottom = c.origin_y + 0.2f * size;
    c.size = size;
    c.descent = -0.2f * size;
    c.loose_left = x0;
    c.loose_right = x0 + 0.5f * size;
    // A span's `consumed` lists these numbers, so they have to equal the positions in `all`.
    c.index = static_cast<std::uint32_t>(all.size());
    all.push_back(std::move(c));
    return all.back();
  }
  RawChar& math(char32_t ch, float x0, float baseline = 100, float size = 10) {
    return add(ch, "CMMI10", x0, baseline, size);
  }

  std::optional<std::vector<MathSpan>> spans() const { return page_math(all, rules, kHeight); }
  std::vector<std::string> texts() const {
    // The optional is kept in a local because looping over spans().value() directly could leave
    // the loop with a reference into a destroyed temporary. On a page without math, value() throws
    // and the test fails.
    const std::optional<std::vector<MathSpan>> made = spans();
    std::vector<std::string> out;
    for (const MathSpan& span : made.value()) out.push_back(span.text);
    return out;
  }
};

using Texts = std::vector<std::string>;

// A page whose characters `fill` adds, and the TeX of its formulas.
struct Case {
  const char* name;
  Chars chars;
  Texts texts;
};
template <typename Fill>
Chars make(Fill fill) {
  Chars c;
  fill(c);
  return c;
}

TEST(TexMathPage, PagesWithoutMathFontsGiveNothing) {
  Chars text;
  text.add(U'x', "Helvetica", 0);
  text.add(U'y', "CMR10", 6);
  text.add(U'\u2211', "CMEX10", 12);  // an extension glyph without code table would not count...
  EXPECT_TRUE(page_math({}, {}, kHeight) == std::nullopt);
  Chars plain;
  plain.add(U'x', "Helvetica", 0);
  plain.add(U'\u03B1', "Helvetica", 6);
  EXPECT_EQ(plain.spans(), std::nullopt);
  // ...but CMEX has one, so that page has math.
  EXPECT_TRUE(text.spans().has_value());
}

TEST(TexMathPage, GlyphTexts) {
  const Case cases[] = {
      {"math italic codes: letters as they are, 0x3D from the table",
       make([](Chars& c) {
         c.add(U'x', "CMMI10", 0, 100, 10, true);
         // Read as ASCII this code is '=', but the font's own table has a slash there; the table
         // has to be asked first, with ASCII as the fallback.
         c.add(U'\x3D', "CMMI10", 5, 100, 10, true);
         c.add(U'\x0B', "CMMI10", 10, 100, 10, true);
       }),
       {"x/\\alpha"}},
      {"a code without entry falls back to ASCII",
       make([](Chars& c) { c.add(U'A', "CMSY10", 0, 100, 10, true); }),
       {"\\mathcal{A}"}},
      {"codes outside ASCII without a table make no glyph",
       make([](Chars& c) {
         c.math(U'x', 0);
         // The character vanishes without ending the formula: 'x' ends at 5 and 'y' starts at 10,
         // and still they form one.
         c.add(U'\x80', "Helvetica", 5, 100, 10, true);
         c.math(U'y', 10);
       }),
       {"xy"}},
      {"white space makes no glyph",
       make([](Chars& c) {
         c.math(U'x', 0);
         c.add(U'\u00A0', "CMMI10", 5);
         c.math(U'y', 6);
       }),
       {"xy"}},
      {"greek of CMR is math",
       make([](Chars& c) {
         c.math(U'x', 0);
         // At 50 the letter is 45 away from the end of 'x', so it makes a formula of its own
         // instead of joining the first.
         c.add(U'\u03B1', "CMR10", 50);
       }),
       {"x", "\\alpha"}},
      {"greek of another text font is not",
       make([](Chars& c) {
         c.math(U'x', 0);
         c.add(U'\u03B1', "Helvetica", 50);
       }),
       {"x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.chars.texts(), c.texts) << c.name;
}

TEST(TexMathPage, LinesAndScripts) {
  const Case cases[] = {
      {"baselines 0.25 of the size apart",
       make([](Chars& c) {
         c.math(U'a', 0, 100);
         // The difference of 2.5 is exactly 0.25 of the size, and that already separates the
         // lines; the next case, at 2.4, gives one line. 'b' is the higher one and comes first.
         c.math(U'b', 6, 102.5f);
       }),
       {"b", "a"}},
      {"baselines a little closer",
       make([](Chars& c) {
         c.math(U'a', 0, 100);
         c.math(U'b', 6, 102.4f);
       }),
       {"ab"}},
      {"superscript",
       make([](Chars& c) {
         c.math(U'x', 0);
         c.math(U'2', 6, 104, 7);
       }),
       {"x^{2}"}},
      // 0.8 of the size above the line is too high for a script: the glyph founds its own line.
      {"too high for a script",
       make([](Chars& c) {
         c.math(U'x', 0);
         c.math(U'2', 6, 108, 7);
       }),
       {"2", "x"}},
      {"summation above its line",
       make([](Chars& c) {
         // Code 0x50 is the summation sign. Its baseline is 20 above the line of 'x', much further
         // than the superscript that is refused in the case before, yet it joins that line.
         c.add(U'P', "CMEX10", 0, 120, 10, true);
         c.math(U'x', 8, 100);
       }),
       {"\\sum x"}},
      {"two runs on one baseline, left first",
       make([](Chars& c) {
         c.math(U'b', 50);
         c.math(U'a', 0);
       }),
       {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.chars.texts(), c.texts) << c.name;
}

TEST(TexMathPage, SpanBoxesAndCharacters) {
  Chars page;
  page.math(U'x', 0);
  page.math(U'2', 6, 104, 7);
  // White space makes no glyph, so character 2 is missing from `consumed` even though it touches
  // the formula.
  page.add(U' ', "CMMI10", 9.5f);
  page.math(U'y', 40, 100);
  const std::vector<MathSpan> spans = page.spans().value();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].text, "x^{2}");
  EXPECT_EQ(spans[0].consumed, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(spans[0].left, 0.0f);
  // This is the right edge of the superscript: 6 plus half its size of 7.
  EXPECT_EQ(spans[0].right, 9.5f);
  // Top and bottom come from the 'x' alone. The superscript's box starts at 890.4, above the 892
  // of the 'x', and does not stretch the span.
  EXPECT_EQ(spans[0].top, page.all[0].loose_top);
  EXPECT_EQ(spans[0].bottom, page.all[0].loose_bottom);
  EXPECT_EQ(spans[0].font_size, 10.0f);

  // A fraction alone: no glyph of its own stands on the line, so the box comes from its baseline.
  Chars fraction;
  // The wider right edge centres both letters (1 to 9) on the rule from 0 to 10. The baselines of
  // 108 and 95 put one above the rule at 105 and one below.
  fraction.math(U'a', 1, 108).loose_right = 9;
  fraction.math(U'b', 1, 95).loose_right = 9;
  fraction.rules.push_back({0, 10, 105, 10});
  const std::vector<MathSpan> folded = fraction.spans().value();
  ASSERT_EQ(folded.size(), 1u);
  EXPECT_EQ(folded[0].text, "\\frac{a}{b}");
  // The rule lies on the math axis, a quarter of the size above the baseline, which gives 102.5.
  // The box then reaches from about 889.7 to 899.7.
  const float baseline = 105 - 0.25f * 10;
  EXPECT_EQ(folded[0].top, (kHeight - baseline) - 0.78f * 10);
  EXPECT_EQ(folded[0].bottom, (kHeight - baseline) + 0.22f * 10);
  EXPECT_EQ(folded[0].consumed, (std::vector<std::uint32_t>{0, 1}));
}

TEST(TexMathPage, HostileInputFinishes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = std::numeric_limits<float>::max();
  Chars odd;
  odd.math(U'x', 0);
  odd.math(U'y', nan, nan, nan);
  odd.math(U'z', huge, -huge, huge).origin_y = nan;
  odd.math(U'w', -huge, huge, -huge).loose_right = nan;
  odd.math(U'\U0010FFFF', 3, 100, std::numeric_limits<float>::infinity());
  odd.rules.push_back({nan, huge, nan, nan});
  odd.rules.push_back({-huge, huge, 100, huge});
  // This asks for a result and no crash; the text made from such numbers is left open.
  EXPECT_TRUE(odd.spans().has_value());

  Chars wide;
  // Each letter is 5 wide and starts where the one before ends, so no gap can split the line.
  for (std::uint32_t i = 0; i < 10000; ++i) wide.math(U'a' + i % 26, 5.0f * static_cast<float>(i));
  const std::vector<MathSpan> line = wide.spans().value();
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].consumed.size(), 10000u);

  // Thousands of big delimiters in one column and big operators in a row, each with a small glyph
  // that could be its limit or script: the folds stay near linear.
  Chars big;
  for (int k = 0; k < 4000; ++k) {
    const float at = 30.0f * static_cast<float>(k);
    big.add(U'\x00', "CMEX10", 0, at, 10, true);
    big.add(U'\x01', "CMEX10", 40, at, 10, true);
    big.add(U'\x50', "CMEX10", 100 + at, 500, 10, true);
    big.math(U'n', 110 + at, 505, 7);
    big.math(U'i', 100 + at, 492, 7);
  }
  // No time is measured, so a fold whose cost grows with the square of the page shows up as a slow
  // test and not as a failed one.
  EXPECT_TRUE(big.spans().has_value());

  // Fractions nested a thousand deep: each bar a little wider than the one below it.
  Chars nested;
  // Letter k stands at 100 + 15k and bar k at 110 + 15k, so every bar lies between two letters:
  // the first at 110, between 100 and 115.
  for (int k = 0; k <= 1000; ++k) nested.math(U'a', 1, 100 + 15.0f * static_cast<float>(k)).loose_right = 9;
  for (int k = 0; k < 1000; ++k) {
    // The half width grows from 5 to about 154.9. Rules are folded narrowest first, so each
    // fraction is complete before it becomes the denominator of the next bar up.
    const float half = 5 + 0.15f * static_cast<float>(k);
    nested.rules.push_back({5 - half, 5 + half, 110 + 15.0f * static_cast<float>(k), 2 * half});
  }
  const std::vector<MathSpan> tower = nested.spans().value();
  ASSERT_FALSE(tower.empty());
  std::size_t fractions = 0;
  for (std::size_t at = tower[0].text.find("\\frac"); at != std::string::npos;
       at = tower[0].text.find("\\frac", at + 1)) {
    ++fractions;
  }
  // The nesting of fractions is not cut short: each bar has to give its own \frac, all within the
  // first span.
  EXPECT_EQ(fractions, 1000u);
}

}  // namespace
}  // namespace quorrel::tex_math
