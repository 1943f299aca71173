// Region classification: the lines of one layout region turned into headings, paragraphs, list
// items, code blocks, rules and tables, in reading order, with the rules, figures and ready blocks
// the page places between them; page classification (page.h) drives them over a whole page.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/classify/flow_state.h"
#include "quorrel/markdown_layout/headings/body_size.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::classify {

// The blocks of a region, in one pass over its lines:
// - tables (ruled ones found here, text ones from `text_runs` when the page already holds them for
//   this region, else found here) where they keep most of their lines' text, each preceded by the
//   lines of its range none of whose words it took;
// - the interruptions, each keyed by the y at which it enters the flow, emitted before the first
//   line below it (the rest after the last line), except rules lying over a table or just above
//   it;
// - blank lines, and lines turned against the way the page reads (page_turn.h), skipped without
//   closing anything; monospaced lines as code; lines of only dashes, stars, underscores or
//   bullets as a rule (three or more marks) or nothing;
// - headings by tag, bookmark, size (`heading_map`) or boldness, a short heading continued onto the
//   next line; on a contents page (`toc_page`) only tagged headings and the first contents title;
// - list items with their markers and depths, their continuation lines joined in;
// - paragraphs, lines joined while they flow on.
// `page` gives the page's size and structure nodes; `rules` are the page's. With `debug`, each
// line and each heading decision is traced to standard error ("[md] ...", "[MD heading-...]").
std::vector<blocks::PositionedBlock> classify_region(std::span<const types::ProjectedLine> lines,
                                                     std::vector<std::pair<float, Interruption>> interruptions,
                                                     const types::ParsedPage& page, const tables::RuleSegments& rules,
                                                     std::span<const headings::HeadingSize> heading_map,
                                                     std::span<const types::OutlineTarget> outline, bool toc_page,
                                                     bool debug,
                                                     std::optional<std::vector<tables::TableRun>> text_runs);

}  // namespace quorrel::markdown_layout::classify
