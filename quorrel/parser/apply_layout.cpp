#include "quorrel/parser/apply_layout.h"

#include "quorrel/layout/blocks_for_page.h"
#include "quorrel/stages/document_signals.h"
#include "quorrel/stages/layout.h"

namespace quorrel::parser {

std::optional<std::string> apply_layout(const config::QuorrelConfig& config, std::vector<types::ParsedPage>& pages,
                                        std::span<const types::OutlineTarget> outline) {
  const bool markdown = config.output_format == config::OutputFormat::Markdown;
  if (!markdown && !config.extract_blocks) return std::nullopt;

  const stages::DocumentSignals signals = stages::document_signals(pages, config.keep_headers_footers);
  std::string joined;
  for (types::ParsedPage& page : pages) {
    const auto found =
        stages::extract_blocks(page, signals, outline, config.image_mode, config.keep_headers_footers);
    if (config.extract_blocks) {
      page.blocks = found ? layout::blocks_for_page(page, *found) : std::vector<layout::LayoutBlock>{};
    }
    if (markdown) {
      page.markdown = stages::render_page_markdown(page, found);
      if (&page != &pages.front()) joined += kMarkdownPageSeparator;
      joined += page.markdown;
    }
  }
  if (!markdown) return std::nullopt;
  return joined;
}

}  // namespace quorrel::parser
