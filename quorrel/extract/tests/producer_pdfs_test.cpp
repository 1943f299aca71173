// Text items of PDFs as real producers write them (reportlab, cairo, pango, pdfTeX, PDFium,
// Distiller-style tables), checked against pdftotext, which reads them right.
#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode/convert.h"
#include "pdfium/pdfium.h"
#include "pdfium/probe.h"
#include "quorrel/extract/driver.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

using types::TextItem;

ExtractedPages extract(const std::string& file, ExtractOptions options = {}) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document(zyvocr::testing::testData(file).string());
  return extract_pages_and_images(document, std::nullopt, 1000, false, nullptr, options);
}

std::vector<std::string> texts(const types::Page& page) {
  std::vector<std::string> out;
  for (const TextItem& item : page.textItems) out.push_back(item.text);
  return out;
}

std::map<std::string, int> wordCounts(const std::string& text) {
  std::map<std::string, int> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) ++words[word];
  return words;
}

// `a` minus `b`, word by word with their counts.
std::map<std::string, int> minus(const std::map<std::string, int>& a, const std::map<std::string, int>& b) {
  std::map<std::string, int> out;
  for (const auto& [word, count] : a) {
    const auto found = b.find(word);
    const int left = count - (found == b.end() ? 0 : found->second);
    if (left > 0) out[word] = left;
  }
  return out;
}

// pdftotext's text as the extractor writes it: its bidi embedding marks, which stand between words,
// as spaces, and the quotes
// and dashes folded to ASCII as items fold them.
std::string folded(const std::string& text) {
  std::u32string out;
  for (const char32_t c : zyvocr::base::unicode::toCodePoints(text)) {
    if (c >= 0x202A && c <= 0x202E) {
      out += U' ';
    } else if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) {
      out += U'-';
    } else if (c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x2032) {
      out += U'\'';
    } else if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0x2033) {
      out += U'"';
    } else {
      out += c;
    }
  }
  return zyvocr::base::unicode::fromCodePoints(out);
}

std::string shown(const std::map<std::string, int>& words) {
  std::string out;
  for (const auto& [word, count] : words) out += "'" + word + "' x" + std::to_string(count) + " ";
  return out;
}

// One line set with "10 Tf" and again with "1 Tf" under a matrix scaling by 10 (cm, Tm): the same
// items, sizes as drawn included.
TEST(ProducerPdfs, SizeInTheMatrixGivesTheSameItems) {
  const ExtractedPages pages = extract("review/text/tf.pdf");
  ASSERT_GE(pages.pages.size(), 2U);
  const auto& first = pages.pages[0].textItems;
  const auto& second = pages.pages[1].textItems;
  ASSERT_EQ(texts(pages.pages[0]), std::vector<std::string>{"Scaled 105.19 and 81.17 values"});
  ASSERT_EQ(texts(pages.pages[1]), texts(pages.pages[0]));
  EXPECT_NEAR(second[0].x, first[0].x, 0.01f);
  EXPECT_NEAR(second[0].width, first[0].width, 0.01f);
  EXPECT_NEAR(second[0].fontSize.value_or(0), 10.0f, 0.01f);
  EXPECT_NEAR(second[0].fontHeight.value_or(0), 10.0f, 0.01f);
  EXPECT_EQ(second[0].fontSize, first[0].fontSize);

  const auto cairo = texts(extract("review/text/cairo.pdf").pages.at(0));
  ASSERT_FALSE(cairo.empty());
  const auto words = wordCounts(cairo[0]);
  EXPECT_TRUE(words.contains("3.50") && words.contains("each.")) << cairo[0];
}

// A space PDFium makes up inside a TJ-kerned run has no code of its own.
TEST(ProducerPdfs, GeneratedCharactersHaveNoCode) {
  for (const char* file : {"review/text/latex.pdf", "camelot/population_growth.pdf"}) {
    SCOPED_TRACE(file);
    const auto library = pdfium::Library::init();
    const pdfium::Document document = library.load_document(zyvocr::testing::testData(file).string());
    int generated = 0;
    for (int index = 0; index < document.page_count(); ++index) {
      const pdfium::Page page = document.page(index);
      const pdfium::TextPage text = page.text();
      for (const pdfium::TextChar c : text.chars()) {
        if (!c.is_generated()) continue;
        ++generated;
        EXPECT_EQ(c.char_code(), pdfium::probe::kNoCode) << "character " << c.index();
      }
    }
    EXPECT_GT(generated, 0);
  }
}

// Pages with /Rotate 90, 270 and 180 and text turned by its matrix: each line is one item, read
// along its own direction.
TEST(ProducerPdfs, TurnedPagesAndTextReadAlongTheirDirection) {
  const ExtractedPages pages = extract("review/text/rot-pages.pdf");
  ASSERT_GE(pages.pages.size(), 4U);
  EXPECT_EQ(texts(pages.pages[3]), std::vector<std::string>{"Page turned one eighty"});
  EXPECT_EQ(texts(pages.pages[2]), std::vector<std::string>{"Page turned two seventy"});
  auto first = texts(pages.pages[0]);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"Second line 12.50 and 3.14", "Upright line on a page turned ninety"}));
  const auto second = texts(pages.pages[1]);
  for (const char* line : {"Turned ninety degrees", "Upside down text", "Turned two seventy"}) {
    EXPECT_NE(std::find(second.begin(), second.end(), line), second.end()) << line;
  }
}

// The paper turned a half and a quarter turn: PDFium hands each turned line's pieces over out of
// reading order (the last first, or a piece on a line of its own); the pieces are joined again, so
// the items hold the upright paper's words, kerned words and the formula whole.
TEST(ProducerPdfs, TurnedPapersGiveTheUprightPapersWords) {
  const auto wordsOf = [](const ExtractedPages& pages) {
    std::string all;
    for (const TextItem& item : pages.pages.at(0).textItems) all += item.text + "\n";
    return wordCounts(all);
  };
  const std::map<std::string, int> upright = wordsOf(extract("review/reading-order/paper.pdf"));
  for (const char* file : {"review/reading-order/paper-r180.pdf", "review/reading-order/paper-r90.pdf"}) {
    SCOPED_TRACE(file);
    const ExtractedPages turned = extract(file);
    const std::map<std::string, int> words = wordsOf(turned);
    EXPECT_EQ(shown(minus(words, upright)), "");
    EXPECT_EQ(shown(minus(upright, words)), "");
    const std::vector<std::string> items = texts(turned.pages.at(0));
    for (const char* line : {"Reading Order in Two Column Papers", "Institute of Text Layout", "E = mc2",
                             "Documents set in two columns are common"}) {
      EXPECT_NE(std::find(items.begin(), items.end(), line), items.end()) << line;
    }
  }
}

// A full-page scan on a /Rotate 90 page is the page's background, as on an upright page.
TEST(ProducerPdfs, FullPageScanOnAQuarterTurnedPageIsNoFigure) {
  const ExtractedPages pages = extract("ocrmypdf/rotated_skew.pdf");
  ASSERT_EQ(pages.pages.size(), 1U);
  EXPECT_TRUE(pages.pages[0].imageRefs.empty()) << pages.pages[0].imageRefs.size();
}

// Our words equal pdftotext's, order aside. Listed differences are explained where they stand.
TEST(ProducerPdfs, WordsEqualPdftotexts) {
  struct Case {
    const char* file;
    std::map<std::string, int> onlyOurs = {};
    std::map<std::string, int> onlyTheirs = {};
  };
  const std::vector<Case> cases = {
      {"camelot/column_span_1.pdf"},
      {"camelot/twotables_2.pdf"},
      {"camelot/population_growth.pdf"},
      // A dot leader is an item of its own; a footnote marker set close to its word stays in it
      // ("Level14", "Years15)"), where pdftotext cuts the raised digits off.
      {"camelot/missing_values.pdf",
       {{std::string(64, '.'), 1}, {std::string(75, '.'), 1}, {std::string(80, '.'), 1}, {"Female", 1},
        {"Male", 1}, {"anaemia", 1}, {"Level14", 1}, {"Years15)", 4}},
       {{"Female" + std::string(64, '.'), 1}, {"Male" + std::string(80, '.'), 1},
        {"anaemia" + std::string(75, '.'), 1}, {"Level", 1}, {"14", 1}, {"Years", 4}, {"15", 4}, {")", 4}}},
      {"camelot/m27.pdf"},
      {"review/text/tf.pdf"},
      {"review/text/cairo.pdf"},
      // TeX draws an accent as a glyph of its own over the letter; pdftotext composes the two, the
      // items keep both characters. Formulas with scripts or fractions come as TeX items, the
      // display integral whole with both its limits and the thin space before dx; pdftotext gives
      // their characters.
      {"review/text/latex.pdf",
       {{"caf\u00B4e", 1}, {"na\u00A8\u0131ve", 1}, {"r\u00B4esum\u00B4e.", 1}, {"$E=mc^{2}$", 1},
        {"$\\int_{0}^{1}x^{2}\\,dx=\\frac{1}{3}$", 1}},
       {{"cafe\u0301", 1}, {"na\u0131\u0308ve", 1}, {"re\u0301sume\u0301.", 1}, {"x2", 1}, {"0", 1}, {"1", 2},
        {"3", 1}, {"=", 2}, {"E", 1}, {"Z", 1}, {"dx", 1}, {"mc2", 1}}},
      {"review/text/rtl.pdf"},
      // pdftotext breaks the 45-degree line into pieces; its item reads whole.
      {"review/text/rot-pages.pdf",
       {{"Diagonal", 1}, {"text", 1}, {"at", 1}, {"45", 1}},
       {{"5", 1}, {"D", 1}, {"ex", 1}, {"go", 1}, {"ia", 1}, {"lt", 1}, {"na", 1}, {"t4", 1}, {"ta", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = zyvocr::testing::testData(c.file).string();
    const auto peer = zyvocr::testing::runProgram("/usr/bin/pdftotext", {path, "-"});
    ASSERT_EQ(peer.exitStatus, 0) << peer.stderrText;
    std::string ours;
    for (const types::Page& page : extract(c.file).pages) {
      for (const TextItem& item : page.textItems) ours += item.text + "\n";
    }
    const auto mine = wordCounts(ours);
    const auto theirs = wordCounts(folded(peer.stdoutText));
    EXPECT_EQ(minus(mine, theirs), c.onlyOurs) << "only ours: " << shown(minus(mine, theirs));
    EXPECT_EQ(minus(theirs, mine), c.onlyTheirs) << "only pdftotext's: " << shown(minus(theirs, mine));
  }
}

}  // namespace
}  // namespace quorrel::extract
