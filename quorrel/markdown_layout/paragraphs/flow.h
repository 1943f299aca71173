// Whether a line continues the paragraph or heading set on the line above it.
#pragma once

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::paragraphs {

// The lower line continues the upper one's text: the same centring, sizes within 0.5 points (1.5
// when either is estimated), no clash of uniform styles or of whole-line bold; then, in one region,
// no first-line indent of more than 6 points (not tested in a list) and a gap of at most 1.5 line
// heights; across regions, an open sentence above and a lower-case start below.
bool paragraph_flow(const types::ProjectedLine& upper, const types::ProjectedLine& lower, bool in_list);

// The lower line continues a heading set on the upper one: the tests of paragraph_flow up to
// boldness, the same region and a gap of at most 1.5 line heights.
bool continues_heading(const types::ProjectedLine& upper, const types::ProjectedLine& lower);

}  // namespace quorrel::markdown_layout::paragraphs
