/*
 * Checks how a line of glyphs is split into formulas, using lines built by hand. `Line` places
 * glyphs from left to right, and its `formulas` runs `formula_runs` over them and joins the texts
 * of each run, so a table row pairs a layout with the strings expected from it. The last test
 * takes one step alone, `draw_in_operators`, and compares its flags with those of a plain
 * reference version on random lines.
 */
#include "quorrel/tex_math/runs.h"

#include <gtest/gtest.h>

#include <random>

#include "quorrel/tex_math/encodings.h"

namespace quorrel::tex_math {
namespace {

using enum FontRole;

// One line, glyphs placed left to right; a glyph is 5 wide unless said otherwise.
struct Line {
  std::vector<G> glyphs;
  // Right edge of the last glyph. Each gap is measured from it, so `math("x", 0).math("y", 20)`
  // puts x at 0 to 5 and y at 25 to 30.
  float x = 0;

  Line& add(std::string text, float gap, float size = 10, float baseline = 100, FontRole role = Text,
            std::string font = "CMR") {
    G g;
    g.text = std::move(text);
    g.font = std::move(font);
    g.size = size;
    g.baseline = baseline;
    g.x0 = x + gap;
    g.x1 = g.x0 + 5;
    g.role = role;
    x = g.x1;
    glyphs.push_back(std::move(g));
    return *this;
  }
  Line& math(std::string text, float gap) { return add(std::move(text), gap, 10, 100, Italic, "CMMI"); }
  // Baselines are measured upward, so 104 against the usual 100 raises the mark, and size 6
  // against 10 makes it small: a superscript in a text font.
  Line& mark(std::string text, float gap) { return add(std::move(text), gap, 6, 104); }
  Line& word(std::string_view letters, float gap) {
    for (const char c : letters) {
      add(std::string(1, c), gap);
      gap = 0;
    }
    return *this;
  }

  std::vector<std::string> formulas() const {
    GlyphList line(glyphs.size());
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = i;
    std::vector<std::string> out;
    for (const GlyphList& formula : formula_runs(glyphs, line)) {
      std::string text;
      for (const std::size_t index : formula) text += glyphs[index].text;
      out.push_back(text);
    }
    return out;
  }
};

using Texts = std::vector<std::string>;

// The second argument matters for the comma: refused with true, accepted with false. The rows
// below agree, where a comma continues marks but starts none.
TEST(TexMathRuns, MarkersAreSingleDigitsAndDaggers) {
  EXPECT_TRUE(is_marker("7", true));
  EXPECT_TRUE(is_marker("\u2020", true));
  EXPECT_TRUE(is_marker("*", true));
  EXPECT_FALSE(is_marker(",", true));
  EXPECT_TRUE(is_marker(",", false));
  EXPECT_FALSE(is_marker("12", false));
  EXPECT_FALSE(is_marker("", false));
  EXPECT_FALSE(is_marker("a", false));
}

TEST(TexMathRuns, FootnoteMarks) {
  struct Case {
    const char* name;
    Line line;
    Texts formulas;
  };
  // The `x` 100 away puts a math glyph on the line well clear of the mark, so the expected list
  // shows whether the mark itself was left out. After `word` the 1 is dropped; after `sin` it
  // stays and gives `sin1`.
  const Case cases[] = {
      {"after a word", Line().word("word", 0).mark("1", 0.5f).math("x", 100), {"x"}},
      {"after an operator name", Line().word("sin", 0).mark("1", 0.5f).math("x", 100), {"sin1", "x"}},
      {"followed by a parenthesis",
       Line().word("word", 0).mark("*", 1.5f).add("(", 1).math("x", 0).add(")", 0),
       {"*(x)"}},
      {"a comma continues marks",
       Line().word("word", 0).mark("1", 0.5f).mark(",", 0).mark("2", 0).math("x", 100),
       {"x"}},
      {"but starts none", Line().word("word", 0).mark(",", 1.5f).mark("2", 0).math("x", 100), {",2", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line.formulas(), c.formulas) << c.name;
}

TEST(TexMathRuns, WordsOperatorsAndCuts) {
  struct Case {
    const char* name;
    Line line;
    Texts formulas;
  };
  // The two rows 0.7m apart share one layout: a gap of 7 in a line whose math glyphs have size 10.
  // Between digits it cuts, giving `x1` and `2y`; between letters it does not, giving `xaby`.
  const Case cases[] = {
      {"bold letter after math", Line().math("x", 0).add("v", 1, 10, 100, Text, "CMBX"), {"xv"}},
      {"roman letter after math", Line().math("x", 0).add("v", 1), {"x"}},
      {"equals between math", Line().math("x", 1).add("=", 1).math("y", 1), {"x=y"}},
      {"full stop after math", Line().math("x", 0).add(".", 1), {"x"}},
      {"comma between math", Line().math("x", 0).add(",", 1).math("y", 1), {"x,y"}},
      {"2m apart", Line().math("x", 0).math("y", 20), {"x", "y"}},
      {"text digits 0.7m apart", Line().math("x", 0).add("1", 0, 8).add("2", 7, 8).math("y", 0), {"x1", "2y"}},
      {"text letters 0.7m apart", Line().math("x", 0).add("a", 0, 8).add("b", 7, 8).math("y", 0), {"xaby"}},
      {"unmatched brackets at the ends", Line().add(")", 0).math("x", 1).add("(", 1), {"x"}},
      {"a parenthesis closed by a bracket", Line().add("(", 0).math("x", 1).add("]", 1), {"(x]"}},
      {"text only", Line().add("a", 0, 6).add("b", 0, 6).word("cd", 3), {}},
      {"one text glyph", Line().add("a", 0, 6).math("x", 50), {"x"}},
      {"empty", Line(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line.formulas(), c.formulas) << c.name;
}

// The rule as written: passes over the line until one changes nothing.
void draw_in_by_passes(const std::vector<G>& glyphs, std::vector<std::uint8_t>& flags) {
  const std::u32string signs = U"0123456789()[]{}=+-\u2212,;:!/|.'<>*\u2032";
  const auto sign = [&](const G& g) {
    const std::optional<char32_t> c = single_char(g.text);
    return c && signs.find(*c) != std::u32string::npos;
  };
  const std::size_t n = glyphs.size();
  // This ends because flags only go from 0 to 1. A set flag can only help its neighbours, so the
  // final flags do not depend on the order of visits, which is why a worklist must reach the same
  // result.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (flags[i] || !sign(glyphs[i])) continue;
      const float s = glyphs[i].size;
      const bool left = i > 0 && flags[i - 1] && glyphs[i].x0 - glyphs[i - 1].x1 < 0.6f * s;
      const bool right = i + 1 < n && flags[i + 1] && glyphs[i + 1].x0 - glyphs[i].x1 < 0.6f * s;
      // A stop joins only a formula on its right: next to a flagged x on the left, `=` is drawn
      // in, but `.` waits for a flagged glyph after it.
      const bool stop = std::string_view(".,;:").find(glyphs[i].text) != std::string_view::npos;
      if (right || (left && !stop)) {
        flags[i] = 1;
        changed = true;
      }
    }
  }
}

TEST(TexMathRuns, OperatorWorklistEqualsRepeatedPasses) {
  std::mt19937 random(76);
  const char* texts[] = {"1", "(", "=", ".", ",", ":", "x", "a", "\u2212", ""};
  // Gaps run from 0 to 8 and sizes from 4 to 11, so the limit of 0.6 of the size lies between 2.4
  // and 6.6 and both near and far neighbours occur.
  for (int round = 0; round < 1000; ++round) {
    Line line;
    const std::size_t n = 1 + random() % 40;
    std::vector<std::uint8_t> flags(n);
    for (std::size_t i = 0; i < n; ++i) {
      line.add(texts[random() % std::size(texts)], static_cast<float>(random() % 9),
               static_cast<float>(4 + random() % 8));
      flags[i] = random() % 3 == 0;
    }
    GlyphList indices(n);
    for (std::size_t i = 0; i < n; ++i) indices[i] = i;
    // Copied before `draw_in_operators` changes `flags` in place, since both versions must start
    // from the same flags.
    std::vector<std::uint8_t> expected = flags;
    draw_in_by_passes(line.glyphs, expected);
    draw_in_operators(line.glyphs, indices, flags);
    ASSERT_EQ(flags, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace quorrel::tex_math
