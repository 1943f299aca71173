// The layout outputs of a parse over its projected pages: each page's blocks when they are asked
// for, and with Markdown output each page's Markdown and the document's, the pages joined by a
// rule between blank lines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/stages/document_signals.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::parser {

// What joins two pages' Markdown in the document's.
inline constexpr std::string_view kMarkdownPageSeparator = "\n\n-----\n\n";

// Whether a parse lays its pages out at all: with Markdown output or `extract_blocks`.
bool layout_wanted(const config::QuorrelConfig& config);

// One page laid out as apply_layout lays out each page, with the document's signals computed
// before: its `blocks` replaced when `extract_blocks` is on, its `markdown` set with Markdown
// output. Never fails.
void lay_out_page(const config::QuorrelConfig& config, const stages::DocumentSignals& signals, types::ParsedPage& page,
                  std::span<const types::OutlineTarget> outline);

// Nothing happens, and nothing is returned, unless the output is Markdown or `extract_blocks` is
// on. Otherwise the pages are classified with the document's signals and `outline`; with
// `extract_blocks` every page's `blocks` are replaced (an empty list for a page without lines);
// with Markdown output every page's `markdown` is set (a page without lines gives its text
// fenced) and the joined Markdown returned. Never fails.
std::optional<std::string> apply_layout(const config::QuorrelConfig& config, std::vector<types::ParsedPage>& pages,
                                        std::span<const types::OutlineTarget> outline);

}  // namespace quorrel::parser
