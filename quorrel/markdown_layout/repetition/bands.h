// Chrome found by position: texts repeating in the top or bottom band of many pages, and lines of
// one page that read like chrome and stand apart at its top or bottom.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <unordered_set>

#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::repetition {

// Repetition keys (normalize_for_repetition) of running headers and footers.
using HeaderFooterSet = std::unordered_set<std::string>;

// The keys found in the top band (y at most 12% of the page height) or the bottom band (bottom at
// least 88% down) of at least half the pages, and of at least two. A band in which four or more
// such texts do not read like chrome keeps only those that do. Empty with fewer than two pages.
HeaderFooterSet compute_header_footer_set(std::span<const types::ParsedPage> pages);

// The line lies in a band of its page and the key of its trimmed text is in `set`.
bool is_header_or_footer(const types::ProjectedLine& line, const types::ParsedPage& page, const HeaderFooterSet& set);

// Indices into the page's lines of those that read like chrome (at most 200 characters), lie in
// the top 15% or the bottom 15% of the page, and stand at least `min_gap` (when positive, else
// their own height and at least 1) from the nearest line on the page's side that is no chrome.
std::unordered_set<std::size_t> detect_single_page_chrome(const types::ParsedPage& page, float min_gap);

}  // namespace quorrel::markdown_layout::repetition
