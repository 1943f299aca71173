// Which lines of one page run as headers or footers, given the texts that repeat on the document's
// pages: a repeated text stands outside the body, at the page's edge and apart from the text it
// runs over. Where a repeated text is part of the body (a table's heading row repeated on each
// page, a line at the body's own spacing) it stays.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::repetition {

// Repetition keys (normalize_for_repetition) of running headers and footers.
using HeaderFooterSet = std::unordered_set<std::string>;

// Running headers stand in the upper quarter of the page (the line's top), footers in the lower
// quarter (its bottom).
bool in_header_zone(const types::ProjectedLine& line, float page_height);
bool in_footer_zone(const types::ProjectedLine& line, float page_height);

// Indices into the page's lines of those that run as headers or footers on it. Such a line
// - has a trimmed text whose key is in `keys` and stands in a zone of the page;
// - has no other line between it and the page's edge but lines like it and lines that read like
//   chrome (lines beside it on its row do not count);
// - stands apart from the body: the distance from its top to that of the next line towards the
//   body (counting lines that stay) differs by more than a quarter from the page's usual line
//   pitch (the median distance from one body line's top to the next in a region; with no such
//   distance nothing is at the body's spacing), and the two do not read as rows of one table
//   (table_rows.h).
// Nothing runs on a page whose lines would all run: a page of repeated lines alone has no body
// for them to run over. Empty when `keys` is.
std::unordered_set<std::size_t> running_lines(const types::ParsedPage& page, const HeaderFooterSet& keys);

}  // namespace quorrel::markdown_layout::repetition
