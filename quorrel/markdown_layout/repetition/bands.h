// Chrome found by position: texts running at the top or bottom of many pages, and lines of one
// page that read like chrome and stand apart at its top or bottom.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_set>

#include "quorrel/markdown_layout/headings/body_size.h"
#include "quorrel/markdown_layout/repetition/running_lines.h"
#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::repetition {

// The keys of the texts that run as headers or footers on at least half the pages, and on at least
// two: lines of one key in a zone of the pages (running_lines.h) that are one running text there
// (repeats.h; `heading_map` tells the heading sizes), and that run on the pages themselves (at the
// edge, apart from the body: running_lines). A zone in which four or more such texts do not read
// like chrome keeps only those that do. Empty with fewer than two pages.
// Reads the pages twice.
HeaderFooterSet compute_header_footer_set(const headings::PageSource& pages,
                                          std::span<const headings::HeadingSize> heading_map);
inline HeaderFooterSet compute_header_footer_set(std::span<const types::ParsedPage> pages,
                                                 std::span<const headings::HeadingSize> heading_map) {
  return compute_header_footer_set(headings::PageSource(pages), heading_map);
}

// The line runs as a header or footer on its page (running_lines with `set`); `line` is one of
// the page's lines.
bool is_header_or_footer(const types::ProjectedLine& line, const types::ParsedPage& page, const HeaderFooterSet& set);

// Indices into the page's lines of those that read like chrome (at most 200 characters), lie in
// the top 15% or the bottom 15% of the page, and stand at least `min_gap` (when positive, else
// their own height and at least 1) from the nearest line on the page's side that is no chrome,
// unless the two read as rows of one table (a heading row of years is no citation banner). Where
// text that is no chrome lies between such a line and the page's edge, the line must also stand
// that much further from the body than from that text: a line spaced like its neighbours is body.
std::unordered_set<std::size_t> detect_single_page_chrome(const types::ParsedPage& page, float min_gap);

}  // namespace quorrel::markdown_layout::repetition
