// Pages as real producers make them (pdflatex, LibreOffice, groff, qpdf, a tesseract scan), parsed
// to Markdown whole: turned pages read as their upright twins, and running headers and footers go
// while body text at a page's top or bottom stays. Words are compared with pdftotext's.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/parser/quorrel.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;
using zyvocr::testing::testData;
using Words = std::map<std::string, std::size_t>;

parser::ParseResult parse_markdown(const std::filesystem::path& pdf, bool keep_headers_footers = false) {
  config::QuorrelConfig config;
  config.ocr_enabled = false;
  config.quiet = true;
  config.output_format = config::OutputFormat::Markdown;
  config.image_mode = config::ImageMode::Off;
  config.keep_headers_footers = keep_headers_footers;
  return parser::Quorrel(config).parse(types::PdfPath{pdf.string()});
}

std::string markdown_of(const std::filesystem::path& pdf, bool keep_headers_footers = false) {
  return parse_markdown(pdf, keep_headers_footers).text;
}

// Lower-cased runs of letters and digits, with how often each occurs.
Words words_of(std::string_view text) {
  Words words;
  const std::string lowered = unicode::toLower(text);
  std::string word;
  const auto flush = [&] {
    if (!word.empty()) ++words[word];
    word.clear();
  };
  for (std::size_t at = 0; at < lowered.size();) {
    const std::size_t start = at;
    const auto c = unicode::decodeUTF8(lowered, at);
    if (c && unicode::isAlphanumeric(*c)) {
      word.append(lowered, start, at - start);
    } else {
      flush();
    }
  }
  flush();
  return words;
}

// pdftotext's words of the PDF, line-end hyphens joined and bare page numbers ("7", "Page 7",
// "Page 7 of 9", "- 7 -") left out; everything else counts, running headers included, so that a
// conversion that drops repeated body text shows it.
Words pdftotext_words(const std::filesystem::path& pdf) {
  const auto run = zyvocr::testing::runProgram("pdftotext", {"-enc", "UTF-8", pdf.string(), "-"});
  EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
  static const std::regex page_number(R"(\s*(page\s+)?-?\s*\d+\s*-?(\s+of\s+\d+)?\s*)", std::regex::icase);
  std::string kept;
  std::istringstream lines(run.stdoutText);
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, page_number)) kept += line + "\n";
  }
  static const std::regex broken(R"((\w)-\n\s*(\w))");
  return words_of(std::regex_replace(kept, broken, "$1$2"));
}

// How many of the reference's words `got` lacks, counting repeats.
std::size_t missing(const Words& reference, const Words& got) {
  std::size_t lost = 0;
  for (const auto& [word, count] : reference) {
    const auto found = got.find(word);
    const std::size_t have = found == got.end() ? 0 : found->second;
    if (have < count) lost += count - have;
  }
  return lost;
}

std::size_t total(const Words& words) {
  std::size_t n = 0;
  for (const auto& [word, count] : words) n += count;
  return n;
}

std::size_t matching_lines(const std::string& text, const std::regex& pattern) {
  std::size_t n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) if (std::regex_match(line, pattern)) ++n;
  return n;
}

std::filesystem::path review(const std::string& name) { return testData("review/" + name); }

TEST(ProducerPages, TurnedPagesReadAsTheirUprightTwins) {
  // samples/sample.pdf (the README's example) turned here by qpdf, as a viewer's "rotate" saves it.
  const zyvocr::testing::ScratchDir scratch;
  const std::filesystem::path sample = zyvocr::testing::sourceDir() / "samples" / "sample.pdf";
  for (const char* turn : {"+90", "+270"}) {
    const auto out = scratch / (std::string("sample") + turn + ".pdf");
    const auto run = zyvocr::testing::runProgram("qpdf", {std::string("--rotate=") + turn, sample.string(), out.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
  }
  const struct {
    std::filesystem::path upright;
    std::filesystem::path turned;
  } twins[] = {
      {review("markdown/f4-flow.pdf"), review("markdown/f4-rot90.pdf")},           // pdflatex, qpdf +90
      {review("reading-order/paper.pdf"), review("reading-order/paper-r90.pdf")},  // groff two columns
      {sample, scratch / "sample+90.pdf"},
      {sample, scratch / "sample+270.pdf"},
  };
  for (const auto& twin : twins) {
    const Words upright = words_of(markdown_of(twin.upright));
    const Words turned = words_of(markdown_of(twin.turned));
    // The upright twin keeps its words but for running headers (so the comparison means
    // something), and the turned one keeps the same.
    const Words reference = pdftotext_words(twin.upright);
    EXPECT_LE(missing(reference, upright) * 10, total(reference)) << twin.upright;
    EXPECT_EQ(missing(upright, turned), 0u) << twin.turned;
    EXPECT_EQ(missing(turned, upright), 0u) << twin.turned;
  }

  // Pages with /Rotate 90 and 270 among upright ones, and a scan's invisible text on a /Rotate 90
  // page.
  const parser::ParseResult mixed = parse_markdown(review("text/rot-pages.pdf"));
  ASSERT_EQ(mixed.pages.size(), 5u);
  EXPECT_NE(mixed.pages[0].markdown.find("Upright line on a page turned ninety"), std::string::npos);
  EXPECT_NE(mixed.pages[2].markdown.find("Page turned two seventy"), std::string::npos);
  const std::filesystem::path scan = review("ocr/box_rot90.pdf");
  const Words reference = pdftotext_words(scan);
  EXPECT_LE(missing(reference, words_of(markdown_of(scan))) * 50, total(reference));
}

TEST(ProducerPages, RunningHeadersAndFootersGoBodyTextAtThePageEdgesStays) {
  // At most 2% of pdftotext's words lost, running headers and footers included in them.
  for (const char* name : {"markdown/f11-longtable.pdf", "markdown/exam-geo.pdf", "markdown/t20-a4paper.pdf",
                           "text/tf.pdf"}) {
    const Words reference = pdftotext_words(review(name));
    const Words got = words_of(markdown_of(review(name)));
    EXPECT_LE(missing(reference, got) * 50, total(reference)) << name;
  }

  // LibreOffice's table repeats its heading row on each of its 5 pages; its last rows reach the
  // page's bottom.
  const std::string table = markdown_of(review("markdown/f11-longtable.pdf"));
  EXPECT_GE(matching_lines(table, std::regex(R"(\| Product \| Stock \| Price \|)")), 1u) << table;
  for (int row = 1; row <= 120; ++row) {
    EXPECT_EQ(matching_lines(table, std::regex("\\| Item " + std::to_string(row) + " \\|.*")), 1u) << row;
  }

  // pdflatex: a numbered heading at the top of each page is no running header.
  const std::string exam = markdown_of(review("markdown/exam-geo.pdf"));
  for (int question = 1; question <= 4; ++question) {
    EXPECT_EQ(matching_lines(exam, std::regex("#+ Question " + std::to_string(question))), 1u) << exam;
  }
  // 20 sections and 20 subsections, each at a page's top; "Page N" footers just above the 88%
  // line of the page and a "Long Report" running header.
  const std::string report = markdown_of(review("markdown/t20-a4paper.pdf"));
  EXPECT_EQ(matching_lines(report, std::regex("#+ \\d+(\\.\\d+)? (Section \\d+ heading|Details \\d+)")), 40u);
  EXPECT_EQ(matching_lines(report, std::regex(".*(Page \\d+|Long Report).*")), 0u);

  // Running headers and "Page N (of M)" footers of pdflatex (fancyhdr) and LibreOffice go, and
  // stay when they are asked for.
  const struct {
    const char* name;
    std::vector<std::string> chrome;
  } runs[] = {
      {"markdown/f1-structure.pdf", {"Audit Quarterly Review Issue 7", "Page 1", "Page 2"}},
      {"markdown/f5-writer.pdf", {"Acme Corporation Internal Plan", "Page 1 of 3", "Page 3 of 3"}},
  };
  for (const auto& run : runs) {
    const std::string dropped = markdown_of(review(run.name));
    const std::string kept = markdown_of(review(run.name), true);
    for (const std::string& text : run.chrome) {
      EXPECT_EQ(dropped.find(text), std::string::npos) << run.name << ": " << text;
      EXPECT_NE(kept.find(text), std::string::npos) << run.name << ": " << text;
    }
  }

  // One page: the heading row of years of a table at the page's top is no citation banner.
  const std::string growth = markdown_of(testData("camelot/population_growth.pdf"));
  EXPECT_NE(growth.find("1951-1961"), std::string::npos) << growth;
  EXPECT_NE(growth.find("2001-2011"), std::string::npos) << growth;
}

}  // namespace
}  // namespace quorrel::markdown_layout::classify
