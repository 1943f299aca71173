// The layout outputs of a parse over its projected pages: each page's blocks when they are asked
// for, and with Markdown output each page's Markdown and the document's, the pages joined by a
// rule between blank lines.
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

namespace quorrel::parser {

// What joins two pages' Markdown in the document's.
inline constexpr std::string_view kMarkdownPageSeparator = "\n\n-----\n\n";

// Whether a parse lays its pages out at all: with Markdown output or `extract_blocks`.
bool layout_wanted(const config::QuorrelConfig& config);

// Takes control characters out of the pages' lines (a bullet encoded as one becomes "-"), before
// the document's signals read them.
void drop_line_controls(std::vector<types::ParsedPage>& pages);
void drop_line_controls(types::ParsedPage& page);

// Lays pages out one at a time, in page order, with the document's signals computed before (over
// pages whose controls were dropped): each page's `blocks` replaced when `extract_blocks` is on, its
// `markdown` set with Markdown output, as apply_layout says. With Markdown output a page is
// released only once the next page's blocks are known (a sentence cut by the page break is joined
// into it), so `add` gives back the page before the one added, and `finish` the last; without it
// `add` gives back the page added. Never fails. `signals` and `outline` must outlive it.
class PageLayout {
 public:
  PageLayout(const config::QuorrelConfig& config, const stages::DocumentSignals& signals,
             std::span<const types::OutlineTarget> outline);
  std::optional<types::ParsedPage> add(types::ParsedPage page);
  std::optional<types::ParsedPage> finish();

 private:
  const config::QuorrelConfig& config_;
  const stages::DocumentSignals& signals_;
  std::span<const types::OutlineTarget> outline_;
  bool markdown_;
  std::optional<types::ParsedPage> held_;
  std::optional<std::vector<markdown_layout::blocks::PositionedBlock>> held_blocks_;
};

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
