// Page classification: one projected page turned into its blocks in reading order. The page is
// tested for a contents page, its running headers and footers are left out, ruled tables that the
// region split cut apart are taken whole, tables split across regions are fused, and each region
// is classified with the page's rules, figures and whole-page tables placed into its flow; a
// paragraph that runs on from one column into the next is joined.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_set>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/headings/body_size.h"
#include "quorrel/markdown_layout/repetition/bands.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::markdown_layout::classify {

// The page's blocks. `header_footer_set` holds the document's running headers and footers and
// `chrome` the indices of the page's lines that read as chrome on this page alone; both are left
// out. `outline` holds the bookmarks that point to this page. Without `images` the page's images
// give no figures. With QUORREL_DEBUG_MD set each region traces its decisions. Never fails.
std::vector<blocks::PositionedBlock> classify_page_with_filters(const types::ParsedPage& page,
                                                                std::span<const headings::HeadingSize> heading_map,
                                                                const repetition::HeaderFooterSet& header_footer_set,
                                                                std::span<const types::OutlineTarget> outline,
                                                                bool images,
                                                                const std::unordered_set<std::size_t>& chrome);

// Whether a table found inside one region says as much as `page_wide`, a table found over the
// whole page: when the page-wide table has cells with digits, at least 0.6 times as many cells
// with digits; otherwise at least 0.6 times as many non-blank cells. Header and body cells count;
// a block that is no table has none, and `local` always covers a `page_wide` that is no table.
bool table_covers_global(const blocks::Block& local, const blocks::Block& page_wide);

// The page is a contents page: its entries say so and make up at least a quarter of its lines, or
// a contents title stands before any line over 40 characters and fewer than three prose lines of
// 80 characters or more follow it.
bool is_contents_page(const types::ParsedPage& page);

}  // namespace quorrel::markdown_layout::classify
