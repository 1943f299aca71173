// Times table extraction against tabula-java and `pdftotext -layout` on the same files in the same
// run, and scores each tool's cells against the reference CSVs beside the files.
//
//   ours:      open the file, extract (word boxes on) and project every page as a Markdown parse does,
//              and find each page's tables as `qprobe tables` does (PDFium loaded and warmed up
//              beforehand, outside the timing);
//   tabula:    tabula-java 0.9.0 (scripts/bootstrap --bench-peers), `--spreadsheet` on the ruled
//              files (column_span_1.pdf, twotables_2.pdf), `--no-spreadsheet --guess` on the others,
//              `-p all -f CSV` on all; its start-up (an empty `--version` run) is taken off;
//   pdftotext: `pdftotext -layout FILE OUT`, its lines split into cells at runs of two or more spaces.
//
// Prints per file each tool's milliseconds per page, the ratios ours / tabula (target: at most 0.1)
// and ours / pdftotext, and each tool's cell precision, recall and F1 against the CSVs
// NAME-data-camelot-page-P-table-T.csv beside NAME.pdf (files without them are timed only; target
// F1 at least 0.9 on column_span_1, twotables_2 and population_growth, at least 0.95 on
// missing_values, and at or above tabula's on every file and over all files pooled). The fastest
// of the rounds is kept. --misses lists, for our tables, each reference row not wholly matched and its missing cells.
//
// Two things of form are not held against a tool. A header over two or more rows may come out as
// those rows, a spanning label in its first column only (as the CSVs have it), or as one row of
// column headings with each spanning label repeated over its columns (as our tables give it): each
// tool is scored against both forms of the reference and keeps the better, so neither form costs
// cells the other would have matched. And typographic single quotes are folded to the apostrophe
// in every tool's cells and the reference, as text extraction folds them.
//
// Usage: bench_tables [--rounds N] [--misses] [PDF...]   (default: the four CSV-backed PDFs of
//        camelot/ in the shared test data, and camelot/m27.pdf timed only; 3 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/fs/files.h"
#include "base/process/process.h"
#include "base/hash/sha256.h"
#include "base/tempfile/tempfile.h"
#include "bench/support/cell_score.h"
#include "bench/support/measured_run.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/driver.h"
#include "quorrel/stages/page_tables.h"
#include "quorrel/stages/project.h"
#include "tests/support/csv_rows.h"

namespace {

using Clock = std::chrono::steady_clock;
using zyvocr::bench::CellRow;
using zyvocr::bench::CellScore;
namespace fs = std::filesystem;
namespace blocks = quorrel::markdown_layout::blocks;

constexpr std::size_t kMaxRead = std::size_t{64} << 20;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Rows per page, pages from 1.
using PageRows = std::map<int, std::vector<CellRow>>;

void appendRun(const quorrel::markdown_layout::tables::TableRun& run, std::vector<CellRow>& rows) {
  const auto addRow = [&rows](const std::vector<blocks::Cell>& cells) {
    CellRow row;
    for (const blocks::Cell& cell : cells) row.push_back(cell.text);
    rows.push_back(std::move(row));
  };
  if (const auto* table = std::get_if<blocks::Table>(&run.block)) {
    if (table->header) addRow(*table->header);
    for (const auto& row : table->rows) addRow(row);
  } else if (const auto* grid = std::get_if<blocks::GridFallback>(&run.block)) {
    // A grid fallback keeps the table as lines of text: each line is one cell.
    for (const std::string& line : grid->lines) rows.push_back({line});
  }
}

// Open, extract, project and detect: what is timed. Returns every page's table rows.
PageRows ourTables(const quorrel::pdfium::Library& library, const std::string& path) {
  const quorrel::pdfium::Document document = library.load_document(path);
  // Word boxes on, as a Markdown parse extracts: cells are cut along them.
  quorrel::extract::ExtractOptions options;
  options.word_boxes = true;
  quorrel::extract::ExtractedPages extracted = quorrel::extract::extract_pages_and_images(
      document, std::nullopt, static_cast<std::uint64_t>(document.page_count()), false, nullptr, options);
  PageRows rows;
  for (const quorrel::types::ParsedPage& page : quorrel::stages::project(std::move(extracted.pages))) {
    const quorrel::stages::PageTables found = quorrel::stages::page_tables(page);
    std::vector<CellRow>& pageRows = rows[static_cast<int>(page.pageNum)];
    for (const auto& run : found.tables) appendRun(run, pageRows);
    for (const auto& merge : found.merges) {
      for (const auto& run : merge.runs) appendRun(run, pageRows);
    }
  }
  return rows;
}

// The header rows of the reference tables, which the CSVs do not mark: NAME, page, table, the
// first header row (from 0) and their number.
struct HeaderRows {
  std::string_view name;
  int page;
  int table;
  std::size_t first;
  std::size_t count;
};
constexpr HeaderRows kHeaderRows[] = {
    {"column_span_1", 1, 1, 0, 2},
    {"twotables_2", 1, 1, 0, 2},
    {"twotables_2", 1, 2, 0, 2},
    {"population_growth", 1, 1, 2, 1},
    {"missing_values", 1, 1, 1, 2},
};

// The reference rows two ways: as the CSVs have them, a header over several rows kept as several
// rows with a spanning label in its first column only, and with each table's header rows joined
// into one row of column headings (joinHeaderRows). Both forms are sound ways to flatten one
// header; each tool is scored against the form that suits it better (score below).
struct Reference {
  PageRows stacked;
  PageRows joined;
  bool empty() const { return stacked.empty(); }
};

// Cells compared with typographic single quotes folded, as text extraction folds them.
CellRow foldedRow(CellRow row) {
  for (std::string& cell : row) cell = zyvocr::bench::foldQuotes(cell);
  return row;
}

PageRows folded(PageRows rows) {
  for (auto& [page, list] : rows) {
    for (CellRow& row : list) row = foldedRow(std::move(row));
  }
  return rows;
}

// NAME-data-camelot-page-P-table-T.csv beside NAME.pdf, by page, tables in order.
Reference referenceRows(const fs::path& pdf) {
  const std::regex name(std::regex_replace(pdf.stem().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        R"(-data-camelot-page-(\d+)-table-(\d+)\.csv)");
  std::map<std::pair<int, int>, fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(pdf.parent_path().empty() ? "." : pdf.parent_path(), error)) {
    std::smatch m;
    const std::string file = entry.path().filename().string();
    if (std::regex_match(file, m, name)) found[{std::stoi(m[1].str()), std::stoi(m[2].str())}] = entry.path();
  }
  Reference reference;
  for (const auto& [key, path] : found) {
    std::vector<CellRow> rows;
    for (auto& row : zyvocr::testing::csvRows(zyvocr::base::fs::readFile(path, kMaxRead))) {
      rows.push_back(foldedRow(std::move(row)));
    }
    std::vector<CellRow> joined = rows;
    for (const HeaderRows& header : kHeaderRows) {
      if (header.name == pdf.stem().string() && header.page == key.first && header.table == key.second) {
        joined = zyvocr::bench::joinHeaderRows(rows, header.first, header.count);
      }
    }
    auto& stacked = reference.stacked[key.first];
    stacked.insert(stacked.end(), rows.begin(), rows.end());
    auto& flat = reference.joined[key.first];
    flat.insert(flat.end(), joined.begin(), joined.end());
  }
  return reference;
}

// pdftotext's pages are separated by form feeds.
PageRows layoutRows(const std::string& text) {
  PageRows rows;
  int page = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\f', start);
    if (end == std::string::npos) end = text.size();
    rows[page++] = zyvocr::bench::layoutTextRows(text.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

// Tabula's CSV does not say which page a row came from: its rows are scored as one page.
CellScore scoreForm(const PageRows& reference, const PageRows& detected, bool pooled) {
  CellScore total;
  if (pooled) {
    std::vector<CellRow> ref;
    std::vector<CellRow> det;
    for (const auto& [page, rows] : reference) ref.insert(ref.end(), rows.begin(), rows.end());
    for (const auto& [page, rows] : detected) det.insert(det.end(), rows.begin(), rows.end());
    return zyvocr::bench::scoreCells(ref, det);
  }
  for (const auto& [page, rows] : reference) {
    const auto found = detected.find(page);
    total += zyvocr::bench::scoreCells(rows, found == detected.end() ? std::vector<CellRow>{} : found->second);
  }
  for (const auto& [page, rows] : detected) {
    if (!reference.contains(page)) total += zyvocr::bench::scoreCells({}, rows);
  }
  return total;
}

// The better of the scores against the stacked and the joined header rows (by F1, the stacked
// form on a tie).
CellScore score(const Reference& reference, const PageRows& detected, bool pooled) {
  const CellScore stacked = scoreForm(reference.stacked, detected, pooled);
  const CellScore joined = scoreForm(reference.joined, detected, pooled);
  return joined.f1() > stacked.f1() ? joined : stacked;
}

// Which header form `score` took: "j" joined, "s" stacked.
const char* formOf(const Reference& reference, const PageRows& detected, bool pooled) {
  return scoreForm(reference.joined, detected, pooled).f1() > scoreForm(reference.stacked, detected, pooled).f1()
             ? "j"
             : "s";
}

void printMisses(const Reference& both, const PageRows& detected) {
  const PageRows& reference =
      scoreForm(both.joined, detected, false).f1() > scoreForm(both.stacked, detected, false).f1() ? both.joined
                                                                                                   : both.stacked;
  for (const auto& [page, rows] : reference) {
    const auto found = detected.find(page);
    const std::vector<CellRow> none;
    const std::vector<CellRow>& det = found == detected.end() ? none : found->second;
    const std::vector<std::size_t> matches = zyvocr::bench::matchRows(rows, det);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<std::string> missing =
          zyvocr::bench::unmatchedCells(rows[r], matches[r] < det.size() ? det[matches[r]] : CellRow{});
      if (missing.empty()) continue;
      std::string text;
      for (const std::string& cell : missing) text += " [" + cell + "]";
      std::printf("  page %d csv row %zu%s: missing%s\n", page, r + 1, matches[r] < det.size() ? "" : " (no row)",
                  text.c_str());
    }
  }
}

bool isRuled(const fs::path& pdf) {
  const std::string name = pdf.filename().string();
  return name == "column_span_1.pdf" || name == "twotables_2.pdf";
}

struct FileResult {
  fs::path path;
  int pages = 0;
  double ours = 1e30;
  std::optional<double> tabula;  // start-up taken off
  std::optional<double> pdftotext;
  Reference reference;
  PageRows ourRows;
  PageRows tabulaRows;
  PageRows pdftotextRows;
  bool ok = false;
};

double msPerPage(double seconds, int pages) { return 1000.0 * seconds / std::max(pages, 1); }

std::string ms(std::optional<double> seconds, int pages) {
  if (!seconds) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", msPerPage(*seconds, pages));
  return text;
}

std::string ratio(double ours, std::optional<double> peer) {
  if (!peer || *peer <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", ours / *peer);
  return text;
}

std::string prf(const Reference& reference, const PageRows& detected, bool pooled, bool ran) {
  if (!ran) return "-";
  const CellScore s = score(reference, detected, pooled);
  char text[64];
  std::snprintf(text, sizeof text, "%.3f/%.3f/%.3f %s", s.precision(), s.recall(), s.f1(),
                formOf(reference, detected, pooled));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  bool misses = false;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--misses") {
      misses = true;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) {
    const fs::path camelot = fs::path(ZYV_TESTDATA) / "camelot";
    for (const char* name : {"column_span_1.pdf", "twotables_2.pdf", "population_growth.pdf", "missing_values.pdf",
                             "m27.pdf"}) {
      files.push_back(camelot / name);
    }
  }
  const fs::path jar = ZYV_TABULA_JAR;
  bool haveTabula = zyvocr::base::process::findProgram("java").has_value() && fs::exists(jar);
  if (haveTabula && zyvocr::base::hash::sha256HexOfFile(jar) != ZYV_TABULA_SHA256) {
    std::fprintf(stderr, "bench_tables: %s does not have the pinned hash; not running it\n", jar.c_str());
    haveTabula = false;
  }
  const bool havePdftotext = zyvocr::base::process::findProgram("pdftotext").has_value();
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-tables");
  const fs::path out = dir.path() / "out";

  std::vector<FileResult> results;
  for (const fs::path& path : files) {
    FileResult result;
    result.path = path;
    result.reference = referenceRows(path);
    results.push_back(std::move(result));
  }
  // The peers first, while this process is small.
  const double startUp =
      haveTabula ? zyvocr::bench::fastestRun({"java", "-jar", jar.string(), "--version"}, rounds).wall : 1e30;
  for (FileResult& result : results) {
    for (int round = 0; round < rounds; ++round) {
      if (haveTabula) {
        std::vector<std::string> command = {"java", "-jar", jar.string()};
        if (isRuled(result.path)) {
          command.push_back("--spreadsheet");
        } else {
          command.insert(command.end(), {"--no-spreadsheet", "--guess"});
        }
        command.insert(command.end(), {"-p", "all", "-f", "CSV", "-o", out.string(), result.path.string()});
        const double wall = zyvocr::bench::runMeasured(command).wall - startUp;
        if (!result.tabula || wall < *result.tabula) result.tabula = std::max(wall, 0.0);
        if (round == 0) {
          for (auto& row : zyvocr::testing::csvRows(zyvocr::base::fs::readFile(out, kMaxRead))) {
            result.tabulaRows[1].push_back(foldedRow(std::move(row)));
          }
        }
      }
      if (havePdftotext) {
        const double wall =
            zyvocr::bench::runMeasured({"pdftotext", "-layout", result.path.string(), out.string()}).wall;
        if (!result.pdftotext || wall < *result.pdftotext) result.pdftotext = wall;
        if (round == 0) result.pdftotextRows = folded(layoutRows(zyvocr::base::fs::readFile(out, kMaxRead)));
      }
    }
  }
  {
    const auto library = quorrel::pdfium::Library::init();
    for (FileResult& result : results) {
      try {
        result.pages = library.load_document(result.path.string()).page_count();
        // Warm-up: fonts and caches PDFium builds at its first use.
        result.ourRows = folded(ourTables(library, result.path.string()));
        for (int round = 0; round < rounds; ++round) {
          const auto start = Clock::now();
          (void)ourTables(library, result.path.string());
          result.ours = std::min(result.ours, since(start));
        }
        result.ok = true;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tables: %s: %s\n", result.path.c_str(), e.what());
      }
    }
  }
  std::erase_if(results, [](const FileResult& r) { return !r.ok; });
  if (results.empty()) return 1;

  std::printf("best of %d rounds; milliseconds per page; tabula's start-up (%s ms) taken off its times\n", rounds,
              haveTabula ? std::to_string(static_cast<int>(1000 * startUp)).c_str() : "-");
  std::printf("cells: precision/recall/F1 against the reference CSVs, typographic single quotes folded;\n"
              "  header rows as the CSVs stack them (s) or joined into one row of column headings (j),\n"
              "  whichever gives the tool the higher F1\n");
  std::printf("%-22s %5s %8s %8s %9s %9s %9s  %-19s %-19s %-19s\n", "file", "pages", "ours", "tabula", "pdftotext",
              "ours/tab", "ours/pt", "ours P/R/F1", "tabula P/R/F1", "pdftotext P/R/F1");
  int pages = 0;
  double ours = 0;
  double tabula = 0;
  double pdftotext = 0;
  bool f1Met = true;
  bool atLeastTabula = true;  // on every scored file
  std::optional<double> missingValuesF1;
  CellScore oursTotal;
  CellScore tabulaTotal;
  for (const FileResult& r : results) {
    const bool scored = !r.reference.empty();
    std::printf("%-22.22s %5d %8.2f %8s %9s %9s %9s  %-19s %-19s %-19s\n", r.path.filename().c_str(), r.pages,
                msPerPage(r.ours, r.pages), ms(r.tabula, r.pages).c_str(), ms(r.pdftotext, r.pages).c_str(),
                ratio(r.ours, r.tabula).c_str(), ratio(r.ours, r.pdftotext).c_str(),
                scored ? prf(r.reference, r.ourRows, false, true).c_str() : "(timed only)",
                scored ? prf(r.reference, r.tabulaRows, true, haveTabula).c_str() : "",
                scored ? prf(r.reference, r.pdftotextRows, false, havePdftotext).c_str() : "");
    const std::string name = r.path.filename().string();
    if (scored && (name == "column_span_1.pdf" || name == "twotables_2.pdf" || name == "population_growth.pdf")) {
      f1Met = f1Met && score(r.reference, r.ourRows, false).f1() >= 0.9;
    }
    if (scored) {
      const CellScore ourScore = score(r.reference, r.ourRows, false);
      const CellScore tabulaScore = score(r.reference, r.tabulaRows, true);
      oursTotal += ourScore;
      tabulaTotal += tabulaScore;
      if (haveTabula && ourScore.f1() < tabulaScore.f1()) atLeastTabula = false;
      if (name == "missing_values.pdf") missingValuesF1 = ourScore.f1();
    }
    if (misses && scored) printMisses(r.reference, r.ourRows);
    pages += r.pages;
    ours += r.ours;
    if (r.tabula) tabula += *r.tabula;
    if (r.pdftotext) pdftotext += *r.pdftotext;
  }
  std::printf("%-22s %5d %8.2f %8s %9s %9s %9s\n", "all files", pages, msPerPage(ours, pages),
              haveTabula ? ms(tabula, pages).c_str() : "-", havePdftotext ? ms(pdftotext, pages).c_str() : "-",
              haveTabula ? ratio(ours, tabula).c_str() : "-", havePdftotext ? ratio(ours, pdftotext).c_str() : "-");
  if (haveTabula) {
    std::printf("ours / tabula per page: %.4f (target at most 0.1: %s)\n", ours / tabula,
                ours / tabula <= 0.1 ? "met" : "NOT met");
  } else {
    std::printf("tabula-java not installed (scripts/bootstrap --bench-peers)\n");
  }
  std::printf("our F1 at least 0.9 on column_span_1, twotables_2 and population_growth: %s\n", f1Met ? "met" : "NOT met");
  std::printf("cell F1 over all scored files: ours %.3f, tabula %s\n", oursTotal.f1(),
              haveTabula ? std::to_string(tabulaTotal.f1()).substr(0, 5).c_str() : "-");
  if (haveTabula) {
    std::printf("our F1 at or above tabula's on every file and in total: %s\n",
                atLeastTabula && oursTotal.f1() >= tabulaTotal.f1() ? "met" : "NOT met");
  }
  if (missingValuesF1) {
    std::printf("our F1 at least 0.95 on missing_values: %s\n", *missingValuesF1 >= 0.95 ? "met" : "NOT met");
  }
  return 0;
}
