#include "pdfium/tools/qprobe_tables.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfium/pdfium.h"
#include "pdfium/tools/qprobe_args.h"
#include "pdfium/tools/qprobe_projection.h"
#include "pdfium/tools/qprobe_records.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/run_merge.h"
#include "quorrel/markdown_layout/tables/text_entry.h"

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
    const auto& table = std::get<quorrel::markdown_layout::blocks::Table>(run.block);
    std::printf("ruled table %zu lines %zu..%zu consumed %zu box %s rows %zu\n", t + 1, run.first_line, run.end_line,
                consumed.size(), box(run.bbox).c_str(), table.rows.size());
    if (table.header) print_row("header", *table.header);
    for (const auto& row : table.rows) print_row("row", row);
  }
  for (const auto& rect : tables::validated_ruled_table_rects(lines, page.graphics, page.width, page.height)) {
    std::printf("rect %s\n", box(rect).c_str());
  }
}

// The page's lines as one region: its ruled runs and its text runs (with the bands between
// horizontal rules) reconciled as the region classifier does it.
void print_merged(const quorrel::types::ParsedPage& page) {
  const auto& lines = page.projected_lines;
  const tables::RuleSegments rules = tables::extract_rule_segments(page.graphics);
  std::vector<tables::TableRun> ruled;
  for (auto& [run, consumed] : tables::detect_ruled_tables_impl(lines, rules, true, page.width, page.height)) {
    ruled.push_back(std::move(run));
  }
  std::vector<tables::TableRun> text = tables::detect_tables_banded(lines, rules, page.height);
  const std::size_t ruled_count = ruled.size();
  const std::size_t text_count = text.size();
  const auto merged = tables::merge_table_runs(std::move(ruled), std::move(text));
  std::printf("page %u: %zu lines, %zu ruled and %zu text runs, %zu tables\n", page.pageNum, lines.size(), ruled_count,
              text_count, merged.size());
  for (std::size_t t = 0; t < merged.size(); ++t) {
    const tables::TableRun& run = merged[t];
    std::printf("table %zu lines %zu..%zu box %s\n", t + 1, run.first_line, run.end_line, box(run.bbox).c_str());
    if (const auto* table = std::get_if<quorrel::markdown_layout::blocks::Table>(&run.block)) {
      if (table->header) print_row("header", *table->header);
      for (const auto& row : table->rows) print_row("row", row);
    } else if (const auto* grid = std::get_if<quorrel::markdown_layout::blocks::GridFallback>(&run.block)) {
      for (const std::string& line : grid->lines) std::printf("grid\t%s\n", line.c_str());
    }
    if (!run.interstitial.empty()) print_row("beside", run.interstitial);
  }
}

}  // namespace

int tables(int argc, char** argv) {
  const auto request = parse(argc, argv);
  if (!request) return usage();
  try {
    const auto library = quorrel::pdfium::Library::init();
    const quorrel::pdfium::Document document = library.load_document(request->file);
    if (request->page && *request->page > document.page_count()) {
      std::fprintf(stderr, "qprobe: the document has %d pages\n", document.page_count());
      return 1;
    }
    for (const quorrel::types::ParsedPage& page : projected_pages(document, request->page)) {
      if (request->ruled) {
        print_ruled(page);
      } else {
        print_merged(page);
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qprobe: %s\n", e.what());
    return 1;
  }
}

}  // namespace qprobe
