#include "quorrel-napi/src/document_tasks.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "quorrel/conversion/resolve.h"

namespace quorrel_napi {

namespace {

// maxPages cuts a parse short without an error (its default, 1000, keeps a huge document from
// taking all memory), so the caller is told where to look: totalPages beside pages.length.
void note_parse_page_limit(const quorrel::config::QuorrelConfig& config, const quorrel::parser::ParseResult& result,
                           const std::optional<std::vector<std::uint32_t>>& target_pages) {
  if (config.quiet) return;
  const std::uint64_t total = result.total_pages;
  const std::uint64_t selected =
      target_pages ? static_cast<std::uint64_t>(std::count_if(target_pages->begin(), target_pages->end(),
                                                              [&](std::uint32_t page) { return page >= 1 && page <= total; }))
                   : total;
  if (selected <= config.max_pages) return;
  const std::string which = target_pages ? " of the " + std::to_string(selected) + " pages targetPages selects"
                                         : " of the document's " + std::to_string(total) + " pages";
  std::fprintf(stderr, "[quorrel] maxPages is %llu: parsed the first %llu%s; raise maxPages to parse the rest\n",
               static_cast<unsigned long long>(config.max_pages), static_cast<unsigned long long>(config.max_pages),
               which.c_str());
}

}  // namespace

void note_session_page_limit(const quorrel::config::QuorrelConfig& config, std::uint32_t total_pages) {
  if (config.quiet || total_pages <= config.max_pages) return;
  std::fprintf(stderr,
               "[quorrel] maxPages is %llu: the batches end at page %llu of the document's %u pages; raise maxPages "
               "to read the rest\n",
               static_cast<unsigned long long>(config.max_pages), static_cast<unsigned long long>(config.max_pages),
               total_pages);
}

quorrel::parser::ParseResult parse_document(const quorrel::parser::Quorrel& parser, quorrel::types::PdfInput input,
                                            const quorrel::parser::Quorrel::PageSink& sink) {
  parser.validate_output_config();
  // The resolved input owns a conversion's folders until this call ends, success or failure.
  const quorrel::conversion::ResolvedInput resolved = parser.resolve_input(std::move(input));
  const auto target_pages = parser.resolve_target_pages();
  quorrel::parser::ParseResult result =
      parser.parse_resolved(resolved, target_pages, parser.config().max_pages, std::nullopt, nullptr, sink);
  note_parse_page_limit(parser.config(), result, target_pages);
  return result;
}

std::vector<quorrel::ocr_merge::PageComplexityStats> measure_complexity(const quorrel::parser::Quorrel& parser,
                                                                        quorrel::types::PdfInput input) {
  return parser.measure_complexity(std::move(input));
}

std::vector<quorrel::screenshots::ScreenshotResult> take_screenshots(
    const quorrel::parser::Quorrel& parser, quorrel::types::PdfInput input,
    const std::optional<std::vector<std::uint32_t>>& pages) {
  // A page that cannot be rendered fails the call: the caller asked for exactly these pages.
  return parser.render_screenshots(std::move(input), pages, false);
}

}  // namespace quorrel_napi
