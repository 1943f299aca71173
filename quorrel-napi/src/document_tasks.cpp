#include "quorrel-napi/src/document_tasks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "pdfium/library.h"
#include "quorrel/conversion/resolve.h"
#include "quorrel/error/error.h"
#include "quorrel/stages/content_filters.h"
#include "quorrel/stages/extract.h"
#include "quorrel/stages/layout_complexity.h"
#include "quorrel/stages/project.h"

namespace quorrel_napi {
namespace {

using Clock = std::chrono::steady_clock;
using quorrel::ocr_merge::PageComplexityStats;

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count() * 1000.0;
}

// "[quorrel] <label>: <ms>ms<suffix>" on standard error, unless quiet.
void timing(bool quiet, const char* label, double ms, const std::string& suffix = {}) {
  if (quiet) return;
  std::fprintf(stderr, "[quorrel] %s: %.1fms%s\n", label, ms, suffix.c_str());
}

}  // namespace

quorrel::parser::ParseResult parse_document(const quorrel::parser::Quorrel& parser, quorrel::types::PdfInput input) {
  parser.validate_output_config();
  // The resolved input owns a conversion's folders until this call ends, success or failure.
  const quorrel::conversion::ResolvedInput resolved = parser.resolve_input(std::move(input));
  const auto target_pages = parser.resolve_target_pages();
  return parser.parse_resolved(resolved, target_pages, parser.config().max_pages);
}

std::vector<PageComplexityStats> measure_complexity(const quorrel::parser::Quorrel& parser,
                                                    quorrel::types::PdfInput input) {
  const quorrel::config::QuorrelConfig& config = parser.config();
  const Clock::time_point start = Clock::now();
  const quorrel::conversion::ResolvedInput resolved = parser.resolve_input(std::move(input));
  const auto target_pages = parser.resolve_target_pages();

  std::vector<quorrel::types::Page> kept;
  std::vector<PageComplexityStats> stats;
  Clock::time_point extracted_at;
  {
    const quorrel::pdfium::Library library = quorrel::pdfium::Library::init();
    const quorrel::pdfium::Document document = parser.open_document(library, resolved.input, config.password);
    quorrel::stages::ExtractRequest request;
    request.target_pages = target_pages;
    request.max_pages = config.max_pages;
    request.resolver = parser.glyph_resolver();
    request.options.continue_on_page_error = config.continue_on_page_error;
    // Images extraction gives are of no use here and are dropped with the rest of the result.
    quorrel::extract::ExtractedPages extracted = quorrel::stages::extract(document, request);
    extracted_at = Clock::now();
    timing(config.quiet, "extract", milliseconds_between(start, extracted_at),
           " (" + std::to_string(extracted.pages.size()) + " pages)");

    for (quorrel::types::Page& page : extracted.pages) {
      try {
        stats.push_back(parser.page_complexity(document, page));
        kept.push_back(std::move(page));
      } catch (const quorrel::error::QuorrelError& e) {
        if (!config.continue_on_page_error) throw;
        if (!config.quiet) std::fprintf(stderr, "[quorrel] complexity failed on page %u: %s\n", page.pageNum, e.what());
      }
    }
    timing(config.quiet, "complexity", milliseconds_between(extracted_at, Clock::now()));
  }  // the document is closed and the lock released: the layout figures need neither

  const Clock::time_point layout_start = Clock::now();
  quorrel::stages::apply_content_filters(kept, {config.crop_box, config.skip_diagonal_text});
  const std::vector<quorrel::types::ParsedPage> projected = quorrel::stages::project(std::move(kept));
  // Both lists hold the kept pages in the same order.
  for (std::size_t index = 0; index < std::min(stats.size(), projected.size()); ++index) {
    stats[index].layout = quorrel::stages::layout_complexity(projected[index]);
  }
  timing(config.quiet, "layout", milliseconds_between(layout_start, Clock::now()));
  return stats;
}

std::vector<quorrel::screenshots::ScreenshotResult> take_screenshots(
    const quorrel::parser::Quorrel& parser, quorrel::types::PdfInput input,
    const std::optional<std::vector<std::uint32_t>>& pages) {
  const quorrel::config::QuorrelConfig& config = parser.config();
  const quorrel::conversion::ResolvedInput resolved =
      quorrel::conversion::resolve_pdf_input(std::move(input), config.password, true);
  // Only a conversion leaves folders behind it; a PDF passes through with none.
  if (!resolved.guard.empty() && !config.quiet) {
    std::fprintf(stderr, "[quorrel] converted input to PDF for screenshot rendering\n");
  }
  const quorrel::pdfium::Library library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = parser.open_document(library, resolved.input, config.password);
  // A page that cannot be rendered fails the call: the caller asked for exactly these pages.
  return quorrel::screenshots::screenshots(
      document, pages, {config.dpi, config.detect_screenshot_rects, config.render_form_fields, false});
}

}  // namespace quorrel_napi
