// Code blocks that the region split cut apart (a listing whose indentation opened a gap the
// split took for a column or band edge), joined again.
#pragma once

#include <cstddef>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::markdown_layout::classify {

// At every region start but the first (positions in `blocks`, ascending; updated), a code block
// that follows a code block ending the region before, starting at most one and a half of its line
// heights below it and overlapping it across, joins it: its lines follow, each block's lines
// indented by as many spaces as its left edge lies characters right of the other's, and the
// language is guessed again for the whole. A block without a box joins nothing.
void join_code_across_regions(std::vector<blocks::PositionedBlock>& blocks, std::vector<std::size_t>& region_starts);

}  // namespace quorrel::markdown_layout::classify
