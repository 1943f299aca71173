// The Markdown of documents made by real producers (pdflatex, LibreOffice, groff, tesseract, and
// the hostile files), read back as a viewer reads it: rendered by cmark-gfm. Per file it states
// what a correct conversion gives (tests/data/README.md, review/markdown): at most 2% of
// pdftotext's words lost, the headings, table rows and cells, list items, paragraphs and links the
// document has, and no heading, quote, list, link or image that page text made.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"
#include "tests/support/words_kept.h"

namespace {

namespace testing = zyvocr::testing;

constexpr double kMostWordsLost = 0.02;

// qprobe markdown; a whole parse to Markdown (office documents go through LibreOffice); the same
// with OCR.
enum class Through { Markdown, Parse, OcrParse };

struct Fixture {
  const char* file;  // under tests/data
  Through through = Through::Markdown;
  // Counts in the HTML; unset ones are not checked.
  std::optional<int> headings = std::nullopt;
  std::optional<int> tableRows = std::nullopt;
  std::optional<int> tableCells = std::nullopt;
  std::optional<int> listItems = std::nullopt;
  std::optional<int> paragraphs = std::nullopt;
  int links = 0;  // only link annotations make links
  // Formulas are written as TeX, so the words pdftotext reads in them ("a2", "dθ") are not seen as
  // such; a formula row states its formulas whole in `formulas` and allows for their words here.
  double mostWordsLost = kMostWordsLost;
  std::vector<std::string> html = {};    // fragments the HTML holds
  std::vector<std::string> absent = {};  // texts a reader must not see (running headers, footers)
  // Contents entries (title, page number): each a paragraph or list item of its own, the title, its
  // leader dots and its page number, styled or not.
  std::vector<std::pair<std::string, std::string>> contents = {};
  // TeX formulas the Markdown holds as they stand: a math-aware viewer reads them before Markdown's
  // backslash escapes, which cmark-gfm would apply to "\," and "\\".
  std::vector<std::string> formulas = {};
  // Page text that looks like Markdown or HTML: every line pdftotext reads is seen as it stands
  // (white space aside), but for the numbered lines in `listed`, which read as list items.
  bool hostile = false;
  std::vector<std::string> listed = {};
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.file; }

const Fixture kFixtures[] = {
    {.file = "review/markdown/f1-structure.pdf", .headings = 6, .tableRows = 7, .listItems = 10,
     .html = {"Recordings from the southern stations were excluded.",
              "<li>Wind speed, with two sub-cases:\n<ul>\n<li>sustained wind</li>\n<li>gusts above twenty "
              "knots</li>\n</ul>\n</li>\n<li>Relative humidity</li>\n</ul>",
              "<li>Validate them:\n<ul>\n<li>(a) check timestamps</li>\n<li>(b) check units</li>\n</ul>\n</li>\n"
              "<li>Publish the summary</li>\n</ol>"},
     .absent = {"Audit Quarterly Review", "Page 1", "Page 2"}},
    // 12 of its 78 pdftotext words are formula glyphs (a2 b2 dθ ex p pn r1 x2i xk z θ π).
    {.file = "review/markdown/f2-math.pdf", .mostWordsLost = 0.16, .html = {"<p>Greek: λ ≤ µ and "},
     .formulas = {"$$\\frac{1}{1+e^{-x}}$$", "$$\\sum_{k=0}^{\\infty}\\frac{x^{k}}{k!}=e^{x}$$",
                  "$$\\int_{0}^{\\pi}\\sin \\theta \\,d\\theta =2$$", "$$\\sqrt{a^{2}+b^{2}}$$",
                  "$$A=\\begin{pmatrix}1 & 2\\\\ 3 & 4\\end{pmatrix}$$", "$\\sum_{i=1}^{n}i$",
                  "$\\int_{0}^{1}f(x)\\,dx$", "$\\frac{a+b}{c}$", "$x_{i}^{2}$"}},
    {.file = "review/markdown/f4-flow.pdf", .headings = 3, .paragraphs = 4,
     .html = {"whenever automated procedures flagged questionable values."}, .absent = {"Northern Survey Report"}},
    {.file = "review/markdown/f4-rot90.pdf", .headings = 3, .paragraphs = 4,
     .html = {"whenever automated procedures flagged questionable values."}, .absent = {"Northern Survey Report"}},
    {.file = "review/markdown/f5-writer.pdf", .headings = 6, .tableCells = 12, .listItems = 8,
     .html = {"Project Overview", "Budget Allocation"}, .absent = {"Page 1 of", "Page 2 of", "Page 3 of"},
     .contents = {{"Project Overview", "2"},
                  {"Goals and Constraints", "2"},
                  {"Delivery Timeline", "2"},
                  {"Budget Allocation", "3"},
                  {"Quarterly Figures", "3"}}},
    {.file = "review/markdown/f6-groff.pdf",
     .html = {"<pre><code>for f in *.csv; do\n    convert &quot;$f&quot; &gt; &quot;${f%.csv}.txt&quot;\ndone\n"}},
    {.file = "review/markdown/f7-hostile.pdf", .headings = 1, .listItems = 0, .hostile = true},
    {.file = "review/markdown/f8-blocksyntax.pdf", .headings = 0, .tableRows = 0, .listItems = 0, .hostile = true},
    {.file = "review/markdown/f9-links.pdf", .links = 2,
     .html = {"<a href=\"https://example.com/a_b(c)\">the site</a>", "<a href=\"mailto:x@example.com\">mail</a>"}},
    {.file = "review/markdown/f10-link.pdf", .links = 1,
     .html = {"<a href=\"https://example.com/guide\">installation guide</a>"}},
    {.file = "review/markdown/lk.pdf", .links = 2,
     .html = {"<a href=\"https://example.com/guide\">installation guide</a>",
              "<a href=\"https://example.org/x_y\">https://example.org/x_y</a>"}},
    // One table per page, each under the heading row the page repeats: 5 heading rows and 120 rows.
    {.file = "review/markdown/f11-longtable.pdf", .tableCells = 375,
     .html = {"<th>Product</th>", "<th>Stock</th>", "<th>Price</th>"}},
    // A ruled table whose heading row the page's regions set apart from its body rows.
    {.file = "review/tables/stroked_2col.pdf", .headings = 0, .html = {"<th>Step</th>", "<th>What to do</th>"}},
    {.file = "review/markdown/f13-styles.pdf",
     .html = {"<strong>bold words</strong>", "<em>italic words</em>", "<del>struck words</del>",
              "<code>mono_code()</code>"}},
    {.file = "review/markdown/bf.pdf",
     .html = {"<strong>bold words</strong>", "<em>emphasised words</em>", "<code>code_words</code>"}},
    // The page's header line stands on its own above the three paragraphs (one page: nothing
    // repeats to show it is a running header, and its words are the page's).
    {.file = "review/markdown/f14-paras.pdf", .paragraphs = 4, .html = {"<p>Acme Corporation Internal Plan</p>"}},
    {.file = "review/markdown/exam-geo.pdf", .headings = 4, .absent = {"Page 1"}},
    {.file = "review/markdown/t20-a4paper.pdf", .headings = 40, .absent = {"Long Report", "Page 1", "Page 40"}},
    {.file = "review/markdown/hr.pdf",
     .html = {"<hr />", "<p>Second paragraph below the rule, with an underlined phrase inside it.</p>",
              "<pre><code class=\"language-python\">def f(x):\n    return x + 1\n</code></pre>"}},
    {.file = "review/markdown/toc.pdf",
     .contents = {{"1 Introduction to the subject", "2"},
                  {"1.1 Background material", "2"},
                  {"1.2 Related approaches", "2"},
                  {"2 Methods used here", "3"},
                  {"2.1 Data collection", "3"}}},
    {.file = "review/markdown/book-contents.pdf", .listItems = 6,
     .html = {"<li>(b) Lettered two\n<ul>\n<li>i. Roman one</li>\n<li>ii. Roman two</li>\n</ul>\n</li>\n</ul>\n</li>\n"
              "<li>Second item</li>\n</ol>",
              "<pre><code>int main() {\n    if (x) {\n        return 1;\n    }\n    return 0;\n}\n</code></pre>"},
     .contents = {{"Preface", "iii"},
                  {"1 The first chapter with a rather long title that will certainly wrap onto a second line in the "
                   "contents",
                   "1"},
                  {"1.1 Opening remarks", "1"},
                  {"2.1.1 Details", "3"},
                  {"A Extra material", "5"}}},
    {.file = "review/markdown/ocr-phototest.pdf", .paragraphs = 2},
    {.file = "review/hostile/markdown-injection.pdf", .headings = 0, .listItems = 1, .links = 3, .hostile = true,
     .listed = {"1. one"}},
    {.file = "review/hostile/markdown-text-links.pdf", .headings = 0, .listItems = 0, .hostile = true},
    // A contents entry that begins "Page 2" is no page label.
    {.file = "ocrmypdf/tagged.pdf", .headings = 3, .tableRows = 3, .html = {"<p>Page 2 Heading....."}},
    {.file = "../../samples/sample.pdf"},
    // A Type3 font without Unicode mapping: pdftotext reads control characters.
    {.file = "ocrmypdf/type3_font_nomapping.pdf"},
    // A scan without a text layer: nothing to show without OCR, its recognised text as paragraphs
    // with it; never an empty fence.
    {.file = "ocrmypdf/c02-22.pdf", .headings = 0, .paragraphs = 0},
    {.file = "ocrmypdf/c02-22.pdf", .through = Through::OcrParse, .headings = 0, .tableRows = 0, .listItems = 0,
     .html = {"Who dah?"}},
    {.file = "review/markdown/memo.docx", .through = Through::Parse, .headings = 1, .tableRows = 3,
     .tableCells = 6, .listItems = 2, .html = {"<th>Region</th>"}},
    {.file = "review/markdown/sheet.xlsx", .through = Through::Parse, .tableRows = 4, .tableCells = 12,
     .html = {"<th>Fruit</th>", "<td>Banana</td>"}},
};

std::string withoutSpaces(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') out += c;
  }
  return out;
}

testing::ProgramResult runQprobe(std::vector<std::string> args) {
  testing::RunOptions options;
  options.args = std::move(args);
  return testing::runProgram(quorrel::pdfium::testing::qprobePath(), options);
}

// The section of a `qprobe parse` listing that follows `title`, its lines written "| text".
std::string listedSection(const std::string& listing, std::string_view title) {
  std::string out;
  const auto start = listing.find("\n" + std::string(title) + "\n");
  if (start == std::string::npos) return out;
  std::size_t at = start + title.size() + 2;
  while (at < listing.size() && listing[at] == '|') {
    const std::size_t end = std::min(listing.find('\n', at), listing.size());
    out.append(listing, std::min(at + 2, end), end - std::min(at + 2, end)).append("\n");
    at = end + 1;
  }
  return out;
}

struct Converted {
  std::string markdown;
  testing::WordCounts reference;
};

// The document's Markdown, and the words it must keep: pdftotext's words of a PDF, the words of the
// parse's own page text for an office document or a scan (where pdftotext has nothing to read).
std::optional<Converted> convert(const Fixture& fixture) {
  const std::string path = testing::testData(fixture.file).string();
  Converted out;
  if (fixture.through == Through::Markdown) {
    const auto run = runQprobe({"markdown", path});
    EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
    const auto reference = testing::pdftotextWords(path);
    if (!reference) {
      ADD_FAILURE() << "pdftotext is missing or failed (Debian package poppler-utils)";
      return std::nullopt;
    }
    out.markdown = run.stdoutText;
    out.reference = *reference;
    return out;
  }
  std::vector<std::string> args{"parse", path, "--set", "output_format=markdown", "--set", "quiet=true"};
  if (fixture.through == Through::OcrParse) args.push_back("--ocr");
  const auto run = runQprobe(args);
  EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
  out.markdown = listedSection(run.stdoutText, "document markdown");
  std::vector<std::string> pages;
  for (std::size_t at = 0; (at = run.stdoutText.find("\ngrid text\n", at)) != std::string::npos; ++at) {
    pages.push_back(listedSection(run.stdoutText.substr(at), "grid text"));
  }
  out.reference = testing::pageTextWords(pages);
  return out;
}

class MarkdownFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(MarkdownFixtures, ReadsAsTheDocument) {
  const Fixture& fixture = GetParam();
  const auto converted = convert(fixture);
  if (!converted) return;
  const std::string& markdown = converted->markdown;
  const auto html = testing::markdownToHtml(markdown);
  ASSERT_TRUE(html) << "cmark-gfm is missing or failed (Debian package cmark-gfm)";
  const std::string seen = testing::htmlText(*html);
  SCOPED_TRACE("Markdown:\n" + markdown);

  const testing::WordsKept kept = testing::wordsKept(converted->reference, testing::countWords(seen));
  EXPECT_LE(1.0 - kept.share(), fixture.mostWordsLost)
      << kept.kept << " of " << kept.total << " words kept; lost: " << testing::describe(kept.lost);

  const auto expect_count = [](const std::optional<int>& wanted, int found, const char* what) {
    if (wanted) {
      EXPECT_EQ(found, *wanted) << what;
    }
  };
  expect_count(fixture.headings, testing::countHeadings(*html), "headings");
  expect_count(fixture.tableRows, testing::countTags(*html, "tr"), "table rows");
  expect_count(fixture.tableCells, testing::countTags(*html, "td") + testing::countTags(*html, "th"), "table cells");
  expect_count(fixture.listItems, testing::countTags(*html, "li"), "list items");
  expect_count(fixture.paragraphs, testing::countTags(*html, "p"), "paragraphs");
  EXPECT_EQ(testing::countTags(*html, "a"), fixture.links) << "links";
  EXPECT_EQ(testing::countTags(*html, "img"), 0) << "images";
  EXPECT_EQ(testing::countTags(*html, "blockquote"), 0) << "quotes";
  EXPECT_EQ(html->find("<code class=\"language-text\">\n</code>"), std::string::npos) << "an empty fence";
  EXPECT_EQ(html->find("<code class=\"language-text\"></code>"), std::string::npos) << "an empty fence";
  for (const std::string& fragment : fixture.html) EXPECT_NE(html->find(fragment), std::string::npos) << fragment;
  for (const std::string& formula : fixture.formulas) {
    EXPECT_NE(markdown.find(formula), std::string::npos) << formula;
  }
  for (const std::string& text : fixture.absent) EXPECT_EQ(seen.find(text), std::string::npos) << text;
  for (const auto& [title, number] : fixture.contents) {
    const std::string tag = R"((?:</?(?:strong|em)>)*)";
    const std::regex entry("<(p|li)>" + tag + std::regex_replace(title, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           "(?:" + tag + "[ .])*" + tag + number + tag + "</(p|li)>");
    EXPECT_TRUE(std::regex_search(*html, entry)) << "contents entry: " << title << " ... " << number;
  }

  const bool controls = std::any_of(markdown.begin(), markdown.end(), [](char c) {
    return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F;
  });
  EXPECT_FALSE(controls) << "control characters";
  EXPECT_EQ(markdown.find("\xC2\x88"), std::string::npos) << "a C1 control";

  if (fixture.hostile) {
    // Every line of the page text is seen as it stands: nothing of it became Markdown or HTML.
    const auto text = testing::runProgram("/usr/bin/pdftotext", {testing::testData(fixture.file).string(), "-"});
    const std::string reader = withoutSpaces(seen);
    std::size_t from = 0;
    const std::string& lines = text.stdoutText;
    while (from < lines.size()) {
      const std::size_t end = std::min(lines.find_first_of("\n\f", from), lines.size());
      const std::string_view raw = std::string_view(lines).substr(from, end - from);
      from = end + 1;
      const std::string line = withoutSpaces(raw);
      if (line.empty() || line.starts_with("Page") || line == "AcmeCorporationInternalPlan") continue;
      if (std::find(fixture.listed.begin(), fixture.listed.end(), raw) != fixture.listed.end()) continue;
      EXPECT_NE(reader.find(line), std::string::npos) << "page text not seen as it stands: " << line;
    }
  }
}

std::string caseName(const ::testing::TestParamInfo<Fixture>& param) {
  const std::filesystem::path path(param.param.file);
  std::string name = path.stem().string() + path.extension().string() +
                     (param.param.through == Through::OcrParse ? "_ocr" : "");
  std::replace_if(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Producers, MarkdownFixtures, ::testing::ValuesIn(kFixtures), caseName);

// A document turned a quarter turn reads as the upright one: the same words.
TEST(MarkdownFixtures, TurnedPageKeepsTheUprightWords) {
  std::vector<testing::WordCounts> words;
  for (const char* file : {"review/markdown/f4-flow.pdf", "review/markdown/f4-rot90.pdf"}) {
    const auto run = runQprobe({"markdown", testing::testData(file).string()});
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
    const auto html = testing::markdownToHtml(run.stdoutText);
    ASSERT_TRUE(html);
    words.push_back(testing::countWords(testing::htmlText(*html)));
  }
  EXPECT_EQ(words[0], words[1]) << "upright only: " << testing::describe(testing::wordsKept(words[0], words[1]).lost)
                                << "\nturned only: " << testing::describe(testing::wordsKept(words[1], words[0]).lost);
}

}  // namespace
