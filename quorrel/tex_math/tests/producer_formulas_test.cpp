// The formulas pdfTeX pages give, against the TeX their authors wrote: equal up to what TeX itself
// ignores (spaces between tokens, braces around a single-token script).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "tests/support/testdata.h"

namespace quorrel::tex_math {
namespace {

namespace unicode = zyvocr::base::unicode;

// The tokens of a TeX text: control words, control symbols and single characters; white space
// dropped, and the braces around a script of one token.
std::vector<std::string> tokens(std::string_view tex) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < tex.size();) {
    const char c = tex[at];
    if (c == ' ') {
      ++at;
    } else if (c == '\\' && at + 1 < tex.size()) {
      std::size_t end = at + 1;
      while (end < tex.size() && ((tex[end] >= 'a' && tex[end] <= 'z') || (tex[end] >= 'A' && tex[end] <= 'Z'))) ++end;
      if (end == at + 1) ++end;
      out.emplace_back(tex.substr(at, end - at));
      at = end;
    } else {
      const std::size_t start = at;
      unicode::decodeUTF8(tex, at);
      out.emplace_back(tex.substr(start, at - start));
    }
  }
  for (std::size_t k = 0; k + 3 < out.size(); ++k) {
    if ((out[k] == "^" || out[k] == "_") && out[k + 1] == "{" && out[k + 3] == "}") {
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(k) + 3);
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    }
  }
  return out;
}

// The TeX of the formula items of every page, without their dollar signs.
std::vector<std::string> formulas(const std::string& file) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document(zyvocr::testing::testData(file).string());
  const extract::ExtractedPages pages =
      extract::extract_pages_and_images(document, std::nullopt, 10, false, nullptr, {});
  std::vector<std::string> out;
  for (const types::Page& page : pages.pages) {
    for (const types::TextItem& item : page.textItems) {
      if (item.isMath) out.push_back(item.text.substr(1, item.text.size() - 2));
    }
  }
  return out;
}

TEST(ProducerFormulas, TheTeXTheAuthorsWrote) {
  const struct {
    const char* file;
    std::vector<std::string> written;  // in page order: line by line, left to right
  } cases[] = {
      // Unselected formulas ("\alpha+\beta=\gamma", "Greek: \lambda \le \mu") stay page text.
      {"review/markdown/f2-math.pdf",
       {"\\frac{a+b}{c}", "\\sqrt{x+1}", "x_i^2", "\\sum_{i=1}^{n} i", "\\int_0^1 f(x)\\,dx", "\\frac{1}{1+e^{-x}}",
        "\\sum_{k=0}^{\\infty} \\frac{x^k}{k!} = e^x", "\\int_{0}^{\\pi} \\sin\\theta \\, d\\theta = 2",
        "\\sqrt{a^2+b^2}", "A = \\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}"}},
      {"review/text/latex.pdf", {"E=mc^2", "\\int_0^1 x^2\\,dx = \\frac{1}{3}"}},
      {"review/markdown/math-display.pdf",
       {"\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1", "\\prod_{i=1}^{n} a_i",
        "\\bigcup_{k=1}^{m} A_k \\quad \\int_{a}^{b} f(x)\\,dx",
        "B = \\begin{bmatrix} a & b & c \\\\ d & e & f \\\\ g & h & i \\end{bmatrix}",
        "\\det \\begin{vmatrix} x & y \\\\ z & w \\end{vmatrix} = xw - yz",
        "\\begin{pmatrix} 1 & 0 & 0 & 0 \\\\ 0 & 1 & 0 & 0 \\\\ 0 & 0 & 1 & 0 \\\\ 0 & 0 & 0 & 1 \\end{pmatrix}",
        "|x| = \\begin{cases} x & x \\geq 0 \\\\ -x & x < 0 \\end{cases}",
        "\\sum_{i=1}^{m} \\left( \\frac{a_i - b_i}{\\sigma_i} \\right)^2 + \\lambda \\|x\\|_1",
        "v = \\begin{pmatrix} v_1 \\\\ v_2 \\end{pmatrix},", "\\max_{1 \\leq j \\leq n} |c_j| ."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> made = formulas(c.file);
    ASSERT_EQ(made.size(), c.written.size()) << testing::PrintToString(made);
    for (std::size_t k = 0; k < made.size(); ++k) EXPECT_EQ(tokens(made[k]), tokens(c.written[k])) << made[k];
  }
}

// The big parentheses of a matrix are glyph codes 0x12 and 0x13 of the extension font: folded into
// the matrix, none reaches the page text.
TEST(ProducerFormulas, NoControlCharacterReachesThePageText) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document =
      library.load_document(zyvocr::testing::testData("review/markdown/f2-math.pdf").string());
  const extract::ExtractedPages pages =
      extract::extract_pages_and_images(document, std::nullopt, 10, false, nullptr, {});
  for (const types::Page& page : pages.pages) {
    for (const types::TextItem& item : page.textItems) {
      for (const char32_t c : unicode::toCodePoints(item.text)) EXPECT_FALSE(unicode::isControl(c)) << item.text;
    }
  }
}

}  // namespace
}  // namespace quorrel::tex_math
