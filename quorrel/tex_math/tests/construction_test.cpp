/*
 * Checks how placed glyphs become TeX: which glyph is a script of which, which gaps are written as
 * spaces, how letters join into operator names and how accents settle on their bases. The tests
 * fill a Glyphs page, and its tex() runs attach_accents, largest_size, formula_baseline and build
 * in that order. Size and baseline are measured on the list attach_accents returns, so that step
 * has to come first. Tables of Case go through expect_cases, while the threshold and deep-nesting
 * tests call build directly with a fixed size and baseline.
 */
#include "quorrel/tex_math/construction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

#include "quorrel/tex_math/encodings.h"

namespace quorrel::tex_math {
namespace {

using enum FontRole;
using namespace std::string_view_literals;

// Glyphs laid out as on a page whose bottom is at viewport y 1000.
struct Glyphs {
  // The functions under test take this vector plus a list of indices into it, so a glyph's index
  // is its place in the order of adding.
  std::vector<G> all;

  // The returned reference lasts until the next add, which may move the vector's storage; adjust
  // the glyph before adding another. With the defaults a glyph spans 5 across, from top 893 to
  // bottom 900.
  G& add(std::string text, float x0, float size = 10, float baseline = 100, FontRole role = Italic,
         std::string font = "CMMI") {
    G g;
    g.text = std::move(text);
    g.font = std::move(font);
    g.size = size;
    g.baseline = baseline;
    g.x0 = x0;
    g.x1 = x0 + 0.5f * size;
    g.bottom = 1000 - baseline;
    g.top = g.bottom - 0.7f * size;
    g.role = role;
    all.push_back(std::move(g));
    return all.back();
  }
  G& text(std::string t, float x0) { return add(std::move(t), x0, 10, 100, Text, "CMR"); }
  // `entry` is the text as a code table holds it; code_table_text puts a U+0000 in front, which
  // tells it from decoded letters of the same spelling.
  G& coded(std::string_view entry, float x0, float size = 10, float baseline = 100) {
    return add(code_table_text(entry), x0, size, baseline, Symbol, "CMSY");
  }

  // Gives the indices in the order of adding, not by position, so a test that passes this list
  // straight to build has to add its glyphs from left to right.
  GlyphList list() const {
    GlyphList indices(all.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    return indices;
  }

  // The TeX as a formula's caller makes it: left to right, accents attached, then built at the
  // list's own size and main baseline.
  std::string tex() {
    GlyphList indices = list();
    // The sort is stable, so glyphs with equal x0 keep the order in which the case added them; the
    // hat case relies on this with 'x' and '^' both at 0.
    std::ranges::stable_sort(indices, {}, [this](std::size_t i) { return all[i].x0; });
    const GlyphList bases = attach_accents(all, indices);
    // The baseline is looked for at this size, so the size has to be known first. Both steps, and
    // build, must also cope with an empty list: the "empty" case expects an empty string.
    const float size = largest_size(all, bases);
    return build(all, bases, formula_baseline(all, bases, size), size);
  }
};

struct Case {
  const char* name;
  std::function<void(Glyphs&)> make;
  std::string tex;
};

// Every case gets a fresh Glyphs, because attaching accents changes the glyphs themselves.
// EXPECT_EQ lets the remaining cases run after a failure, and the name tells which one failed.
void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    Glyphs glyphs;
    c.make(glyphs);
    EXPECT_EQ(glyphs.tex(), c.tex) << c.name;
  }
}

TEST(TexMathBuild, MainGlyphsAgainstScriptsAtSize10Baseline100) {
  // The second glyph's size and baseline; the first is an 'x' of size 10 on the baseline.
  struct Edge {
    float size;
    float baseline;
    const char* tex;
  };
  // Size decides first: at 9.2 the second glyph is a main glyph even 50 above or 60 below the
  // baseline, and at 7.9 it is a script even on the baseline. In between, at 8.5, the height
  // decides: raised by 1.2 it is still main, raised by 1.3 it is a superscript.
  for (const Edge e : {Edge{9.2f, 150, "xy"}, Edge{9.2f, 40, "xy"}, Edge{8.5f, 101.2f, "xy"},
                       Edge{8.5f, 101.3f, "x^{y}"}, Edge{7.9f, 100, "x_{y}"}}) {
    Glyphs g;
    g.add("x", 0);
    g.add("y", 6, e.size, e.baseline);
    // build is called directly because tex() would work out the size and baseline from the glyphs,
    // and the edges would then move with the input.
    EXPECT_EQ(build(g.all, g.list(), 100, 10), e.tex) << e.size << " at " << e.baseline;
  }
}

// Size 7 on a base of size 10 is a script; 104 is raised by 4 and 97 lowered by 3. The subscript
// is written first, whichever of the two stands further left.
TEST(TexMathBuild, Scripts) {
  expect_cases({
      {"superscript",
       [](Glyphs& g) {
         g.add("x", 0);
         g.add("2", 6, 7, 104);
       },
       "x^{2}"},
      {"sub then sup",
       [](Glyphs& g) {
         g.add("x", 0);
         g.add("i", 6, 7, 97);
         g.add("2", 6.5f, 7, 104);
       },
       "x_{i}^{2}"},
      {"sup then sub",
       [](Glyphs& g) {
         g.add("x", 0);
         g.add("2", 6, 7, 104);
         g.add("i", 6.5f, 7, 97);
       },
       "x_{i}^{2}"},
      {"only lowered",
       [](Glyphs& g) {
         g.add("x", 0);
         g.add("i", 6, 7, 97);
         // This glyph stands exactly on the main baseline. Being small it is still a script, and
         // without a rise it joins the subscript.
         g.add("j", 10, 7, 100);
       },
       "x_{ij}"},
      {"prime",
       [](Glyphs& g) {
         g.add("f", 0);
         g.add("\u2032", 6, 7, 105);
       },
       "f'"},
      {"prime and square",
       [](Glyphs& g) {
         g.add("f", 0);
         // The prime becomes an apostrophe outside the braces and the 2 keeps its own group.
         // Leaving the prime inside would need another command for it, since an apostrophe already
         // stands for a superscript.
         g.add("\u2032", 6, 7, 105);
         g.add("2", 8, 7, 105);
       },
       "f'^{2}"},
      {"two primes",
       [](Glyphs& g) {
         g.add("f", 0);
         g.add("\u2032", 6, 7, 105);
         g.add("\u2032", 8, 7, 105);
       },
       "f''"},
      {"script of a script",
       [](Glyphs& g) {
         g.add("e", 0);
         g.add("x", 6, 7, 104);
         // The size falls again, from 7 to 5, and the baseline rises from 104 to 107, so this is a
         // script of the 'x' and not a second script of the 'e'.
         g.add("2", 10, 5, 107);
       },
       "e^{x^{2}}"},
  });
}

// The spaces TeX sets itself stay unwritten; what is wider was written by the author.
TEST(TexMathBuild, SpacesTheAuthorWrote) {
  expect_cases({
      {"a thin space between two letters",
       [](Glyphs& g) {
         g.add("d", 0);
         // The 'd' ends at 5, so the gap is 1.7, about a sixth of the size, which is TeX's thin
         // space. In the "letters set close" case the gap is 1 and nothing is written.
         g.add("x", 6.7f);
       },
       "d\\,x"},
      {"a thin space after a closing bracket and the scripts of the letter before it",
       [](Glyphs& g) {
         g.add("f", 0);
         g.add(")", 5);
         g.add("i", 10, 7, 97);
         // The gap counts from the right edge of the script: 'i' has size 7 and ends at 13.5,
         // which leaves 1.7. Measured from the bracket, which ends at 10, it would be 5.2.
         g.add("y", 15.2f);
       },
       "f)_{i}\\,y"},
      {"letters set close",
       [](Glyphs& g) {
         g.add("d", 0);
         g.add("x", 6);
       },
       "dx"},
      {"the italic correction after a math italic capital",
       [](Glyphs& g) {
         g.add("V", 0);
         // The gap of 2.2 is wider than the thin space above, yet it stays unwritten because a
         // capital of the math italic font stands before it.
         g.add("W", 7.2f);
       },
       "VW"},
      {"no thin space around a sign, where TeX puts its own",
       [](Glyphs& g) {
         g.add("a", 0);
         g.coded("\\cdot", 6.7f);
         g.add("b", 13.4f);
       },
       "a\\cdot b"},
      {"a quad between any two parts",
       [](Glyphs& g) {
         g.add("x", 0);
         g.add(",", 5);
         // The comma ends at 10, so the gap is 8. That is enough for a quad at size 10, and
         // punctuation does not suppress it as a sign does a thin space.
         g.add("y", 18);
       },
       "x,\\quad y"},
      {"no space between a control word and its script",
       [](Glyphs& g) {
         // A control word needs a space after it just where a letter would otherwise run into its
         // name; here `_`, a backslash and an apostrophe end the names.
         g.add("\u03B1", 0);
         g.add("1", 6, 7, 97);
         g.add("\u03B2", 10);
         g.add("\u2032", 16, 7, 105);
       },
       "\\alpha_{1}\\beta'"},
  });
}

// Alphabet commands depend on role, font and text together. A sharp s is written as SS inside
// \mathbb, \mathcal wraps "L" but not "Lb", and a Symbol-role "A" becomes \mathcal{A} in CMSY but
// stays plain in LASY.
TEST(TexMathBuild, OperatorNamesGreekAlphabetsAndSymbols) {
  expect_cases({
      {"sin x",
       [](Glyphs& g) {
         g.text("s", 0);
         g.text("i", 5);
         g.text("n", 10);
         g.add("x", 16);
       },
       "\\sin x"},
      {"Re",
       [](Glyphs& g) {
         g.text("R", 0);
         g.text("e", 5);
       },
       "\\operatorname{Re}"},
      {"sinx",
       [](Glyphs& g) {
         g.text("s", 0);
         g.text("i", 5);
         g.text("n", 10);
         // With this fourth text letter the run no longer spells a name, so it stays as letters.
         // The whole run has to match, not just its beginning.
         g.text("x", 16);
       },
       "sinx"},
      {"log 2",
       [](Glyphs& g) {
         g.text("log", 0);
         // The gap of 1.7 would be a thin space between two letters; after an operator name TeX
         // sets its own, so only the separating space appears.
         g.text("2", 6.7f);
       },
       "\\log 2"},
      {"italic letters are no operator",
       [](Glyphs& g) {
         g.add("s", 0);
         g.add("i", 5);
         g.add("n", 10);
       },
       "sin"},
      {"greek anywhere",
       [](Glyphs& g) {
         g.add("\u03B1", 0);
         g.add("x", 6);
       },
       "\\alpha x"},
      {"greek of a text font", [](Glyphs& g) { g.text("\u0393", 0); }, "\\Gamma"},
      {"code table",
       [](Glyphs& g) {
         g.add("a", 0);
         g.coded("\\in", 6);
         g.coded("\\{", 12);
       },
       "a\\in \\{"},
      {"blackboard", [](Glyphs& g) { g.add("r", 0, 10, 100, Blackboard, "MSBM"); }, "\\mathbb{R}"},
      {"blackboard of a ligature", [](Glyphs& g) { g.add("\u00DF", 0, 10, 100, Blackboard, "MSBM"); }, "\\mathbb{SS}"},
      {"calligraphic", [](Glyphs& g) { g.add("L", 0, 10, 100, Calligraphic, "EUSM"); }, "\\mathcal{L}"},
      {"calligraphic with a small letter", [](Glyphs& g) { g.add("Lb", 0, 10, 100, Calligraphic, "EUSM"); }, "Lb"},
      {"symbol font with a code table", [](Glyphs& g) { g.add("A", 0, 10, 100, Symbol, "CMSY"); }, "\\mathcal{A}"},
      {"symbol font without one", [](Glyphs& g) { g.add("A", 0, 10, 100, Symbol, "LASY"); }, "A"},
      {"fraktur", [](Glyphs& g) { g.add("g", 0, 10, 100, Fraktur, "EUFM"); }, "\\mathfrak{g}"},
      {"leq alone", [](Glyphs& g) { g.add("\u2264", 0); }, "\\leq"},
      {"double-struck R",
       [](Glyphs& g) {
         g.add("\u211D", 0);
         g.add("x", 6);
       },
       "\\mathbb{R}x"},
      {"empty", [](Glyphs&) {}, ""},
  });
}

TEST(TexMathBuild, CleanUp) {
  expect_cases({
      {"dots then x",
       [](Glyphs& g) {
         g.add(".", 0);
         g.add(".", 3);
         g.add(".", 6);
         g.add("x", 9);
       },
       "\\ldots x"},
      {"dots at the end",
       [](Glyphs& g) {
         g.add("a", 0);
         g.add(".", 6);
         g.add(".", 9);
         g.add(".", 12);
       },
       "a\\ldots"},
      {"centred dots",
       [](Glyphs& g) {
         g.add("\u00B7", 0);
         g.add("\u00B7", 3);
         g.add("\u00B7", 6);
         g.add("x", 9);
       },
       "\\cdots x"},
      {"ellipsis character",
       [](Glyphs& g) {
         g.add("\u2026", 0);
         g.add("x", 9);
       },
       "\\ldots x"},
      {"not equal",
       [](Glyphs& g) {
         g.add("a", 0);
         // The slash overlay and the sign after it merge into one command where TeX has one. For
         // \in the pair stays as \not followed by the sign.
         g.coded(kNotPlaceholder, 6);
         g.add("=", 7);
         g.add("b", 13);
       },
       "a\\neq b"},
      {"not in",
       [](Glyphs& g) {
         g.coded(kNotPlaceholder, 0);
         g.add("\u2208", 1);
         g.add("x", 7);
       },
       "\\not \\in x"},
      {"combining overlay",
       [](Glyphs& g) {
         g.add("\u0338", 0);
         g.add("=", 1);
       },
       "\\neq"},
      {"maps to at the end",
       [](Glyphs& g) {
         g.add("x", 0);
         g.coded(kMapstoPlaceholder, 6);
         g.coded("\\to", 7);
       },
       "x\\mapsto"},
      {"lone maps-to bar",
       [](Glyphs& g) {
         // The bar has a meaning only together with the arrow after it; with none there it leaves
         // no trace in the output.
         g.coded(kMapstoPlaceholder, 0);
         g.add("x", 6);
       },
       "x"},
  });
}

// The placeholders spell these same words behind a U+0000. If the mark were ignored, the letters
// "NOT" before "=" would turn into \neq.
TEST(TexMathBuild, LettersNeverTurnIntoPlaceholders) {
  expect_cases({
      {"NOT",
       [](Glyphs& g) {
         g.add("N", 0);
         g.add("O", 6);
         g.add("T", 12);
         g.add("=", 18);
       },
       "NOT="},
      {"HAT",
       [](Glyphs& g) {
         g.add("H", 0);
         g.add("A", 6);
         g.add("T", 12);
       },
       "HAT"},
      {"TILDE",
       [](Glyphs& g) {
         g.add("T", 0);
         g.add("I", 6);
         g.add("L", 12);
         g.add("D", 18);
         g.add("E", 24);
       },
       "TILDE"},
      {"SQRT",
       [](Glyphs& g) {
         g.add("S", 0);
         g.add("Q", 6);
         g.add("R", 12);
         g.add("T", 18);
       },
       "SQRT"},
      {"MAPSTO", [](Glyphs& g) { g.text("MAPSTO", 0); }, "MAPSTO"},
      {"a dollar sign",
       [](Glyphs& g) {
         g.add("5", 0);
         g.add("$", 6);
       },
       "5\\$"},
      // A radical that no structure took in keeps its place in the formula.
      {"unfolded radical",
       [](Glyphs& g) {
         g.coded(kSqrtPlaceholder, 0);
         g.add("x", 6);
         g.add("2", 12, 7, 104);
       },
       "\\surd x^{2}"},
  });
}

TEST(TexMathAccents, AccentOfAGlyph) {
  Glyphs g;
  EXPECT_EQ(accent_of(g.add("^", 0, 10, 100, Italic)), std::nullopt);
  EXPECT_EQ(accent_of(g.add("^", 0, 10, 100, Text)), "hat");
  EXPECT_EQ(accent_of(g.add("\u02C6", 0, 10, 100, Italic)), "hat");
  EXPECT_EQ(accent_of(g.add("\u00B4", 0, 10, 100, Italic)), std::nullopt);
  EXPECT_EQ(accent_of(g.add("^", 0, 10, 100, Symbol)), std::nullopt);
  // The sv suffix keeps the leading U+0000: a plain literal would end at that character and give
  // an empty view.
  EXPECT_EQ(accent_of(g.coded("\0ACC:vec"sv, 0)), "vec");
  // An accent without a name gives an empty string, which is a different answer from nullopt for a
  // glyph that is no accent.
  EXPECT_EQ(accent_of(g.coded(kAccentPlaceholder, 0)), "");
  // Only the marked placeholder is an accent: decoded text that merely spells one is not.
  EXPECT_EQ(accent_of(g.add(code_table_text("ACC:vec"), 0, 10, 100, Symbol)), std::nullopt);
}

TEST(TexMathAccents, AttachedOverTheirBases) {
  // An accent glyph sits above the glyph it covers: its top is 8 higher than a size-10 glyph's.
  const auto accent = [](Glyphs& g, std::string text, float x0, FontRole role = Text) -> G& {
    G& a = g.add(std::move(text), x0, 10, 100, role);
    a.top -= 8;
    return a;
  };
  expect_cases({
      {"hat",
       [&](Glyphs& g) {
         g.add("x", 0);
         accent(g, "^", 0);
       },
       "\\hat{x}"},
      {"nested, the later inside",
       [&](Glyphs& g) {
         g.add("x", 0);
         // At -0.5 the hat comes before the bar in the sorted list. Each later accent goes closer
         // to the base, so the bar ends up inside the hat.
         accent(g, "^", -0.5f);
         accent(g, "\u00AF", 0);
       },
       "\\hat{\\bar{x}}"},
      {"wide hat",
       [&](Glyphs& g) {
         g.add("x", 0);
         g.add("y", 5);
         G& a = accent(g, code_table_text("\0ACC:widehat"sv), 0, Extension);
         // Widened to 10, the accent covers 'x' (0 to 5) and 'y' (5 to 10), and both go inside its
         // braces.
         a.x1 = 10;
       },
       "\\widehat{xy}"},
      {"nothing below",
       [&](Glyphs& g) {
         g.add("x", 0);
         accent(g, "^", 40);
       },
       "x"},
      {"only accents", [&](Glyphs& g) { accent(g, "^", 0); }, ""},
      // The accent's centre (5) lies exactly between the centres of 'a' (2.5) and 'b' (7.5).
      {"tie goes to the smaller x0",
       [&](Glyphs& g) {
         // 'b' is added first, so the tie is seen to follow x0 and not the index.
         g.add("b", 5);
         g.add("a", 0);
         G& a = accent(g, "^", 2.5f);
         a.x1 = 7.5f;
       },
       "\\hat{a}b"},
  });
}

TEST(TexMathAccents, ListWithoutAccentsIsReturnedUnchanged) {
  Glyphs g;
  g.add("x", 0);
  g.add("y", 6);
  EXPECT_EQ(attach_accents(g.all, g.list()), g.list());
  EXPECT_TRUE(g.all[0].prefix.empty());
}

TEST(TexMathBuild, HostileSizesFinish) {
  // Each glyph a little smaller and higher than the one before: every one is a script of the last.
  Glyphs deep;
  float size = 10;
  for (int i = 0; i < 10000; ++i) {
    deep.add("x", static_cast<float>(i), size, 100.0f + static_cast<float>(i));
    // The factor keeps each glyph under 0.8 of the one before. After some 380 steps the size is
    // below the smallest normal float, so ratios of sizes lose their precision too.
    size *= 0.79f;
  }
  const std::string tex = build(deep.all, deep.list(), 100, 10);
  EXPECT_EQ(std::ranges::count(tex, 'x'), 10000);
  // The nesting has a limit, which keeps a long chain from using up the stack; past it the letters
  // are still written, as the count above shows.
  EXPECT_LE(std::ranges::count(tex, '^'), 64);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  Glyphs odd;
  odd.add("x", 0);
  // Only sizes are odd here. Each x0 stays finite, since a NaN there would break the strict order
  // that the sort in tex() needs.
  odd.add("y", 6, nan);
  odd.add("z", 12, -4);
  EXPECT_EQ(std::ranges::count(odd.tex(), 'y'), 1);
  Glyphs lone;
  // No glyph of this list has a usable size, so largest_size has nothing to fall back on, and the
  // letter must still come out.
  lone.add("y", 0, nan);
  EXPECT_NE(lone.tex().find('y'), std::string::npos);
}

}  // namespace
}  // namespace quorrel::tex_math
