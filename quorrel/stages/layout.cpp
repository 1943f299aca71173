/*
 * Turns one projected page into blocks and blocks into Markdown. Extraction gathers the page's
 * bookmarks and the lines to leave out, classifies the page, then cleans up the rules and rejoins
 * split words. Rendering takes that result and falls back to the page's plain text when extraction
 * gave no list at all.
 */
#include "quorrel/stages/layout.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "quorrel/markdown_layout/blocks/render.h"
#include "quorrel/markdown_layout/blocks/splice.h"
#include "quorrel/markdown_layout/classify/page.h"
#include "quorrel/markdown_layout/repetition/bands.h"

namespace quorrel::stages {
namespace {

namespace blocks = markdown_layout::blocks;

bool is_rule(const blocks::PositionedBlock& b) { return std::holds_alternative<blocks::Rule>(b.block); }

}  // namespace

std::vector<blocks::PositionedBlock> drop_surplus_rules(std::vector<blocks::PositionedBlock> found) {
  const bool only_rules_and_figures = std::all_of(found.begin(), found.end(), [](const auto& b) {
    return is_rule(b) || std::holds_alternative<blocks::Figure>(b.block);
  });
  // This has to come before the trimming below, which only reaches the ends: in figure, rule,
  // figure the rule would otherwise stay.
  if (only_rules_and_figures) std::erase_if(found, is_rule);
  const auto first = std::find_if_not(found.begin(), found.end(), is_rule);
  found.erase(found.begin(), first);
  while (!found.empty() && is_rule(found.back())) found.pop_back();
  std::vector<blocks::PositionedBlock> kept;
  kept.reserve(found.size());
  for (auto& b : found) {
    // Compares with the last block kept, so a run of any length shrinks to its first rule:
    // paragraph, rule, rule, rule, paragraph becomes paragraph, rule, paragraph.
    if (is_rule(b) && !kept.empty() && is_rule(kept.back())) continue;
    kept.push_back(std::move(b));
  }
  return kept;
}

std::optional<std::vector<blocks::PositionedBlock>> extract_blocks(const types::ParsedPage& page,
                                                                   const DocumentSignals& signals,
                                                                   std::span<const types::OutlineTarget> outline,
                                                                   config::ImageMode image_mode,
                                                                   bool keep_headers_footers) {
  if (page.projected_lines.empty()) return std::nullopt;
  std::vector<types::OutlineTarget> targets;
  if (page.pageNum > 0) {
    // Page numbers count from 1 and bookmark targets from 0, so page 3 takes the targets with
    // index 2. A page number of 0 or less gets no targets.
    std::copy_if(outline.begin(), outline.end(), std::back_inserter(targets),
                 [&](const types::OutlineTarget& t) { return t.page_index == page.pageNum - 1; });
  }
  std::unordered_set<std::size_t> chrome;
  // Stands in for the document's set when headers and footers are kept, so that even a filled set
  // in `signals` has no effect.
  const markdown_layout::repetition::HeaderFooterSet none;
  if (!keep_headers_footers) chrome = markdown_layout::repetition::detect_single_page_chrome(page, signals.body_size);
  auto classified = markdown_layout::classify::classify_page_with_filters(
      page, signals.heading_map, keep_headers_footers ? none : signals.header_footer_set, targets,
      image_mode != config::ImageMode::Off, chrome);
  // The rules are dropped first, so the splice works on the final sequence of neighbouring blocks.
  return blocks::splice_soft_hyphens(drop_surplus_rules(std::move(classified)));
}

std::string render_page_markdown(const types::ParsedPage& page,
                                 const std::optional<std::vector<blocks::PositionedBlock>>& found) {
  // Tests whether a list exists, not whether it has blocks: an empty list is still rendered as
  // blocks and doesn't bring back the plain text.
  if (found) return blocks::render_blocks(*found);
  return blocks::render_fenced_text(page.text);
}

}  // namespace quorrel::stages
