/*
 * Prints the tables found on a PDF's pages as text records on standard output. The arguments
 * become a request, the document is loaded and projected, and each projected page goes through one
 * of two printers: ruled detection alone, or the reconciled ruled and text tables followed by the
 * cross-region merges. Both use the same row printer, and a layout complexity line closes each
 * page.
 */
#include "quorrel/tools/qprobe_tables.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_projection.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/stages/page_tables.h"

namespace qprobe {

namespace {

namespace tables = quorrel::markdown_layout::tables;

int usage() {
  std::fprintf(stderr, "usage: qprobe tables <file> [page] [--ruled]\n");
  return 2;
}

struct Request {
  std::string file;
  std::optional<int> page;
  bool ruled = false;
};

// --ruled may stand before or after the page and may be repeated. Any other argument is tried as
// the page number, so an unknown option is left to pageNumber to refuse, while a second page is
// refused outright.
std::optional<Request> parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Request request;
  request.file = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--ruled") {
      request.ruled = true;
    } else if (!request.page) {
      request.page = pageNumber(argument);
      if (!request.page) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return request;
}

// Each cell follows a tab, so a row without cells is just its label. White space is collapsed
// because a tab or line break inside a cell would look like another column or row.
void print_row(const char* label, const std::vector<quorrel::markdown_layout::blocks::Cell>& cells) {
  std::string out = label;
  for (const auto& cell : cells) out += "\t" + quorrel::markdown_layout::paragraphs::collapse_whitespace(cell.text);
  std::printf("%s\n", out.c_str());
}

void print_ruled(const quorrel::types::ParsedPage& page) {
  const auto& lines = page.projected_lines;
  const tables::RuleSegments rules = tables::extract_rule_segments(page.graphics);
  const auto found = tables::detect_ruled_tables_impl(lines, rules, true, page.width, page.height);
  std::printf("page %u: %zu lines, %zu ruled tables\n", page.pageNum, lines.size(), found.size());
  for (std::size_t t = 0; t < found.size(); ++t) {
    const auto& [run, consumed] = found[t];
    // std::get throws when the variant holds another kind of block, so this relies on ruled
    // detection yielding Table blocks.
    const auto& table = std::get<quorrel::markdown_layout::blocks::Table>(run.block);
    std::printf("ruled table %zu lines %zu..%zu consumed %zu box %s rows %zu\n", t + 1, run.first_line, run.end_line,
                consumed.size(), box(run.bbox).c_str(), table.rows.size());
    if (table.header) print_row("header", *table.header);
    for (const auto& row : table.rows) print_row("row", row);
  }
  for (const auto& rect : tables::ruled_table_rects(lines, found)) {
    std::printf("rect %s\n", box(rect).c_str());
  }
}

void print_run_rows(const tables::TableRun& run) {
  // A Table prints its header and rows, a GridFallback its lines as they are; any other kind of
  // block would print nothing.
  if (const auto* table = std::get_if<quorrel::markdown_layout::blocks::Table>(&run.block)) {
    if (table->header) print_row("header", *table->header);
    for (const auto& row : table->rows) print_row("row", row);
  } else if (const auto* grid = std::get_if<quorrel::markdown_layout::blocks::GridFallback>(&run.block)) {
    for (const std::string& line : grid->lines) std::printf("grid\t%s\n", line.c_str());
  }
}

// The page's lines as one region: its ruled runs and its text runs (with the bands between
// horizontal rules) reconciled as the region classifier does it; then the tables the region cut
// split, fused again, each numbered after the tables before it.
void print_tables(const quorrel::types::ParsedPage& page) {
  const quorrel::stages::PageTables found = quorrel::stages::page_tables(page);
  std::printf("page %u: %zu lines, %zu ruled and %zu text runs, %zu tables\n", page.pageNum,
              page.projected_lines.size(), found.ruled_runs, found.text_runs, found.tables.size());
  // Runs on through the merges: with three tables on the page, the first table of the first merge
  // is number 4.
  std::size_t numbered = 0;
  for (const tables::TableRun& run : found.tables) {
    std::printf("table %zu lines %zu..%zu box %s\n", ++numbered, run.first_line, run.end_line, box(run.bbox).c_str());
    print_run_rows(run);
    if (!run.interstitial.empty()) print_row("beside", run.interstitial);
  }
  for (std::size_t m = 0; m < found.merges.size(); ++m) {
    const auto& merge = found.merges[m];
    std::printf("cross-region merge %zu: lines %zu..%zu -> %zu fused rows, %zu runs\n", m + 1, merge.first_line,
                merge.end_line, merge.lines.size(), merge.runs.size());
    for (const tables::TableRun& run : merge.runs) {
      std::printf("table %zu lines %zu..%zu of merge %zu box %s\n", ++numbered, run.first_line, run.end_line, m + 1,
                  box(run.bbox).c_str());
      // A merged run that is a grid gets its heading line and its number but no rows, unlike the
      // grids in the list above.
      if (std::holds_alternative<quorrel::markdown_layout::blocks::Table>(run.block)) print_run_rows(run);
    }
  }
}

}  // namespace

int tables(int argc, char** argv) {
  const auto request = parse(argc, argv);
  if (!request) return usage();
  // Locals are destroyed in reverse order, so the library outlives the document loaded from it.
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(request->file);
  // Checked before projection, so a page past the end gives a message and status 1, while refused
  // arguments give 2.
  if (request->page && *request->page > document.page_count()) {
    std::fprintf(stderr, "qprobe: the document has %d pages\n", document.page_count());
    return 1;
  }
  for (const quorrel::types::ParsedPage& page : projected_pages(document, request->page, true)) {
    if (request->ruled) {
      print_ruled(page);
    } else {
      print_tables(page);
    }
    printLayoutComplexity(page);
  }
  return 0;
}

}  // namespace qprobe
