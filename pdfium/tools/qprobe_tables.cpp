/*
 * Prints to standard output the tables that detection finds on the pages of one document. The
 * arguments are parsed into a Request, the document is loaded, and each projected page goes down
 * one of two paths: ruled detection alone, or ruled and text runs merged and then followed by the
 * cross-region merges. In the second path the table count from the first step carries on into the
 * next, so the numbers run through the page. A layout line closes each page in both modes. Wrong
 * arguments end with status 2, a page past the end with status 1.
 */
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
#include "base/trace/format.h"
#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/run_merge.h"
#include "quorrel/markdown_layout/tables/text_entry.h"
#include "quorrel/stages/layout_complexity.h"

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
      // Anything other than the flag is tried as a page number, so an argument that pageNumber
      // gives nothing for ends in the usage text.
      request.page = pageNumber(argument);
      if (!request.page) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return request;
}

// Each cell is preceded by a tab, so the label is the first column: cells a and b under "row"
// print as row, a, b. Whitespace is collapsed first because a tab or line break inside a cell
// would read as a new column or row.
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
    // std::get throws if the run holds another kind of block, so this relies on the ruled detector
    // producing only Table blocks. The merged runs further down are tested with get_if instead.
    const auto& table = std::get<quorrel::markdown_layout::blocks::Table>(run.block);
    std::printf("ruled table %zu lines %zu..%zu consumed %zu box %s rows %zu\n", t + 1, run.first_line, run.end_line,
                consumed.size(), box(run.bbox).c_str(), table.rows.size());
    if (table.header) print_row("header", *table.header);
    for (const auto& row : table.rows) print_row("row", row);
  }
  // These rectangles come from a separate call that takes the page's graphics, not the segments
  // extracted above. They are printed without table numbers, so nothing in the output pairs them
  // with the tables.
  for (const auto& rect : tables::validated_ruled_table_rects(lines, page.graphics, page.width, page.height)) {
    std::printf("rect %s\n", box(rect).c_str());
  }
}

// The page's lines as one region: its ruled runs and its text runs (with the bands between
// horizontal rules) reconciled as the region classifier does it. Returns the number of tables.
std::size_t print_merged(const quorrel::types::ParsedPage& page) {
  const auto& lines = page.projected_lines;
  const tables::RuleSegments rules = tables::extract_rule_segments(page.graphics);
  std::vector<tables::TableRun> ruled;
  for (auto& [run, consumed] : tables::detect_ruled_tables_impl(lines, rules, true, page.width, page.height)) {
    ruled.push_back(std::move(run));
  }
  std::vector<tables::TableRun> text = tables::detect_tables_banded(lines, rules, page.height);
  // The counts are taken before the merge because both vectors are moved into it.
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
  return merged.size();
}

// Tables the region cut split, fused again as the page classifier does it: up to three merges,
// each over the lines the previous ones left, printed as further tables numbered after `numbered`.
void print_cross_region(const quorrel::types::ParsedPage& page, std::size_t numbered) {
  // A copy, because each merge rewrites the list while the page itself is const and is still
  // needed for the layout line.
  std::vector<quorrel::types::ProjectedLine> lines = page.projected_lines;
  for (int m = 1; m <= 3; ++m) {
    // The search runs on the already rewritten list, so from the second merge on, the printed line
    // numbers refer to that list and not to the page's original lines.
    auto merge = quorrel::markdown_layout::cross_region::find_cross_region_table_merge(lines);
    if (!merge) break;
    std::printf("cross-region merge %d: lines %zu..%zu -> %zu fused rows, %zu runs\n", m, merge->first_line,
                merge->end_line, merge->lines.size(), merge->runs.size());
    for (const tables::TableRun& run : merge->runs) {
      // The number is raised before printing: after two merged tables, the first one here is table
      // 3.
      std::printf("table %zu lines %zu..%zu of merge %d box %s\n", ++numbered, run.first_line, run.end_line, m,
                  box(run.bbox).c_str());
      if (const auto* table = std::get_if<quorrel::markdown_layout::blocks::Table>(&run.block)) {
        if (table->header) print_row("header", *table->header);
        for (const auto& row : table->rows) print_row("row", row);
      }
    }
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(merge->first_line);
    lines.erase(first, lines.begin() + static_cast<std::ptrdiff_t>(merge->end_line));
    // The position is computed again from begin() because the erase invalidated the iterator held
    // in `first`.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(merge->first_line),
                 std::make_move_iterator(merge->lines.begin()), std::make_move_iterator(merge->lines.end()));
  }
}

// The page's layout complexity: columns, ruled tables, text-table runs, figures and the reasons.
void print_layout(const quorrel::types::ParsedPage& page) {
  using zyvocr::base::trace::number;
  const auto stats = quorrel::stages::layout_complexity(page);
  std::string reasons;
  for (const auto reason : stats.reasons) {
    if (!reasons.empty()) reasons += ",";
    reasons += quorrel::ocr_merge::layout_reason_name(reason);
  }
  // The counters are cast to match %llu whatever their own types are, and an empty reason list
  // prints as "-" so that the last field is always present.
  std::printf("layout columns %llu ruled %llu coverage %s text-runs %llu figures %llu coverage %s complex %s reasons %s\n",
              static_cast<unsigned long long>(stats.columnCount), static_cast<unsigned long long>(stats.ruledTableCount),
              number(stats.ruledTableCoverage).c_str(), static_cast<unsigned long long>(stats.textTableRunCount),
              static_cast<unsigned long long>(stats.figureCount), number(stats.figureCoverage).c_str(),
              stats.isComplex ? "yes" : "no", reasons.empty() ? "-" : reasons.c_str());
}

}  // namespace

int tables(int argc, char** argv) {
  const auto request = parse(argc, argv);
  if (!request) return usage();
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(request->file);
  // Page numbers count from 1, so the last page equals page_count() and passes. Only the upper
  // bound is tested here, before any page is projected.
  if (request->page && *request->page > document.page_count()) {
    std::fprintf(stderr, "qprobe: the document has %d pages\n", document.page_count());
    return 1;
  }
  for (const quorrel::types::ParsedPage& page : projected_pages(document, request->page)) {
    if (request->ruled) {
      print_ruled(page);
    } else {
      // print_merged runs first, as its result is the argument, so its tables are printed before
      // the cross-region ones that continue their numbering.
      print_cross_region(page, print_merged(page));
    }
    print_layout(page);
  }
  return 0;
}

}  // namespace qprobe
