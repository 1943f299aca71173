#include "quorrel/parser/apply_layout.h"

#include "quorrel/layout/blocks_for_page.h"
#include "quorrel/stages/document_signals.h"
#include "quorrel/stages/layout.h"

namespace quorrel::parser {

bool layout_wanted(const config::QuorrelConfig& config) {
  return config.output_format == config::OutputFormat::Markdown || config.extract_blocks;
}

void lay_out_page(const config::QuorrelConfig& config, const stages::DocumentSignals& signals, types::ParsedPage& page,
                  std::span<const types::OutlineTarget> outline) {
  const auto found = stages::extract_blocks(page, signals, outline, config.image_mode, config.keep_headers_footers);
  if (config.extract_blocks) {
    page.blocks = found ? layout::blocks_for_page(page, *found) : std::vector<layout::LayoutBlock>{};
  }
  if (config.output_format == config::OutputFormat::Markdown) page.markdown = stages::render_page_markdown(page, found);
}

std::optional<std::string> apply_layout(const config::QuorrelConfig& config, std::vector<types::ParsedPage>& pages,
                                        std::span<const types::OutlineTarget> outline) {
  if (!layout_wanted(config)) return std::nullopt;

  const bool markdown = config.output_format == config::OutputFormat::Markdown;
  const stages::DocumentSignals signals = stages::document_signals(pages, config.keep_headers_footers);
  std::string joined;
  for (types::ParsedPage& page : pages) {
    lay_out_page(config, signals, page, outline);
    if (!markdown) continue;
    if (&page != &pages.front()) joined += kMarkdownPageSeparator;
    joined += page.markdown;
  }
  if (!markdown) return std::nullopt;
  return joined;
}

}  // namespace quorrel::parser
