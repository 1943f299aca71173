// A projected page's blocks and Markdown: the page classified with the document's signals, the
// rules left over at its edges and in runs dropped, words broken across paragraphs rejoined; and
// the page's Markdown, its plain text fenced when it has no lines to classify.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/stages/document_signals.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::stages {

// Nothing for a page without projected lines. The bookmarks of `outline` that lead to this page
// count for its headings; with `image_mode` Off its images give no figures. Unless
// `keep_headers_footers`, the document's running headers and footers and the lines that read as
// chrome on this page alone are left out; with it, both stay (whatever `signals` holds). Rules
// are dropped when only rules and figures remain, at the start and end, and after another rule.
// Never fails.
std::optional<std::vector<markdown_layout::blocks::PositionedBlock>> extract_blocks(
    const types::ParsedPage& page, const DocumentSignals& signals, std::span<const types::OutlineTarget> outline,
    config::ImageMode image_mode, bool keep_headers_footers);

// The blocks rendered (an empty list gives an empty text); without blocks, the page's text as one
// fenced "text" block.
std::string render_page_markdown(const types::ParsedPage& page,
                                 const std::optional<std::vector<markdown_layout::blocks::PositionedBlock>>& blocks);

// The rule clean-up of extract_blocks on its own.
std::vector<markdown_layout::blocks::PositionedBlock> drop_surplus_rules(
    std::vector<markdown_layout::blocks::PositionedBlock> blocks);

}  // namespace quorrel::stages
