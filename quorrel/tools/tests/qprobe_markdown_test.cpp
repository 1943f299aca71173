// qprobe markdown over real documents: a tagged document with a contents page and a table, the
// reference tables of the camelot files found again as pipe-table cells, a pdflatex report with
// running headers and footers, sections, lists, a ruled table, hyphenated prose and math, every
// test document read without a crash; and qprobe parse giving the same Markdown, and table blocks
// whose cells lie on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/csv_rows.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

using Lines = std::vector<std::string>;
using Row = std::vector<std::string>;

// Returns the raw result without checking it, so that tests of failing runs can use it too. The
// options go after the path, in the order given.
zyvocr::testing::ProgramResult run_markdown(const std::string& path, std::vector<std::string> options = {}) {
  std::vector<std::string> args = {"markdown", path};
  args.insert(args.end(), options.begin(), options.end());
  zyvocr::testing::RunOptions run;
  run.args = std::move(args);
  return zyvocr::testing::runProgram(qprobePath(), run);
}

// For runs that must succeed. EXPECT is used because ASSERT cannot return from a function with a
// result; after a failure the caller still gets whatever was printed.
std::string markdown_of(const std::string& path, std::vector<std::string> options = {}) {
  const auto result = run_markdown(path, std::move(options));
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  return result.stdoutText;
}

// Blank lines are kept, but a final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
Lines lines_of(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Compares whole lines, so "## Heading" does not pass for "# Heading".
bool has_line(const Lines& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Joins the words with single spaces and drops outer white space, so a CSV cell with line breaks
// compares equal to a one-line Markdown cell: " a \n b" becomes "a b", and a blank cell becomes
// "".
std::string collapsed(const std::string& text) {
  std::istringstream words(text);
  std::string out;
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST(QprobeMarkdown, TaggedDocumentWithContentsAndTable) {
  const std::string text = markdown_of(zyvocr::testing::testData("ocrmypdf/tagged.pdf").string());
  const Lines lines = lines_of(text);
  for (const char* wanted : {"# Heading", "# Page 2 Heading", "*Table 1: Table caption*", "| Column 1 | Column 2 |",
                             "|---|---|", "| Cell 1 | Cell 2 |", "| Cell 3 | Cell 4 |", "Document text.", "Body text.",
                             "-----"}) {
    EXPECT_TRUE(has_line(lines, wanted)) << wanted << "\n" << text;
  }
  // Leaves the heading level and the text before the title open; only the leading "#" and the
  // ending are fixed.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("#") && l.ends_with(" Table of Contents");
  })) << text;
  // The rule stands between pages, not after the last one, so two pages give exactly one.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-----"), 1) << text;
}

TEST(QprobeMarkdown, DocumentsThatDoNotOpenGiveAnErrorAndNoOutput) {
  for (const std::string& path : {std::string("/nonexistent/missing.pdf"),
                                  zyvocr::testing::testData("ocrmypdf/invalid.pdf").string()}) {
    const auto result = run_markdown(path);
    EXPECT_EQ(result.exitStatus, 1) << path;
    EXPECT_EQ(result.stdoutText, "") << path;
    EXPECT_NE(result.stderrText, "") << path;
  }
  // A page the document lacks is named, also beside pages it has.
  for (const char* pages : {"99", "1,99"}) {
    // With "1,99" the page that exists must not be printed either: one absent page fails the whole
    // run before any output.
    const auto absent = run_markdown(zyvocr::testing::testData("review/markdown/f8-blocksyntax.pdf").string(),
                                     {"--pages", pages});
    EXPECT_EQ(absent.exitStatus, 1) << pages;
    EXPECT_EQ(absent.stdoutText, "") << pages;
    EXPECT_NE(absent.stderrText.find("page 99 not found"), std::string::npos) << absent.stderrText;
  }
  // Bad option values give status 2, unlike the status 1 of a document or page that cannot be
  // read.
  EXPECT_EQ(run_markdown("x.pdf", {"--images", "maybe"}).exitStatus, 2);
  EXPECT_EQ(run_markdown("x.pdf", {"--pages", "0"}).exitStatus, 2);
}

// The pipe tables of a Markdown text, each a list of rows (the separator row left out).
std::vector<std::vector<Row>> pipe_tables(const std::string& text) {
  std::vector<std::vector<Row>> tables;
  // A table lasts as long as consecutive lines start with a pipe; any other line, even a blank
  // one, ends it, and the next pipe line opens a new table.
  bool in_table = false;
  for (const std::string& line : lines_of(text)) {
    if (!line.starts_with("|")) {
      in_table = false;
      continue;
    }
    if (!in_table) tables.emplace_back();
    in_table = true;
    if (line.starts_with("|---")) continue;
    Row row;
    // Cuts off the outer "| " and " |", then adds a separator so that the last cell ends like the
    // others. "| a | b |" has 9 characters, so 5 are kept, "a | b", which becomes "a | b | " and
    // yields cells at 0 and 4. Empty cells keep their place in the row. The line must have both
    // outer marks.
    std::string inner = line.substr(2, line.size() - 4) + " | ";
    for (std::size_t at = 0, next; (next = inner.find(" | ", at)) != std::string::npos; at = next + 3) {
      row.push_back(collapsed(inner.substr(at, next - at)));
    }
    tables.back().push_back(std::move(row));
  }
  return tables;
}

TEST(QprobeMarkdown, CamelotReferenceCellsAreTableCells) {
  const std::string two = markdown_of(zyvocr::testing::testData("camelot/twotables_2.pdf").string());
  const auto two_tables = pipe_tables(two);
  ASSERT_EQ(two_tables.size(), 2u) << two;
  // The first row stands for the table's column count.
  for (const auto& table : two_tables) EXPECT_EQ(table.front().size(), 8u) << two;

  const struct {
    const char* pdf;
    std::vector<const char*> csvs;
  } cases[] = {
      {"camelot/twotables_2.pdf",
       {"camelot/twotables_2-data-camelot-page-1-table-1.csv", "camelot/twotables_2-data-camelot-page-1-table-2.csv"}},
      {"camelot/column_span_1.pdf", {"camelot/column_span_1-data-camelot-page-1-table-1.csv"}},
      {"camelot/population_growth.pdf", {"camelot/population_growth-data-camelot-page-1-table-1.csv"}},
  };
  for (const auto& c : cases) {
    const std::string text = markdown_of(zyvocr::testing::testData(c.pdf).string());
    // Cells of all the document's tables are pooled, so the comparison below ignores which table,
    // row or column a value came from.
    std::multiset<std::string> cells;
    for (const auto& table : pipe_tables(text)) {
      for (const Row& row : table) cells.insert(row.begin(), row.end());
    }
    for (const char* csv : c.csvs) {
      std::size_t wanted = 0;
      std::size_t found = 0;
      for (const Row& row : zyvocr::testing::csvRows(zyvocr::testing::readFile(zyvocr::testing::testData(csv)))) {
        for (const std::string& cell : row) {
          const std::string want = collapsed(cell);
          // Empty reference cells count neither as wanted nor as found, as they would otherwise
          // raise the score without proving any text.
          if (want.empty()) continue;
          ++wanted;
          // Looking a cell up does not remove it, so a value that the CSV repeats is found each
          // time even if the pool holds it once.
          if (cells.contains(want)) ++found;
        }
      }
      // Nine tenths in whole numbers, without rounding: of 40 wanted cells at least 36 must be
      // found.
      EXPECT_GE(10 * found, 9 * wanted) << csv << ": " << found << " of " << wanted << "\n" << text;
    }
  }
}

// Words long enough to be hyphenated in a narrow column.
constexpr const char* kWords[] = {
    "characteristically", "incomprehensible", "measurements", "were", "understandably", "reconsidered", "across",
    "several", "electroencephalographic", "laboratories", "where", "counterrevolutionary", "methodologies",
    "remained", "extraordinarily", "controversial", "and", "the", "researchers", "documented", "their",
    "observations", "with", "remarkable", "thoroughness", "while", "preparing", "comprehensive", "recommendations"};
// There are 29 words, one fewer than a paragraph takes, so a paragraph's last word repeats its
// first listed one.
constexpr std::size_t kWordCount = std::size(kWords);
constexpr std::size_t kSections = 10;

// Paragraph `n` of the report: 30 of the words from a shifting start, the first capitalised.
std::string report_paragraph(std::size_t n) {
  std::string text = "Then";
  // The start moves 7 words per paragraph and wraps round. For n = 2 it is 14, giving "Then
  // extraordinarily controversial and". As 7 and 29 share no factor, the paragraphs 2 to 21 used
  // by the report all start differently, and finding one cannot be mistaken for finding another.
  for (std::size_t w = 0; w < 30; ++w) text += std::string(" ") + kWords[(n * 7 + w) % kWordCount];
  return text + ".";
}

// A report of ten pages, one section each: two paragraphs, a subsection, two lists; math and
// dollar amounts in the first, a ruled table in the second. Running header and footer.
std::string report_source() {
  // The text width of 2.6 inches is what makes LaTeX hyphenate the long words; a wider column
  // would leave the joining of split words untested.
  std::string tex = R"(\documentclass{article}
\usepackage{fancyhdr}
\usepackage{hyperref}
\setlength{\textwidth}{2.6in}
\renewcommand{\labelitemi}{$\bullet$}
\pagestyle{fancy}
\fancyhf{}
\fancyhead[L]{Journal of Things}
\fancyhead[R]{Vol. 3}
\fancyfoot[C]{Page \thepage}
\begin{document}
)";
  for (std::size_t s = 1; s <= kSections; ++s) {
    tex += "\\section{Section number " + std::to_string(s) + "}\n";
    // Section s takes paragraphs 2s and 2s + 1, so section 1 has 2 and 3, section 10 has 20 and
    // 21, and none is used twice. The report test rebuilds the same numbers to search for them.
    tex += report_paragraph(2 * s) + "\n\n" + report_paragraph(2 * s + 1) + "\n\n";
    tex += "\\subsection{Details of part " + std::to_string(s) + "}\n";
    // The dollar amounts share a line with real math, so the reader must tell the two apart.
    if (s == 1) tex += "Squares $x_i^2$ are summed and prices of \\$5 and \\$6 are noted.\n\n";
    tex += "\\begin{itemize}\n\\item first point\n\\item second point\n\\end{itemize}\n";
    tex += "\\begin{enumerate}\n\\item opening step\n\\item closing step\n\\end{enumerate}\n";
    if (s == 2) {
      tex += "\\begin{tabular}{|l|l|}\n\\hline\nName & Value\\\\\n\\hline\nAlpha & 10\\\\\n\\hline\n"
             "Beta & 20\\\\\n\\hline\n\\end{tabular}\n\n";
    }
    // Forces each section onto a new page, which gives the running header and footer enough
    // repeats and the test its count of page separators.
    tex += "\\clearpage\n";
  }
  return tex + "\\end{document}\n";
}

// Runs pdflatex inside the temporary folder, so its auxiliary files stay there for the second pass
// and go with the folder. The caller must keep `dir` alive while it uses the returned path. The
// options stop LaTeX from waiting for input on an error.
std::filesystem::path build_report(const zyvocr::base::tempfile::TempDir& dir) {
  zyvocr::testing::writeFile(dir / "report.tex", report_source());
  zyvocr::testing::RunOptions run;
  run.args = {"-interaction=nonstopmode", "-halt-on-error", "report.tex"};
  run.workingDirectory = dir.path();
  for (int pass = 0; pass < 2; ++pass) {  // the second pass settles the bookmarks
    const auto latex = zyvocr::testing::runProgram("/usr/bin/pdflatex", run);
    EXPECT_EQ(latex.exitStatus, 0) << latex.stdoutText;
  }
  return dir / "report.pdf";
}

TEST(QprobeMarkdown, PdflatexReport) {
  const auto dir = zyvocr::base::tempfile::TempDir::create("markdown-report");
  const std::string pdf = build_report(dir).string();
  const std::string text = markdown_of(pdf);
  const Lines lines = lines_of(text);
  // Ten sections on pages of their own need nine separators; more are allowed in case a section
  // runs over.
  EXPECT_GE(std::count(lines.begin(), lines.end(), "-----"), 9) << text;

  // Running header and footer left out, and kept on request.
  const auto has_journal = [](const Lines& ls) {
    return std::any_of(ls.begin(), ls.end(), [](const std::string& l) { return l.find("Journal of Things") != l.npos; });
  };
  EXPECT_FALSE(has_journal(lines)) << text;
  EXPECT_FALSE(has_line(lines, "Page 3")) << text;
  const Lines kept = lines_of(markdown_of(pdf, {"--keep-headers-footers"}));
  EXPECT_TRUE(has_journal(kept));
  // Searches within lines, since a kept footer need not stand on a line of its own.
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const std::string& l) { return l.find("Page 3") != l.npos; }));

  for (std::size_t s = 1; s <= kSections; ++s) {
    const std::string n = std::to_string(s);
    EXPECT_TRUE(has_line(lines, "# " + n + " Section number " + n)) << n << "\n" << text;
    EXPECT_TRUE(has_line(lines, "## " + n + ".1 Details of part " + n)) << n;
    // Every paragraph whole within one line, its words in order and none split by a hyphen.
    for (const std::string& paragraph : {report_paragraph(2 * s), report_paragraph(2 * s + 1)}) {
      // The expected paragraph has no hyphen or line break, so a word left split, or a paragraph
      // spread over two lines, makes the search fail.
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(paragraph) != l.npos;
      })) << paragraph << "\n" << text;
    }
  }
  // The bullet's slanted symbol font makes no emphasis. The table's header row, which ruled-table
  // detection leaves out as a title row, may follow the last item.
  for (const char* item : {"- first point", "- second point", "1. opening step", "2. closing step"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(item); }))
        << item << "\n" << text;
  }
  const auto tables = pipe_tables(text);
  // Only section 2 has a table, so a second one would mean that prose or a list was taken for
  // cells.
  ASSERT_EQ(tables.size(), 1u) << text;
  EXPECT_TRUE(std::find(tables[0].begin(), tables[0].end(), Row{"Alpha", "10"}) != tables[0].end()) << text;
  EXPECT_TRUE(std::find(tables[0].begin(), tables[0].end(), Row{"Beta", "20"}) != tables[0].end()) << text;
  // Math comes back between dollar signs with braces round each script, while the prices keep a
  // plain dollar sign.
  EXPECT_TRUE(has_line(lines, "Squares $x_{i}^{2}$ are summed and prices of $5 and $6 are noted.")) << text;
}

// What qprobe parse prints after `header` as marked lines ("| "), the marks taken off.
std::string marked_after(const std::string& output, const std::string& header) {
  // Starts below the first line equal to `header` and stops at the first unmarked line. A table
  // row arrives as "| | a |" and loses two characters to give "| a |"; a bare "|" stands for a
  // blank line. A missing header fails the test and returns an empty text.
  const Lines lines = lines_of(output);
  auto at = std::find(lines.begin(), lines.end(), header);
  EXPECT_NE(at, lines.end()) << header << "\n" << output;
  std::string text;
  if (at == lines.end()) return text;
  for (++at; at != lines.end() && (at->starts_with("| ") || *at == "|"); ++at) {
    text += (*at == "|" ? std::string() : at->substr(2)) + "\n";
  }
  return text;
}

std::string parse_output(const std::string& path, std::vector<std::string> settings) {
  // Each setting needs its own "--set" before it, so {"a=1"} adds the two arguments "--set" and
  // "a=1".
  std::vector<std::string> args = {"parse", path, "--set", "quiet=true"};
  for (std::string& setting : settings) {
    args.push_back("--set");
    args.push_back(std::move(setting));
  }
  zyvocr::testing::RunOptions run;
  run.args = std::move(args);
  const auto result = zyvocr::testing::runProgram(qprobePath(), run);
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  return result.stdoutText;
}

// The parse's Markdown is the one qprobe markdown prints: both lay the pages out alike.
TEST(QprobeMarkdown, TheParsersMarkdownIsTheSame) {
  for (const char* file : {"ocrmypdf/tagged.pdf", "camelot/column_span_1.pdf", "camelot/twotables_2.pdf",
                           "camelot/population_growth.pdf"}) {
    const std::string path = zyvocr::testing::testData(file).string();
    const std::string parsed = marked_after(parse_output(path, {"output_format=markdown"}), "document markdown");
    // Compares the full texts, so blank lines and the final newline must agree too.
    EXPECT_EQ(parsed, markdown_of(path)) << file;
  }
  const std::string tagged = marked_after(
      parse_output(zyvocr::testing::testData("ocrmypdf/tagged.pdf").string(), {"output_format=markdown"}),
      "document markdown");
  EXPECT_TRUE(tagged.starts_with("## Table of Contents\n")) << tagged;
  EXPECT_NE(tagged.find("\n# Heading\n"), std::string::npos) << tagged;
  // Pins the page break exactly: the table's last row, a blank line, the rule, a blank line and
  // the next page's heading.
  EXPECT_NE(tagged.find("| Cell 4 |\n\n-----\n\n# Page 2 Heading\n"), std::string::npos) << tagged;
}

// With blocks asked for, the camelot table is a table block whose cells all lie on the page.
TEST(QprobeMarkdown, ParseBlocksOfATableLieOnThePage) {
  const std::string output =
      parse_output(zyvocr::testing::testData("camelot/column_span_1.pdf").string(), {"extract_blocks=true"});
  const Lines lines = lines_of(output);
  std::smatch match;
  float width = 0;
  float height = 0;
  std::size_t tables = 0;
  std::size_t cells = 0;
  bool in_table = false;
  for (const std::string& line : lines) {
    if (std::regex_match(line, match, std::regex(R"(^page \d+ width (\S+) height (\S+) .*)"))) {
      // The size is remembered for the block lines that follow, so a page line must come before
      // its blocks. It starts at 0, which leaves no room for a cell printed before any page line.
      width = std::stof(match[1]);
      height = std::stof(match[2]);
    } else if (line.starts_with("block ")) {
      // Any other kind of block switches this off, so only lines under a table block count as
      // cells.
      in_table = line.starts_with("block table ") || line.starts_with("block merged_table ");
      tables += in_table;
    } else if (in_table && std::regex_match(line, match, std::regex(R"(^  (?:header|row \d+) ".*" box (\S+) (\S+) (\S+) (\S+).*)"))) {
      ++cells;
      const float x = std::stof(match[1]), y = std::stof(match[2]), w = std::stof(match[3]), h = std::stof(match[4]);
      // The box is x, y, width and height, so the far edges are sums: x = 500 with w = 100 needs a
      // page at least 600 wide.
      EXPECT_TRUE(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height) << line;
    }
  }
  // These minimums keep the test from passing when no line matched and no box was checked.
  EXPECT_GE(tables, 1u) << output;
  EXPECT_GE(cells, 20u) << output;
  EXPECT_GT(width, 0);
}

TEST(QprobeMarkdown, EveryTestDocumentIsReadWithoutACrash) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(zyvocr::testing::testData(""))) {
    if (entry.path().extension() != ".pdf") continue;
    const auto result = run_markdown(entry.path().string());
    EXPECT_FALSE(result.timedOut) << entry.path();
    // A document may be refused, but only with status 1 and nothing printed. Any other status
    // fails, and so does partial output followed by an error.
    EXPECT_TRUE(result.exitStatus == 0 || (result.exitStatus == 1 && result.stdoutText.empty()))
        << entry.path() << " exit " << result.exitStatus << "\n" << result.stderrText;
  }
}

}  // namespace
