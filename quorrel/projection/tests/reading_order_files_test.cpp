// Reading order on real pages: small PDFs of tests/data and a two-column page set with groff at
// test time, extracted as a parse extracts them and projected by the page driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/process/process.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/projection/project_page.h"
#include "tests/support/testdata.h"

namespace quorrel::projection {
namespace {

namespace process = zyvocr::base::process;

std::vector<types::ParsedPage> projected(const std::filesystem::path& path) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document(path.string());
  extract::ExtractedPages extracted = extract::extract_pages_and_images(
      document, std::nullopt, static_cast<std::uint64_t>(document.page_count()), false, nullptr, {});
  std::vector<types::ParsedPage> pages;
  for (types::Page& page : extracted.pages) pages.push_back(project_page(std::move(page)));
  return pages;
}

std::vector<std::string> line_texts(const std::filesystem::path& path) {
  std::vector<std::string> texts;
  for (const types::ParsedPage& page : projected(path)) {
    for (const types::ProjectedLine& line : page.projected_lines) texts.push_back(line.text);
  }
  return texts;
}

std::filesystem::path review(std::string_view name) {
  return zyvocr::testing::testData("review/reading-order/" + std::string(name));
}

// The lines joined by single spaces, runs of white space made one space.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    for (const char c : line) {
      const bool space = c == ' ' || c == '\t' || c == '\n';
      if (space && (text.empty() || text.back() == ' ')) continue;
      text += space ? ' ' : c;
    }
    if (!text.empty() && text.back() != ' ') text += ' ';
  }
  return text;
}

// Positions of `needles` in `text`, npos for those missing.
std::vector<std::size_t> positions(const std::string& text, const std::vector<std::string>& needles) {
  std::vector<std::size_t> found;
  for (const std::string& needle : needles) found.push_back(text.find(needle));
  return found;
}

void expect_in_order(const std::string& text, const std::vector<std::string>& needles) {
  const std::vector<std::size_t> found = positions(text, needles);
  for (std::size_t k = 0; k < needles.size(); ++k) {
    SCOPED_TRACE(needles[k]);
    ASSERT_NE(found[k], std::string::npos) << text;
    if (k > 0) {
      EXPECT_GT(found[k], found[k - 1]) << text;
    }
  }
}

TEST(ReadingOrderFiles, FramedTurnedAndFiguredPagesReadInColumnOrder) {
  const std::vector<types::ParsedPage> upright = projected(review("paper.pdf"));
  ASSERT_EQ(upright.size(), 1u);
  const std::vector<types::ProjectedLine>& reference = upright[0].projected_lines;
  std::vector<std::string> reference_texts;
  for (const types::ProjectedLine& line : reference) reference_texts.push_back(line.text);
  // The upright paper reads title, abstract, the left column, then the right one.
  expect_in_order(joined(reference_texts),
                  {"Reading Order in Two Column Papers", "This abstract spans the full width", "1. Introduction",
                   "Documents set in two columns are common", "left column, then down the right column.",
                   "A further paragraph follows", "keep that order.", "3. Results"});
  EXPECT_EQ(line_texts(review("paper-framed.pdf")), reference_texts);

  // Turned pages give the same lines in the same regions and order.
  for (const char* name : {"paper-r180.pdf", "paper-r90.pdf"}) {
    SCOPED_TRACE(name);
    const std::vector<types::ParsedPage> turned = projected(review(name));
    ASSERT_EQ(turned.size(), 1u);
    const std::vector<types::ProjectedLine>& lines = turned[0].projected_lines;
    ASSERT_EQ(lines.size(), reference.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].region_path, reference[k].region_path) << reference[k].text;
      EXPECT_EQ(lines[k].text, reference[k].text);
    }
  }

  // Below a full-width chart the columns are read one after the other, as above it.
  expect_in_order(joined(line_texts(review("two-col-fig-ls.pdf"))),
                  {"Column 1 paragraph 1.", "Column 2 paragraph 1.", "Figure 1: A full width chart",
                   "Column 1 paragraph 3.", "Column 2 paragraph 3."});
}

TEST(ReadingOrderFiles, TurnedTextEquationNumbersAndLabels) {
  // A table whose text reads downward (one item per glyph) comes row by row from the top, each
  // row whole.
  expect_in_order(joined(line_texts(review("rot90-table.pdf"))),
                  {"Row 1 17 3.50", "Row 2 34 7.00", "Row 3 51 10.50", "Row 4 68 14.00", "Row 5 85 17.50",
                   "Row 6 102 21.00"});

  // Right-flush equation numbers of the left column are read with it, before the right column.
  const std::vector<std::string> equations = line_texts(review("two-col-eq-ls.pdf"));
  expect_in_order(joined(equations), {"Column 1 paragraph 1.", "(1)", "Column 1 paragraph 2.", "(2.3)",
                                      "Column 1 paragraph 3.", "(3)", "Column 2 paragraph 1."});
  for (const std::string& line : equations) {
    if (line.find("(1)") == std::string::npos && line.find("(2.3)") == std::string::npos &&
        line.find("(3)") == std::string::npos) {
      continue;
    }
    EXPECT_EQ(line.find("words"), std::string::npos) << line;
    EXPECT_EQ(line.find("Projection"), std::string::npos) << line;
  }

  // Sideways column headers of two words read as one line each.
  const std::vector<std::string> labels = line_texts(review("rotated-labels.pdf"));
  for (const char* header : {"North region", "South region", "East region"}) {
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [header](const std::string& line) { return line.find(header) != std::string::npos; }))
        << header << " in\n" << joined(labels);
  }
}

// Rows of the grid text holding `needle`.
std::vector<std::string> grid_rows_with(const std::filesystem::path& path, std::string_view needle) {
  std::vector<std::string> rows;
  for (const types::ParsedPage& page : projected(path)) {
    std::size_t start = 0;
    while (start <= page.text.size()) {
      const std::size_t end = std::min(page.text.find('\n', start), page.text.size());
      const std::string row = page.text.substr(start, end - start);
      if (row.find(needle) != std::string::npos) rows.push_back(row);
      start = end + 1;
    }
  }
  return rows;
}

TEST(ReadingOrderFiles, GridKeepsGapsAndNarrowColumns) {
  // Notes far right of their labels keep their distance instead of being glued on.
  const std::vector<std::string> notes = grid_rows_with(review("ragged.pdf"), "note 3");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("Delta          "), std::string::npos) << notes[0];  // 10 spaces or more

  // Three columns side by side stay apart: no row runs them together as one sentence.
  const std::vector<std::string> rows = grid_rows_with(review("paper3.pdf"), "1. Introduction");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].find("1. Introduction umns"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("  umns look like running text"), std::string::npos) << rows[0];
}

// The non-blank rows of the pages' grid text, each with its runs of spaces made one space.
std::vector<std::string> grid_rows(const std::filesystem::path& path) {
  std::vector<std::string> rows;
  for (const types::ParsedPage& page : projected(path)) {
    std::string row;
    for (const char c : page.text + "\n") {
      if (c == '\n') {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (!row.empty()) rows.push_back(std::move(row));
        row.clear();
      } else if (c != ' ' || (!row.empty() && row.back() != ' ')) {
        row += c;
      }
    }
  }
  return rows;
}

TEST(ReadingOrderFiles, TurnedPagesGiveTheUprightGridRows) {
  const std::optional<std::filesystem::path> qpdf = process::findProgram("qpdf");
  ASSERT_TRUE(qpdf) << "qpdf comes with the qpdf package (scripts/bootstrap)";
  const zyvocr::testing::ScratchDir dir;
  const std::filesystem::path sources[] = {zyvocr::testing::sourceDir() / "samples/sample.pdf", review("paper.pdf")};
  for (const std::filesystem::path& source : sources) {
    const std::vector<std::string> upright = grid_rows(source);
    // The table rows stay whole: each site with both of its readings.
    if (source.filename() == "sample.pdf") {
      EXPECT_NE(std::find(upright.begin(), upright.end(), "North weir 112 109"), upright.end());
    } else {
      EXPECT_NE(std::find(upright.begin(), upright.end(), "Alpha 12 10.5%"), upright.end());
    }
    for (const char* turn : {"+90", "+270"}) {
      SCOPED_TRACE(source.filename().string() + " turned " + turn);
      const std::filesystem::path turned = dir / (std::string("turned") + turn + ".pdf");
      const process::Result made = process::executeAndWait(
          {qpdf->string(), std::string("--rotate=") + turn, source.string(), turned.string()});
      ASSERT_TRUE(made.status.success()) << made.stderrBytes;
      EXPECT_EQ(grid_rows(turned), upright);
    }
  }
}

// Sentences numbered 1 to `count`, each naming its number twice so that a sentence cut in two or
// joined with another line is seen.
std::vector<std::string> numbered_sentences(int count) {
  std::vector<std::string> sentences;
  for (int k = 1; k <= count; ++k) {
    const std::string n = std::to_string(k);
    sentences.push_back("Sentence " + n + " of the paper runs on for a while and ends as number " + n + ".");
  }
  return sentences;
}

TEST(ReadingOrderFiles, TwoColumnPageSetWithGroffReadsColumnByColumn) {
  const zyvocr::testing::ScratchDir dir;
  const std::vector<std::string> sentences = numbered_sentences(80);
  {
    // Plain troff requests (no macro package): 40 sentences filled into a left column 3 inches
    // wide, then back to the top of the page for the other 40 in a right column. No hyphenation
    // and a ragged right edge, so that every sentence can be found again word for word.
    std::ofstream source(dir / "paper.tr");
    source << ".pl 11i\n.po 1i\n.ll 3i\n.hy 0\n.na\n.ps 10\n.vs 12\n.sp |1i\n";
    for (std::size_t k = 0; k < sentences.size(); ++k) {
      if (k == sentences.size() / 2) source << ".br\n.sp |1i\n.po 4.5i\n";
      source << sentences[k] << "\n";
    }
  }
  const std::optional<std::filesystem::path> groff = process::findProgram("groff");
  const std::optional<std::filesystem::path> ps2pdf = process::findProgram("ps2pdf");
  ASSERT_TRUE(groff && ps2pdf) << "groff and ps2pdf come with groff-base and ghostscript (scripts/bootstrap)";
  const process::Result set = process::executeAndWait({groff->string(), "-Tps", (dir / "paper.tr").string()});
  ASSERT_TRUE(set.status.success()) << set.stderrBytes;
  {
    std::ofstream postscript(dir / "paper.ps", std::ios::binary);
    postscript << set.stdoutBytes;
  }
  const process::Result converted =
      process::executeAndWait({ps2pdf->string(), (dir / "paper.ps").string(), (dir / "paper.pdf").string()});
  ASSERT_TRUE(converted.status.success()) << converted.stderrBytes;

  const std::vector<types::ParsedPage> pages = projected(dir / "paper.pdf");
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::string> lines;
  for (const types::ProjectedLine& line : pages[0].projected_lines) lines.push_back(line.text);
  expect_in_order(joined(lines), sentences);
}

}  // namespace
}  // namespace quorrel::projection
