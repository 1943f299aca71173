// The layout outputs of a parse over its projected pages: each page's blocks when they are asked
// for, and with Markdown output each page's Markdown and the document's, the pages joined by a
// rule between blank lines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::parser {

// What joins two pages' Markdown in the document's.
inline constexpr std::string_view kMarkdownPageSeparator = "\n\n-----\n\n";

// Nothing happens, and nothing is returned, unless the output is Markdown or `extract_blocks` is
// on. Otherwise control characters are taken out of the pages' lines (a bullet encoded as one
// becomes "-") and the pages are classified with the document's signals and `outline`; with
// `extract_blocks` every page's `blocks` are replaced. A page whose text is all recognised text
// gives the paragraphs it reads as. A page without lines shows its images as
// figures (unless images are off), else its grid text fenced, or nothing when that is blank. With
// Markdown output every page's `markdown` is set and the joined Markdown returned; a paragraph that
// plainly continues on the next page (no sentence end before the break, a lower-case start after
// it) is joined before the separator, in the earlier page's Markdown (the pages' blocks stay as
// they are). Never fails.
std::optional<std::string> apply_layout(const config::QuorrelConfig& config, std::vector<types::ParsedPage>& pages,
                                        std::span<const types::OutlineTarget> outline);

}  // namespace quorrel::parser
