// Formulas of a TeX article, set by pdflatex in a temporary folder, as extraction gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

// Each formula stands between words of ordinary text, so the text on both sides shows whether any
// of its characters were printed twice. The plain sum and the footnote are the counterexamples
// that must not become math. The empty page style keeps a page number out of the expected text.
constexpr const char* kArticle = R"(\documentclass{article}
\usepackage{amsmath,amssymb}
\pagestyle{empty}
\begin{document}
Squares $x_i^2$ add up.
A ratio $\frac{a+b}{c}$ follows.
A root $\sqrt{x+1}$ here.
Membership $\alpha\in\mathbb{R}$ holds.
An estimate $\hat{x}$ is made.
A segment $\overline{AB}$ is drawn.
A sum $a+b$ stays text.
A note\footnote{Only a note.} ends it.
\end{document}
)";

TEST(TexArticle, FormulasComeAsTexAndTheirCharactersOnlyOnce) {
  const auto dir = zyvocr::base::tempfile::TempDir::create("tex-article");
  zyvocr::testing::writeFile(dir / "article.tex", kArticle);
  zyvocr::testing::RunOptions run;
  // Nonstop mode keeps pdflatex from waiting for input, and halting on an error gives the non-zero
  // exit status asserted below. The relative file name resolves in the working directory, where
  // article.pdf is written too.
  run.args = {"-interaction=nonstopmode", "-halt-on-error", "article.tex"};
  run.workingDirectory = dir.path();
  const auto latex = zyvocr::testing::runProgram("/usr/bin/pdflatex", run);
  ASSERT_EQ(latex.exitStatus, 0) << latex.stdoutText;

  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document((dir / "article.pdf").string());
  const ExtractedPages pages = extract_pages_and_images(document, std::nullopt, 1000, false, nullptr, {});
  ASSERT_EQ(pages.pages.size(), 1u);
  std::vector<std::string> math;
  std::string text;
  for (const types::TextItem& item : pages.pages[0].textItems) {
    if (item.isMath) {
      math.push_back(item.text);
    } else {
      // The newline after each item makes the expected string pin the item boundaries as well as
      // the characters.
      text += item.text + "\n";
    }
  }
  // The TeX is rebuilt from the drawn page, so it is normalised rather than copied: x_i^2 comes
  // back with braces around both scripts.
  EXPECT_EQ(math, (std::vector<std::string>{"$x_{i}^{2}$", "$\\frac{a+b}{c}$", "$\\sqrt{x+1}$",
                                            "$\\alpha \\in \\mathbb{R}$", "$\\hat{x}$", "$\\overline{AB}$"}));
  // What shows no structure stays ordinary text, the footnote mark with its word; no character of
  // a formula is printed again.
  EXPECT_EQ(text,
            "Squares\nadd up. A ratio\nfollows. A root\nhere. Membership\nholds. An estimate\nis made. A segment\n"
            "is drawn. A sum a + b\nstays text. A note1\nends it.\n1Only\na note.\n");
}

}  // namespace
}  // namespace quorrel::extract
