#include "quorrel-napi/src/document_tasks.h"

#include <utility>

#include "quorrel/conversion/resolve.h"

namespace quorrel_napi {

quorrel::parser::ParseResult parse_document(const quorrel::parser::Quorrel& parser, quorrel::types::PdfInput input,
                                            const quorrel::parser::Quorrel::PageSink& sink) {
  parser.validate_output_config();
  // The resolved input owns a conversion's folders until this call ends, success or failure.
  const quorrel::conversion::ResolvedInput resolved = parser.resolve_input(std::move(input));
  const auto target_pages = parser.resolve_target_pages();
  return parser.parse_resolved(resolved, target_pages, parser.config().max_pages, std::nullopt, nullptr, sink);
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
