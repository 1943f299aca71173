// The direction a page reads in. On a turned page (a /Rotate of 90 or 270, or content set
// sideways) the text runs a quarter turn from the page's frame: projection lays it out in
// horizontal lines, but each item keeps the rotation it was drawn with. Whether a line reads
// upright is therefore judged against the page's own direction, not against the frame alone.
#pragma once

#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::headings {

// More of the page's characters are set a quarter turn from its frame (within 5 degrees of 90 or
// 270) than upright or upside down (within 5 degrees of 0 or 180).
bool page_reads_sideways(const types::ParsedPage& page);

// Every item of the line is upright (is_upright_item) or, on a page that reads sideways, a quarter
// turn either way. Upright lines on a sideways page are read too: they are the page's own text
// (a caption over a sideways table), not stray labels.
bool reads_upright(const types::ProjectedLine& line, bool sideways_page);

}  // namespace quorrel::markdown_layout::headings
