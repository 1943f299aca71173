/*
 * Pins down the small decisions around the math pass: what a font name says about its glyphs, how
 * medians and sizes treat unusual floats, and which formulas replace page text. The font tests
 * follow the path a name takes, from `family` through `font_info` to `is_math_font`, first step by
 * step and then as one chain. The last test hands `emitted` a list of finished formulas and checks
 * both the chosen ones and the characters they use up.
 */
#include "quorrel/tex_math/tex_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorrel::tex_math {
namespace {

using enum FontRole;
using enum GlyphEncoding;

// `-REGULAR` is removed before the digits, and only once. `LMMathItalic10-Regular` loses both,
// while in `Foo-Regular12` the suffix is not at the end when it is looked for, so just the 12 goes
// and `FOO-REGULAR` remains. The key may end up empty, as with `XYZ+` and `10`.
TEST(TexMathFamily, SubsetPrefixCaseRegularAndDigits) {
  struct Case {
    const char* name;
    const char* family;
  };
  const Case cases[] = {
      {"ABCDEF+CMMI10", "CMMI"},
      {"cmmi10-regular", "CMMI"},
      {"ABC+DEF+CMSY10", "CMSY"},
      {"cmex10", "CMEX"},
      {"LMMathItalic10-Regular", "LMMATHITALIC"},
      {"PazoMath-Italic", "PAZOMATH-ITALIC"},
      {"MSBM7", "MSBM"},
      {"Foo-Regular-Regular", "FOO-REGULAR"},
      {"Foo-Regular12", "FOO-REGULAR"},
      {"Stra\u00DFe", "STRASSE"},  // full upper-casing
      {"XYZ+", ""},
      {"10", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(family(c.name), c.family) << c.name;
}

// The numbers in the table are the rules' order, and the first match wins. `LMMATHITALIC` shows
// why that matters: taken by rule 4, like `FOOMATHITALIC`, it would still be italic but have no
// code table.
TEST(TexMathFontInfo, EveryRuleInOrder) {
  struct Case {
    const char* key;
    FontInfo info;
  };
  const Case cases[] = {
      // 1, and before 4 although it contains MATHITALIC
      {"CMMI", {Italic, Oml}},
      {"LMMATHITALIC", {Italic, Oml}},
      // 2: the wide prefix list holds ZX and NTX
      {"NTXMI", {Italic, Oml}},
      {"TXBMI", {Italic, Oml}},
      {"ZXMIA", {Italic, Oml}},
      // 3, 4
      {"EURM", {Italic, std::nullopt}},
      {"FOOMATHITALIC", {Italic, std::nullopt}},
      // 5, 6: ZX is not in that list, so ZXSY is text
      {"CMSY", {Symbol, Oms}},
      {"RPXSYS", {Symbol, Oms}},
      {"ZXSY", {Text, std::nullopt}},
      // 7: NEWTX is not in the narrow list
      {"PXSYB", {Blackboard, std::nullopt}},
      {"NEWTXSYB", {Text, std::nullopt}},
      // 8, and before 9
      {"MSBM", {Blackboard, std::nullopt}},
      {"BBMEXTENSION", {Blackboard, std::nullopt}},
      {"DSROMO", {Blackboard, std::nullopt}},
      // 9, and before 13
      {"CMEX", {Extension, Omx}},
      {"RSFSEXTENSION", {Extension, Omx}},
      // 10
      {"PXEXA", {Extension, Omx}},
      {"NEWTXEXAS", {Extension, Omx}},
      // 11
      {"MSAM", {Symbol, Msam}},
      // 12, 13, 14
      {"EUFM", {Fraktur, std::nullopt}},
      {"RSFSO", {Script, std::nullopt}},
      {"STIXMATHSCRIPT-REGULAR", {Script, std::nullopt}},
      {"EUSM", {Calligraphic, std::nullopt}},
      // 15
      {"TXSYA", {Symbol, std::nullopt}},
      // 16
      {"LASY", {Symbol, std::nullopt}},
      {"STMARYRD", {Symbol, std::nullopt}},
      {"FOOSYMBOL-", {Symbol, std::nullopt}},
      {"MATHDESIGNXSYMBOLS", {Symbol, std::nullopt}},
      {"STIXMATH-REGULAR", {Symbol, std::nullopt}},
      // 17: only the exact STIXMATH-REGULAR is listed
      {"STIXMATH", {Text, std::nullopt}},
      {"CMR", {Text, std::nullopt}},
      {"", {Text, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(font_info(c.key), c.info) << c.key;
}

TEST(TexMathFontInfo, MathFontsHaveACodeTableOrAMathAlphabet) {
  struct Case {
    FontInfo info;
    bool math;
  };
  // A code table is enough by itself, whatever the role: `{Text, Omx}` counts. Without one the
  // role decides, so `Symbol` counts with `Msam` but not alone.
  const Case cases[] = {
      {{Italic, Oml}, true},
      {{Symbol, Msam}, true},
      {{Text, Omx}, true},
      {{Blackboard, std::nullopt}, true},
      {{Fraktur, std::nullopt}, true},
      {{Script, std::nullopt}, true},
      {{Calligraphic, std::nullopt}, true},
      {{Italic, std::nullopt}, false},
      {{Symbol, std::nullopt}, false},
      {{Extension, std::nullopt}, false},
      {{Text, std::nullopt}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_math_font(c.info), c.math) << static_cast<int>(c.info.role);
  EXPECT_TRUE(is_math_font(font_info(family("ABCDEF+CMMI10"))));
  EXPECT_FALSE(is_math_font(font_info(family("Helvetica"))));
}

TEST(TexMath, MedianAveragesTheMiddlePair) {
  EXPECT_EQ(median({4, 1, 3, 2}), 2.5f);
  EXPECT_EQ(median({3, 1, 2}), 2.0f);
  EXPECT_EQ(median({}), 0.0f);
  // A positive NaN sorts last by the total order, so it is the middle of an even pair here.
  EXPECT_TRUE(std::isnan(median({1, std::numeric_limits<float>::quiet_NaN()})));
  // Sorted as 1, 2, NaN, the middle value is 2, so one NaN among three values does not reach the
  // result.
  EXPECT_EQ(median({std::numeric_limits<float>::quiet_NaN(), 1, 2}), 2.0f);
}

TEST(TexMath, GlyphSizesThatAreNotUsableCountAsZero) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(glyph_size(9.5f), 9.5f);
  EXPECT_EQ(glyph_size(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(glyph_size(inf), 0.0f);
  EXPECT_EQ(glyph_size(-inf), 0.0f);
  EXPECT_EQ(glyph_size(-3.0f), 0.0f);
}

// `\frac{a}{b}` and `\hat{x}` hold no script sign and are chosen for their commands. `ab` and
// `\alpha +1` show no structure, so their characters 5 and 12 stay out of `consumed`. Character 4
// belongs to two chosen formulas and appears once in the set.
TEST(TexMath, EmittedChoosesFormulasThatShowStructure) {
  const std::vector<MathSpan> spans{{"x^{2}", {3, 4}, 0, 0, 0, 0, 0},
                                    {"ab", {5}, 0, 0, 0, 0, 0},
                                    {"\\frac{a}{b}", {4, 9}, 0, 0, 0, 0, 0},
                                    {"\\hat{x}", {11}, 0, 0, 0, 0, 0},
                                    {"\\alpha +1", {12}, 0, 0, 0, 0, 0}};
  const EmittedMath chosen = emitted(spans);
  ASSERT_EQ(chosen.spans.size(), 3u);
  // Addresses are compared, not texts: the result must refer to the elements of `spans`
  // themselves, in their order.
  EXPECT_EQ(&chosen.spans[0].get(), &spans[0]);
  EXPECT_EQ(&chosen.spans[1].get(), &spans[2]);
  EXPECT_EQ(&chosen.spans[2].get(), &spans[3]);
  EXPECT_EQ(chosen.consumed, (std::unordered_set<std::uint32_t>{3, 4, 9, 11}));
  EXPECT_TRUE(emitted({}).consumed.empty());
}

}  // namespace
}  // namespace quorrel::tex_math
