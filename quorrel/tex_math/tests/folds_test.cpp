// Big operators with their limits and arrays between tall delimiters, folded into single glyphs,
// with the geometry pdfTeX gives them (Computer Modern at 10 points, limits at 7).
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/tex_math/arrays.h"
#include "quorrel/tex_math/construction.h"
#include "quorrel/tex_math/encodings.h"
#include "quorrel/tex_math/limits.h"

namespace quorrel::tex_math {
namespace {

using enum FontRole;

constexpr float kPageHeight = 1000;
// The main line's baseline, measured upward; viewport y 900. Its math axis lies at viewport 897.5.
constexpr float kBaseline = 100;

struct Page {
  std::vector<G> glyphs;

  // A glyph standing on `baseline` (upward), reaching 0.7 of its size above it.
  G& add(std::string text, float x0, float x1, float baseline = kBaseline, float size = 10, FontRole role = Italic) {
    const float bottom = kPageHeight - baseline;
    return put(std::move(text), x0, x1, bottom - 0.7f * size, bottom, baseline, size, role);
  }
  // A glyph of an extension font: hung from the top of its box.
  G& big(std::string_view tex, float x0, float x1, float top, float bottom) {
    // The baseline is the top edge, far from the line's own baseline, and the size stays 10
    // however tall the glyph is. A fold therefore has to place it by its extent.
    return put(code_table_text(tex), x0, x1, top, bottom, kPageHeight - top, 10, Extension);
  }
  G& put(std::string text, float x0, float x1, float top, float bottom, float baseline, float size, FontRole role) {
    G g;
    g.text = std::move(text);
    g.font = role == Text ? "CMR" : role == Extension ? "CMEX" : "CMMI";
    g.size = size;
    g.baseline = baseline;
    g.x0 = x0;
    g.x1 = x1;
    g.top = top;
    g.bottom = bottom;
    g.loose_top = top;
    g.loose_bottom = bottom;
    g.role = role;
    // The glyph's own index serves as its character, so no two glyphs of a page share one.
    g.chars = {static_cast<std::uint32_t>(glyphs.size())};
    glyphs.push_back(std::move(g));
    return glyphs.back();
  }
  // A small glyph (7 points) on a baseline at viewport y `y`.
  G& script(std::string text, float x0, float x1, float y) { return add(std::move(text), x0, x1, kPageHeight - y, 7); }

  // The TeX of the page's one formula after folding with `fold`, and what the folds made.
  template <typename Fold>
  std::pair<std::string, std::vector<std::string>> folded(Fold fold) {
    GlyphList live(glyphs.size());
    std::iota(live.begin(), live.end(), std::size_t{0});
    // The fold appends its synthetic glyphs to `glyphs` and returns a new list of live indices, so
    // folded glyphs stay in the vector but no longer count.
    live = fold(glyphs, std::move(live), kPageHeight);
    std::vector<std::string> made;
    for (const std::size_t index : live) {
      // substr(1) drops the U+0000 that starts the text of a synthetic glyph, leaving its TeX.
      if (glyphs[index].font == "SYN") made.push_back(glyphs[index].text.substr(1));
    }
    return {formula_tex(glyphs, live).tex, made};
  }
};

struct Case {
  const char* name;
  std::function<void(Page&)> fill;
  // nullopt leaves the formula unchecked, for pages whose glyphs do not form a single line; `made`
  // is compared in every case.
  std::optional<std::string> tex;  // the whole formula, where it reads as one
  std::vector<std::string> made;   // the synthetic glyphs
};

template <typename Fold>
void expect_cases(std::initializer_list<Case> cases, Fold fold) {
  for (const Case& c : cases) {
    Page page;
    c.fill(page);
    const auto [tex, made] = page.folded(fold);
    if (c.tex) {
      EXPECT_EQ(tex, *c.tex) << c.name;
    }
    EXPECT_EQ(made, c.made) << c.name;
  }
}

TEST(TexMathLimits, OperatorsGatherTheirLimits) {
  expect_cases(
      {
          {"display sum: limits centred above and below, the sum on the line's axis",
           [](Page& p) {
             // The sum reaches from 890.5 to 904.5, so its middle is 897.5, the math axis. Its
             // centre is at 7.2, and the limits are centred at 7.2 above and 7 below. The 'x'
             // follows 2.6 after the sum, a gap that is TeX's own and stays unwritten.
             p.big("\\sum", 0, 14.4f, 890.5f, 904.5f);
             p.script("\u221E", 3.2f, 11.2f, 887);
             p.script("k", 0, 4, 912);
             p.script("=", 4, 10, 912);
             p.script("0", 10, 14, 912);
             p.add("x", 17, 22.7f);
           },
           "\\sum_{k=0}^{\\infty}x",
           {"\\sum_{k=0}^{\\infty}"}},
          {"display integral: limits beside its ends, the lower one inset under the slant",
           [](Page& p) {
             p.big("\\int", 0, 9.4f, 886.25f, 908.75f);
             p.script("1", 10, 14, 889);
             // The lower limit starts at 5.5, left of the integral's right edge at 9.4, so a test
             // for glyphs wholly to the right of the operator would miss it.
             p.script("\u2212", 5.5f, 11.7f, 910);
             p.script("\u221E", 11.7f, 19.7f, 910);
             p.add("x", 22, 27.7f);
           },
           "\\int_{-\\infty}^{1}x",
           {"\\int_{-\\infty}^{1}"}},
          {"text-style sum: scripts beside it",
           [](Page& p) {
             p.big("\\sum", 0, 10.5f, 892.5f, 902.5f);
             // Both scripts start at the sum's right edge, 10.5, with none above or below it; the
             // result has the same form as for centred limits.
             p.script("n", 10.5f, 15.4f, 895);
             p.script("i", 10.5f, 13.3f, 903);
             p.script("=", 13.3f, 19.4f, 903);
             p.script("1", 19.4f, 23.4f, 903);
             p.add("i", 25.6f, 29);
           },
           "\\sum_{i=1}^{n}i",
           {"\\sum_{i=1}^{n}"}},
          {"lim in roman letters: its limit below",
           [](Page& p) {
             p.add("l", 0, 2.8f, kBaseline, 10, Text);
             p.add("i", 2.8f, 5.5f, kBaseline, 10, Text);
             p.add("m", 5.5f, 13.8f, kBaseline, 10, Text);
             // The three letters are separate glyphs that together span 0 to 13.8. The limit runs
             // from -1.3 to 15.1, beyond the word on both sides, but has the same centre, 6.9.
             p.script("x", -1.3f, 3.2f, 906.2f);
             p.script("\u2192", 3.2f, 11.2f, 906.2f);
             p.script("0", 11.2f, 15.1f, 906.2f);
             p.add("y", 16, 21);
           },
           "\\lim_{x\\to 0}y",
           {"\\lim_{x\\to 0}"}},
          {"a tall closing parenthesis keeps its superscript",
           [](Page& p) {
             p.big("(", 0, 7.3f, 886, 910);
             p.add("a", 7.3f, 12.6f);
             p.big(")", 12.6f, 19.9f, 886, 910);
             // The 2 is gathered into the closing parenthesis, while the opening one stays a glyph
             // of its own. This case runs limits::fold alone, so the pair is not turned into \left
             // and \right.
             p.script("2", 20.4f, 24.4f, 889);
           },
           "(a)^{2}",
           {")^{2}"}},
          // Nothing to gather: the operator stays itself.
          {"a sum without limits",
           [](Page& p) {
             p.big("\\sum", 0, 14.4f, 890.5f, 904.5f);
             p.add("x", 17, 22.7f);
           },
           "\\sum x",
           {}},
          {"a full-size glyph above is no limit, nor a small one far to the right",
           [](Page& p) {
             p.big("\\sum", 0, 14.4f, 890.5f, 904.5f);
             // The baseline is at viewport 886, just above the sum, and the glyph lies within its
             // width, so its size of 10 alone rules it out. The small 2 starts 15.6 to the right
             // of the sum.
             p.add("y", 4, 9, kPageHeight - 886);
             p.script("2", 30, 34, 912);
           },
           std::nullopt,
           {}},
          {"a longer word is no operator name",
           [](Page& p) {
             for (const char* letter : {"l", "i", "m", "i", "t"}) {
               // The position comes from the number of glyphs already on the page, so the letters
               // must be the first ones added. They touch each other and end at 14.
               const float x = 2.8f * static_cast<float>(p.glyphs.size());
               p.add(letter, x, x + 2.8f, kBaseline, 10, Text);
             }
             // It stands where a limit of "lim" would, so a match on the first three letters of
             // the word would wrongly take it in.
             p.script("x", 2, 6.5f, 906.2f);
           },
           std::nullopt,
           {}},
      },
      limits::fold);
}

TEST(TexMathArrays, RowsBetweenTallDelimiters) {
  expect_cases(
      {
          {"a pmatrix of single glyphs, centred on the line's axis",
           [](Page& p) {
             p.add("A", -10.5f, -3);
             p.big("(", 0, 7.3f, 885.5f, 909.5f);
             // The rows at 106 and 94 lie evenly around the main baseline of 100, and the columns
             // are 10 apart. The 'A' ends at -3, left of the parenthesis, and stays outside the
             // matrix.
             p.add("1", 7.3f, 12.3f, 106);
             p.add("2", 22.3f, 27.3f, 106);
             p.add("3", 7.3f, 12.3f, 94);
             p.add("4", 22.3f, 27.3f, 94);
             p.big(")", 27.3f, 34.6f, 885.5f, 909.5f);
           },
           "A\\begin{pmatrix}1 & 2\\\\ 3 & 4\\end{pmatrix}",
           {"\\begin{pmatrix}1 & 2\\\\ 3 & 4\\end{pmatrix}"}},
          {"brackets drawn as a top piece and a bottom piece, a cell left empty",
           [](Page& p) {
             // The two pieces meet at 897.5 and together reach from 879.5 to 915.5. They have to
             // be joined before the height shows three rows between them.
             p.put("\uF8EE", 0, 6.6f, 879.5f, 897.5f, kPageHeight - 879.5f, 10, Extension);
             p.put("\uF8F0", 0, 6.6f, 897.5f, 915.5f, kPageHeight - 897.5f, 10, Extension);
             p.add("a", 6.6f, 11.9f, 112);
             p.add("b", 22.6f, 27, 112);
             // The middle row holds just this glyph. It lines up with the second column at 22.6,
             // so an empty first cell is written before the `&`.
             p.add("d", 22.6f, 27.8f, 100);
             p.add("e", 6.6f, 11.2f, 88);
             p.add("f", 22.6f, 28.1f, 88);
             p.put("\uF8F9", 28.1f, 34.7f, 879.5f, 897.5f, kPageHeight - 879.5f, 10, Extension);
             p.put("\uF8FB", 28.1f, 34.7f, 897.5f, 915.5f, kPageHeight - 897.5f, 10, Extension);
           },
           "\\begin{bmatrix}a & b\\\\  & d\\\\ e & f\\end{bmatrix}",
           {"\\begin{bmatrix}a & b\\\\  & d\\\\ e & f\\end{bmatrix}"}},
          {"cases after a brace alone, up to a wide gap",
           [](Page& p) {
             p.big("\\{", 0, 8, 882.5f, 912.5f);
             p.add("x", 8, 13.7f, 106);
             p.add("1", 31.4f, 36.4f, 106);
             p.add("y", 8, 13, 92);
             p.add("0", 31.4f, 36.4f, 92);
             // Nothing closes a cases block, so a gap has to end it. The columns are 17.7 apart
             // (13.7 to 31.4) and stay together, while the 43.6 from 36.4 to 'z' ends the block
             // and is written as a quad.
             p.add("z", 80, 85);
           },
           "\\begin{cases}x & 1\\\\ y & 0\\end{cases}\\quad z",
           {"\\begin{cases}x & 1\\\\ y & 0\\end{cases}"}},
          {"one row between a tall pair: the pair sized to it",
           [](Page& p) {
             // The pair is 24 high around a single row. With nothing to arrange in rows, it
             // becomes \left and \right instead of an array.
             p.big("\\langle", 0, 4.6f, 886, 910);
             p.add("a", 4.6f, 9.9f);
             p.big("\\rangle", 9.9f, 14.5f, 886, 910);
           },
           "\\left\\langle a\\right\\rangle",
           {"\\left\\langle a\\right\\rangle"}},
          {"tall delimiters of different heights are no pair",
           [](Page& p) {
             p.big("(", 0, 7.3f, 885.5f, 909.5f);
             p.add("1", 7.3f, 12.3f, 106);
             p.add("3", 7.3f, 12.3f, 94);
             // This one is 10 high against 24 for the opening parenthesis, although their middles,
             // 898 and 897.5, nearly agree: the height has to match as well. The two rows then
             // stay apart, so no single formula is expected.
             p.big(")", 12.3f, 19.6f, 893, 903);
           },
           std::nullopt,
           {}},
      },
      arrays::fold);
}

}  // namespace
}  // namespace quorrel::tex_math
