// Lines that hold a display formula, and how they read in Markdown: each a "$$" paragraph of its
// own, its equation number as \tag.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/inline/math_runs.h"
#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "tests/support/markdown_pages.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

using tables::testing::item;
using types::TextItem;

TextItem formula(std::string tex, float x) {
  TextItem it = item("$" + std::move(tex) + "$", x, 60);
  it.isMath = true;
  return it;
}

TEST(DisplayFormula, LinesOfFormulasAndTheirNumbers) {
  const struct {
    const char* name;
    std::vector<TextItem> items;
    std::optional<std::string> markdown;  // as a line renders; none when it is no display
  } cases[] = {
      {"one formula", {formula("\\frac{1}{2}", 200)}, "$$\\frac{1}{2}$$"},
      {"with its number", {formula("x^{2}", 200), item("(3)", 450, 12)}, "$$x^{2} \\tag{3}$$"},
      {"numbered on the left", {item("(2.1a)", 70, 20), formula("x^{2}", 200)}, "$$x^{2} \\tag{2.1a}$$"},
      {"two formulas set apart", {formula("a_{1}", 150), formula("b_{2}", 300)}, "$$a_{1} \\qquad b_{2}$$"},
      {"a word beside it", {item("where", 70, 30), formula("x^{2}", 200)}, std::nullopt},
      {"two numbers", {formula("x^{2}", 200), item("(1)", 400, 12), item("(2)", 450, 12)}, std::nullopt},
      {"brackets without a digit", {formula("x^{2}", 200), item("(a)", 450, 12)}, std::nullopt},
      {"text that looks like TeX", {item("$x^{2}$", 200, 40)}, std::nullopt},
  };
  for (const auto& c : cases) {
    const types::ProjectedLine line = tables::testing::line(c.items);
    const std::optional<DisplayFormula> display = display_formula(line);
    ASSERT_EQ(display.has_value(), c.markdown.has_value()) << c.name;
    if (c.markdown) {
      EXPECT_EQ(render_line_inline(line), *c.markdown) << c.name;
    }
  }
}

// f2-math's displays, each a paragraph of its own between the lines that announce them.
TEST(DisplayFormula, ParagraphsOfTheirOwnInAPdfTeXPage) {
  const std::vector<std::string> pages = zyvocr::testing::markdownPages("review/markdown/f2-math.pdf");
  ASSERT_EQ(pages.size(), 1u);
  const std::string& markdown = pages[0];
  for (const char* block : {"Display sum with limits:\n\n$$\\sum_{k=0}^{\\infty}\\frac{x^{k}}{k!}=e^{x}$$\n\n",
                            "\n\n$$\\int_{0}^{\\pi}\\sin \\theta \\,d\\theta =2$$\n\nSquare root display:\n\n",
                            "A matrix:\n\n$$A=\\begin{pmatrix}1 & 2\\\\ 3 & 4\\end{pmatrix}$$\n\nGreek:"}) {
    EXPECT_NE(markdown.find(block), std::string::npos) << block << "\n" << markdown;
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::inline_md
